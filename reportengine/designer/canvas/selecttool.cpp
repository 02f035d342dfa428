/*
 * Turns mouse and key input on the canvas into selection changes and document commands. A press
 * picks one mode, a move updates the current point and the guides, and the release commits the
 * gesture according to that mode. Dragging leaves the layout untouched until then: shownRect and
 * shownBandHeight supply the preview from the same geometry functions the commit uses, so what is
 * shown and what is stored agree. Mouse points are widget pixels while component geometry is in
 * micrometres, so each distance is converted through the canvas before it is applied.
 */
#include "reportengine/designer/canvas/selecttool.h"

#include "reportengine/designer/canvas/designcanvas.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace reportengine::designer {

namespace {

// Pixels, so handles keep their size on screen at any zoom.
constexpr int handleSize = 6;
constexpr int minimumSize = 500; // half a millimetre
constexpr double guideReach = 5; // pixels: how near an edge must come to line up
// Merge keys: holding an arrow key makes one step.
constexpr int nudgeMoveKey = 10;
constexpr int nudgeSizeKey = 11;

// All four values go together because dragging a left or top edge changes both the position and
// the size.
QList<ValueChange> geometryChanges(const ReportItem& item, const QRect& geometry) {
    return {{item.id(), "mmLeft", {}, geometry.left()},
            {item.id(), "mmTop", {}, geometry.top()},
            {item.id(), "mmWidth", {}, geometry.width()},
            {item.id(), "mmHeight", {}, geometry.height()}};
}

} // namespace

SelectTool::SelectTool(DesignCanvas& canvas) : m_canvas(canvas) {}

// The squares run clockwise from the top left corner. press uses a square's index to look up its
// edges in edgesOfHandle, so the two orders must stay the same.
QList<QRectF> SelectTool::handles(const QRectF& rect) {
    const double h = handleSize;
    const QPointF centres[] = {rect.topLeft(),     {rect.center().x(), rect.top()},
                               rect.topRight(),    {rect.right(), rect.center().y()},
                               rect.bottomRight(), {rect.center().x(), rect.bottom()},
                               rect.bottomLeft(),  {rect.left(), rect.center().y()}};
    QList<QRectF> result;
    for (const QPointF& centre : centres)
        result << QRectF(centre.x() - h / 2, centre.y() - h / 2, h, h);
    return result;
}

// The order of the tests decides what a left press means: armed placement, then handle, component,
// divider and finally empty space.
void SelectTool::press(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The context menu acts on what is under the mouse.
        ReportItem* component = m_canvas.componentAt(event->position());
        // A component already in the selection leaves it as it is, so a context menu command can
        // act on the whole group. A right press on empty space changes nothing.
        if (component && !m_canvas.document().selection().contains(component->id()))
            m_canvas.document().setSelection({component->id()});
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    // Both points start equal, so the travel is zero until the first move.
    m_pressPoint = m_currentPoint = point;
    m_dragged = false;
    const bool adding = event->modifiers() & Qt::ShiftModifier;
    if (m_canvas.armedPlacement()) {
        place(point);
        return;
    }
    // Handles go before components because they straddle the outline and may lie over a neighbour.
    // Shift skips them, so that Shift+click near an edge still toggles the component.
    if (const auto handle = handleAt(point); handle && !adding) {
        m_mode = Mode::Resizing;
        m_target = handle->first;
        static const int edgesOfHandle[] = {Left | Top,     Top,    Right | Top,   Right,
                                            Right | Bottom, Bottom, Left | Bottom, Left};
        m_edges = edgesOfHandle[handle->second];
        return;
    }
    if (ReportItem* component = m_canvas.componentAt(point)) {
        pressOnComponent(component, adding);
        return;
    }
    if (const auto divider = m_canvas.dividerAt(point)) {
        m_mode = Mode::BandHeight;
        m_target = divider->band->id();
        // The height at the press; draggedBandHeight adds the mouse's whole travel to it, not the
        // step since the last move.
        m_startHeight = divider->band->value("mmHeight").toInt();
        m_canvas.document().setSelection({m_target});
        return;
    }
    // Whether this is a click or a rubber band is settled on release, by m_dragged.
    m_mode = Mode::RubberBand;
}

