#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace reportengine::designer {

// Where a dragged box lines up with its neighbours: the correction that puts
// one of its edges or its centre on a neighbour's edge or centre, per axis,
// and the lines to show there. Positions in micrometres within the band.
struct Guides {
    std::optional<int> dx;    // added to the dragged box's left
    std::optional<int> dy;    // added to its top
    std::optional<int> lineX; // vertical guide at this x
    std::optional<int> lineY; // horizontal guide at this y
};

// The nearest alignment within `reach` on each axis, if any.
Guides alignmentGuides(const QRect& dragged, const QList<QRect>& neighbours, int reach);

} // namespace reportengine::designer
