#pragma once

#include <QByteArrayView>

namespace wire {

// The most attributes an element of an envelope or a data packet may carry.
// A packet's ROW carries one per field and its RowState; no row of the
// catalogue or of a data plan comes near this many fields.
inline constexpr int kMaxAttributesPerElement = 1024;

// Whether an element of `xml` carries more than kMaxAttributesPerElement
// attributes; readers refuse such input before the XML reader sees it,
// whose duplicate-attribute check takes time quadratic in an element's
// attributes: a 2 MB element of 200,000 of them would hold a thread for
// minutes. One pass over the bytes; text between tags is skipped with memchr.
bool hasCrowdedElement(QByteArrayView xml);

} // namespace wire