// Shift toggles the component and a plain press selects it alone, unless it is already selected:
// then the selection stays, so that a group can be dragged by one of its members.
void SelectTool::pressOnComponent(ReportItem* component, bool adding) {
    DesignDocument& document = m_canvas.document();
    QList<ItemId> selection = document.selection();
    if (adding) {
        if (selection.removeAll(component->id()) == 0)
            selection << component->id();
        document.setSelection(selection);
        // A component just taken out of the selection must not start a drag of those that remain.
        m_mode = selection.contains(component->id()) ? Mode::Moving : Mode::Idle;
        return;
    }
    if (!selection.contains(component->id()))
        document.setSelection({component->id()});
    m_mode = Mode::Moving;
}

// Needs an armed placement, which press checks, since the type is dereferenced without a test.
void SelectTool::place(const QPointF& point) {
    const std::optional<BandSlot> slot = m_canvas.slotAt(point);
    const ComponentType type = *m_canvas.armedPlacement();
    // Disarmed before the band is checked, so a click outside the bands also ends the placement,
    // with nothing inserted.
    m_canvas.disarmPlacement();
    if (!slot)
        return;
    const ComponentKind* kind = componentKind(type);
    const QPoint at = m_canvas.bandPosition(*slot, point);
    DesignDocument& document = m_canvas.document();
    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(
        createComponent(type, document.uniqueName(kind->baseName), QRect(at, kind->defaultSize)));
    document.insertItems(slot->band->id(), int(slot->band->children().size()), std::move(items),
                         QStringLiteral("Inserir %1").arg(kind->caption));
}

