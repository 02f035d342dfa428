/*
 * Pure arithmetic and comparisons behind page layout, with no state kept between calls: each
 * answer depends on the arguments alone.
 */
#include "reportengine/layout/bandfitting.h"

#include <algorithm>
#include <cmath>

namespace reportengine {

namespace {

constexpr double micrometresPerPoint = 25400.0 / 72.0;
constexpr double lineSpacing = 1.2;

} // namespace

BandPlacement placeBand(int cursor, int height, int limit, int pageTop) {
    // A band already at the page top stays there even when too tall, since a new page would give
    // it no more room.
    if (cursor + height <= limit || cursor == pageTop)
        return {false, cursor};
    return {true, pageTop};
}

int stretchedHeight(int designHeight, int contentHeight, bool stretches) {
    return stretches ? std::max(designHeight, contentHeight) : designHeight;
}

int lineHeight(double pointSize) {
    return int(std::lround(pointSize * micrometresPerPoint * lineSpacing));
}

bool groupBreaks(bool firstRecord, const QVariant& previous, const QVariant& current) {
    return firstRecord || previous != current;
}

} // namespace reportengine
