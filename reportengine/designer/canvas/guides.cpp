#include "reportengine/designer/canvas/guides.h"

#include <array>
#include <cstdlib>

namespace reportengine::designer {

namespace {

std::array<int, 3> stops(int start, int length) {
    return {start, start + length / 2, start + length};
}

// The smallest shift that brings a stop of `moving` onto a stop of a
// neighbour, and where that neighbour's stop is.
void nearest(const std::array<int, 3>& moving, const std::array<int, 3>& other, int reach,
             std::optional<int>& shift, std::optional<int>& line) {
    for (int from : moving) {
        for (int to : other) {
            const int distance = to - from;
            if (std::abs(distance) <= reach && (!shift || std::abs(distance) < std::abs(*shift))) {
                shift = distance;
                line = to;
            }
        }
    }
}

} // namespace

Guides alignmentGuides(const QRect& dragged, const QList<QRect>& neighbours, int reach) {
    Guides guides;
    for (const QRect& other : neighbours) {
        nearest(stops(dragged.left(), dragged.width()), stops(other.left(), other.width()), reach,
                guides.dx, guides.lineX);
        nearest(stops(dragged.top(), dragged.height()), stops(other.top(), other.height()), reach,
                guides.dy, guides.lineY);
    }
    return guides;
}

} // namespace reportengine::designer