void SelectTool::move(QMouseEvent* event) {
    m_currentPoint = event->position();
    if (m_mode == Mode::Idle)
        return;
    // Small jitters in a click must not move anything. Once the distance is reached the flag stays
    // set until release, even if the mouse returns to its start. With Qt's default of 10 pixels, 6
    // across and 4 down is enough.
    if ((m_currentPoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        m_dragged = true;
    m_guides = m_mode == Mode::Moving && m_dragged ? dragGuides() : Guides();
    update();
}

void SelectTool::release(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The button may come up at another point than the last move reported, so the point and the
    // guides are brought up to date before the commit.
    m_currentPoint = event->position();
    if (m_mode == Mode::Moving && m_dragged)
        m_guides = dragGuides();
    // The mode is cleared first, so shownRect adds no drag offset to geometry that the commit has
    // already changed. m_dragged has to keep its value until the switch is done, because
    // finishRubberBand reads it.
    const Mode mode = std::exchange(m_mode, Mode::Idle);
    switch (mode) {
    case Mode::Moving:
        if (m_dragged)
            finishMove();
        break;
    case Mode::Resizing:
        if (m_dragged)
            finishResize();
        break;
    case Mode::RubberBand:
        finishRubberBand(event->modifiers() & Qt::ShiftModifier);
        break;
    case Mode::BandHeight:
        if (m_dragged)
            m_canvas.document().setValue({m_target}, "mmHeight", draggedBandHeight(),
                                         QStringLiteral("Altura da faixa"));
        break;
    case Mode::Idle:
        break;
    }
    m_dragged = false;
    m_guides = {};
    update();
}

// Used by both the preview and the commit. Left and top stop at 0; the right and bottom are not
// limited.
QRect SelectTool::movedGeometry(const ReportItem& component) const {
    const QRect geometry = geometryOf(component);
    const QPoint delta = guidedDelta(component);
    return QRect(
        QPoint(std::max(0, geometry.left() + delta.x()), std::max(0, geometry.top() + delta.y())),
        geometry.size());
}

// How far a dragged component moves: onto a neighbour's edge or centre when
// a guide shows on that axis, else to the grid.
QPoint SelectTool::guidedDelta(const ReportItem& component) const {
    const QRect geometry = geometryOf(component);
    const QPointF delta = m_currentPoint - m_pressPoint;
    const int dx = m_canvas.toMicrometres(delta.x());
    const int dy = m_canvas.toMicrometres(delta.y());
    // The grid applies to the resulting position, not to the travel, so a component off the grid
    // lands on it: from left 1200 a travel of 900 reaches 2100, and if that snaps to 2000 the
    // delta is 800. A guide's correction is instead added to the plain travel, the same for all
    // components moved, which keeps their spacing.
    return QPoint(
        m_guides.dx ? dx + *m_guides.dx : m_canvas.snap(geometry.left() + dx) - geometry.left(),
        m_guides.dy ? dy + *m_guides.dy : m_canvas.snap(geometry.top() + dy) - geometry.top());
}

// The selection's box, moved with the mouse, against the other components
// of the band it is dragged in; none once it is over another band.
Guides SelectTool::dragGuides() const {
    const std::optional<BandSlot> origin = m_canvas.slotAt(m_pressPoint);
    const std::optional<BandSlot> under = m_canvas.slotAt(m_currentPoint);
    if (!origin || !under || origin->band != under->band)
        return {};
    const QList<ReportItem*> moving = movingComponents();
    QRect box;
    for (const ReportItem* component : moving)
        box = box.isNull() ? geometryOf(*component) : box.united(geometryOf(*component));
    const QPointF delta = m_currentPoint - m_pressPoint;
    // The travel is left unsnapped because guidedDelta adds the correction to that same unsnapped
    // travel. If the box's left comes to 10300 and a neighbour's is 10000, the correction is -300.
    box.translate(m_canvas.toMicrometres(delta.x()), m_canvas.toMicrometres(delta.y()));
    QList<QRect> neighbours;
    for (const ReportItem* other : m_canvas.componentsIn(*origin)) {
        // What moves along, a region's contents included, is no neighbour; otherwise the box would
        // line up with itself.
        if (!moving.contains(other))
            neighbours << geometryOf(*other);
    }
    return alignmentGuides(box, neighbours, m_canvas.toMicrometres(guideReach));
}

QRect SelectTool::resizedGeometry(const ReportItem& component) const {
    const QRect geometry = geometryOf(component);
    const QPointF delta = m_currentPoint - m_pressPoint;
    const int dx = m_canvas.toMicrometres(delta.x());
    const int dy = m_canvas.toMicrometres(delta.y());
    int left = geometry.left();
    int top = geometry.top();
    // Computed from the width because QRect::right() is one less than left plus width.
    int right = geometry.left() + geometry.width();
    int bottom = geometry.top() + geometry.height();
    // The opposite edge stays put and the dragged one stops 500 short of it: with the right edge
    // at 5000, a left edge pulled to 6000 ends at 4500.
    if (m_edges & Left)
        left = std::min(m_canvas.snap(left + dx), right - minimumSize);
    if (m_edges & Right)
        right = std::max(m_canvas.snap(right + dx), left + minimumSize);
    if (m_edges & Top)
        top = std::min(m_canvas.snap(top + dy), bottom - minimumSize);
    if (m_edges & Bottom)
        bottom = std::max(m_canvas.snap(bottom + dy), top + minimumSize);
    return QRect(left, top, right - left, bottom - top);
}

// Only a release over a different band changes the parent. Released in the same band or outside
// all bands, the components stay in their bands and just get new positions.
void SelectTool::finishMove() {
    const std::optional<BandSlot> target = m_canvas.slotAt(m_currentPoint);
    const std::optional<BandSlot> origin = m_canvas.slotAt(m_pressPoint);
    if (target && origin && target->band != origin->band) {
        moveToBand(*origin, *target);
        return;
    }
    QList<ValueChange> changes;
    for (ReportItem* component : movingComponents()) {
        const QRect moved = movedGeometry(*component);
        changes.append({component->id(), "mmLeft", {}, moved.left()});
        changes.append({component->id(), "mmTop", {}, moved.top()});
    }
    m_canvas.document().changeValues(changes, QStringLiteral("Mover"));
}

// Released over another band: the components dragged from the band they
// were pressed in go to that band, where the mouse left them.
void SelectTool::moveToBand(const BandSlot& origin, const BandSlot& target) {
    // Positions count from the top of their own band, so changing bands needs the distance between
    // the two tops. For a target 40000 further down the shift is -40000, and a top of 43000
    // becomes 3000.
    const int shift = m_canvas.toMicrometres(origin.area.top() - target.area.top());
    QList<ItemId> topLevel;
    QList<ValueChange> changes;
    for (ReportItem* component : movingComponents()) {
        // Components selected in other bands stay where they are.
        if (enclosingBand(*component) != origin.band)
            continue;
        // Direct children of the band change parent; what lies in a region follows as the region's
        // child and needs just its new position.
        if (component->parent() == origin.band)
            topLevel << component->id();
        const QRect moved = movedGeometry(*component);
        changes.append({component->id(), "mmLeft", {}, moved.left()});
        changes.append(
            {component->id(), "mmTop", {}, std::max(0, m_canvas.snap(moved.top() + shift))});
    }
    // If the drag holds nothing but components nested in a region, there is no one to reparent and
    // the release has no effect.
    if (!topLevel.isEmpty())
        m_canvas.document().moveToBand(
            topLevel, target.band->id(), changes,
            QStringLiteral("Mover para %1").arg(bandCaption(target.band->bandType())));
}

void SelectTool::finishResize() {
    // The target is kept as an id and looked up again here, so a component gone since the press is
    // skipped.
    if (ReportItem* component = m_canvas.document().item(m_target))
        m_canvas.document().changeValues(geometryChanges(*component, resizedGeometry(*component)),
                                         QStringLiteral("Redimensionar"));
}

void SelectTool::finishRubberBand(bool adding) {
    DesignDocument& document = m_canvas.document();
    QList<ItemId> selection = adding ? document.selection() : QList<ItemId>();
    if (!m_dragged) {
        // A plain click on a band's empty area picks the band itself.
        const auto slot = m_canvas.slotAt(m_pressPoint);
        // Without Shift, a click outside the bands clears the selection; with Shift it is kept.
        document.setSelection(slot && !adding ? QList<ItemId>{slot->band->id()} : selection);
        return;
    }
    // Normalized because the drag may run up or to the left, which would give a negative size.
    const QRectF rubber = QRectF(m_pressPoint, m_currentPoint).normalized();
    for (const BandSlot& slot : m_canvas.bandSlots()) {
        for (ReportItem* item : m_canvas.componentsIn(slot)) {
            // Overlapping the rubber band is enough; a component need not lie fully inside it. The
            // second test keeps ids from appearing twice when Shift extends the selection.
            if (rubber.intersects(m_canvas.itemRect(*item)) && !selection.contains(item->id()))
                selection << item->id();
        }
    }
    document.setSelection(selection);
}

// Returns whether the key was used. Arrows move, or resize with Shift, by 1 mm with the grid on
// and 0.1 mm with it off.
bool SelectTool::key(QKeyEvent* event) {
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    const int step = m_canvas.snapsToGrid() ? m_canvas.gridStep() : 100;
    switch (event->key()) {
    case Qt::Key_Left:
        nudge(-step, 0, resize);
        return true;
    case Qt::Key_Right:
        nudge(step, 0, resize);
        return true;
    case Qt::Key_Up:
        nudge(0, -step, resize);
        return true;
    case Qt::Key_Down:
        nudge(0, step, resize);
        return true;
    case Qt::Key_Escape:
        m_canvas.disarmPlacement();
        m_canvas.document().setSelection({});
        return true;
    default:
        return false;
    }
}

// The step is added as it is, without snapping: a left of 1200 goes to 2200. Moving takes a
// region's contents along, while resizing touches the selected components alone.
void SelectTool::nudge(int dx, int dy, bool resize) {
    QList<ValueChange> changes;
    if (resize) {
        for (ReportItem* component : selectedComponents()) {
            const QRect geometry = geometryOf(*component);
            changes.append(
                {component->id(), "mmWidth", {}, std::max(minimumSize, geometry.width() + dx)});
            changes.append(
                {component->id(), "mmHeight", {}, std::max(minimumSize, geometry.height() + dy)});
        }
    } else {
        for (ReportItem* component : movingComponents()) {
            const QRect geometry = geometryOf(*component);
            changes.append({component->id(), "mmLeft", {}, std::max(0, geometry.left() + dx)});
            changes.append({component->id(), "mmTop", {}, std::max(0, geometry.top() + dy)});
        }
    }
    // Moves and resizes have different merge keys, so that one does not run into the other's undo
    // step.
    m_canvas.document().changeValues(
        changes, resize ? QStringLiteral("Redimensionar") : QStringLiteral("Mover"),
        resize ? nudgeSizeKey : nudgeMoveKey);
}

// A region carries what lies in it (their positions are the band's, like its own).
QList<ReportItem*> SelectTool::movingComponents() const {
    QList<ReportItem*> moving = selectedComponents();
    // The list grows while it is walked, which reaches regions inside regions. It needs an index,
    // since appending can invalidate iterators, and the contains test keeps a child that is itself
    // selected from being moved twice.
    for (qsizetype i = 0; i < moving.size(); ++i) {
        for (const auto& child : moving.at(i)->children()) {
            if (child->kind() == ItemKind::Component && !moving.contains(child.get()))
                moving << child.get();
        }
    }
    return moving;
}

// Selected bands are left out, as they have no place in a move or resize of components.
QList<ReportItem*> SelectTool::selectedComponents() const {
    QList<ReportItem*> components;
    for (ReportItem* item : m_canvas.document().selectedItems()) {
        if (item->kind() == ItemKind::Component)
            components << item;
    }
    return components;
}

// Gives the component's id and the handle's index. Each square is widened by a pixel on every
// side, so a 6 pixel handle answers to 8 pixels.
std::optional<std::pair<ItemId, int>> SelectTool::handleAt(const QPointF& point) const {
    for (ReportItem* component : selectedComponents()) {
        const QList<QRectF> rects = handles(m_canvas.itemRect(*component));
        for (int i = 0; i < rects.size(); ++i) {
            if (rects.at(i).adjusted(-1, -1, 1, 1).contains(point))
                return std::make_pair(component->id(), i);
        }
    }
    return std::nullopt;
}

// Shifts the given pixel rectangle by the scaled difference between stored and dragged geometry.
// Components outside the gesture get it back unchanged.
QRectF SelectTool::shownRect(const ReportItem& component, const QRectF& rect) const {
    if (!m_dragged)
        return rect;
    const double scale = m_canvas.pixelsPerMicrometre();
    const QRect geometry = geometryOf(component);
    QRect shown;
    if (m_mode == Mode::Moving && movingComponents().contains(&component))
        shown = movedGeometry(component);
    else if (m_mode == Mode::Resizing && component.id() == m_target)
        shown = resizedGeometry(component);
    else
        return rect;
    return QRectF(rect.left() + (shown.left() - geometry.left()) * scale,
                  rect.top() + (shown.top() - geometry.top()) * scale, shown.width() * scale,
                  shown.height() * scale);
}

// No value means that this band is not being dragged and its stored height applies.
std::optional<int> SelectTool::shownBandHeight(ItemId band) const {
    if (m_mode != Mode::BandHeight || band != m_target || !m_dragged)
        return std::nullopt;
    return draggedBandHeight();
}

int SelectTool::draggedBandHeight() const {
    const int dy = m_canvas.toMicrometres(m_currentPoint.y() - m_pressPoint.y());
    // The band can shrink to nothing but not below: from 20000, a travel of -25000 gives 0.
    return std::max(0, m_canvas.snap(m_startHeight + dy));
}

void SelectTool::paintOverlay(QPainter& painter) const {
    // Guide positions are relative to the band of the press, and dragGuides yields none over
    // another band, so this is the band to draw them in.
    const std::optional<BandSlot> band = m_canvas.slotAt(m_pressPoint);
    if (m_mode == Mode::Moving && band && (m_guides.lineX || m_guides.lineY)) {
        const double scale = m_canvas.pixelsPerMicrometre();
        // Width 0 makes a cosmetic pen, one pixel wide under any transform.
        painter.setPen(QPen(QColor(220, 0, 140), 0, Qt::DashLine));
        if (m_guides.lineX) {
            // Horizontal positions start at the band's left margin, not at the edge of its area;
            // vertical ones start at the area's top.
            const double x = m_canvas.contentLeft(*band) + *m_guides.lineX * scale;
            painter.drawLine(QPointF(x, band->area.top()), QPointF(x, band->area.bottom()));
        }
        if (m_guides.lineY) {
            const double y = band->area.top() + *m_guides.lineY * scale;
            painter.drawLine(QPointF(band->area.left(), y), QPointF(band->area.right(), y));
        }
    }
    if (m_mode != Mode::RubberBand || !m_dragged)
        return;
    painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    painter.setBrush(QColor(0, 90, 200, 30));
    // Both corners are already widget pixels, so no scale applies here.
    painter.drawRect(QRectF(m_pressPoint, m_currentPoint).normalized());
}

void SelectTool::update() const {
    m_canvas.update();
}

} // namespace reportengine::designer
