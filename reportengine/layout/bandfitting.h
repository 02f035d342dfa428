#pragma once

#include <QVariant>

namespace reportengine {

// Small pure decisions of page layout, kept apart so they can be tested
// from tables. Lengths are thousandths of a millimetre.

// Where a band of `height` goes when the free space runs from `cursor` to
// `limit`: here when it fits, else at the top of a new page. A band taller
// than a whole page still goes on the new page (and is cut there) rather
// than asking for pages forever.
struct BandPlacement {
    bool startsNewPage = false;
    int top = 0;
};
BandPlacement placeBand(int cursor, int height, int limit, int pageTop);

// The printed height of a band or component: the design height, or the
// content's height when it stretches and the content needs more.
int stretchedHeight(int designHeight, int contentHeight, bool stretches);

// Height of one line of text in a font of `pointSize` (1.2 times the size).
int lineHeight(double pointSize);

// Whether a group starts anew at this record: on the first record, and
// whenever the break value differs from the previous record's.
bool groupBreaks(bool firstRecord, const QVariant& previous, const QVariant& current);

} // namespace reportengine
