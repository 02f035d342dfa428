/*
 * Shows the bands of one report or subreport stacked on a page, and turns mouse, key, wheel and
 * drop events into edits or view changes. Geometry is not cached: bandSlots works it out from the
 * document, zoom and paper at each call, and painting, hit testing and the size hint build on it,
 * so they agree. Document signals lead to layoutChanged, which resizes and repaints. Mouse and key
 * handling is passed to the select tool, which can also override the sizes and positions shown.
 * Stored measures are micrometres, converted to widget pixels through pixelsPerMicrometre.
 */
#include "reportengine/designer/canvas/designcanvas.h"

#include "reportengine/designer/canvas/componentlook.h"
#include "reportengine/designer/canvas/fielddrag.h"
#include "reportengine/designer/canvas/selecttool.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace reportengine::designer {

namespace {

// Pixels on the widget, which do not grow with the zoom.
constexpr int rulerSize = 24;
constexpr int pageGap = 12;
constexpr int dividerHeight = 16;
} // namespace

DesignCanvas::DesignCanvas(DesignDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_tool(std::make_unique<SelectTool>(*this)) {
    setObjectName(QStringLiteral("designCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // These three can change sizes or remove the container shown, so they lay the page out again;
    // a new selection goes to followSelection instead.
    connect(&document, &DesignDocument::valuesChanged, this, &DesignCanvas::layoutChanged);
    connect(&document, &DesignDocument::structureChanged, this, &DesignCanvas::layoutChanged);
    connect(&document, &DesignDocument::layoutReset, this, &DesignCanvas::layoutChanged);
    connect(&document, &DesignDocument::selectionChanged, this, &DesignCanvas::followSelection);
    resize(sizeHint());
}

DesignCanvas::~DesignCanvas() = default;

// The main report is kept as 0, so its own id is mapped to 0 before the comparison. Listeners are
// told only after the canvas has its new layout.
void DesignCanvas::setContainer(ItemId reportOrChildReport) {
    if (reportOrChildReport == m_document.report().root().id())
        reportOrChildReport = 0;
    if (reportOrChildReport == m_container)
        return;
    m_container = reportOrChildReport;
    layoutChanged();
    Q_EMIT containerChanged(m_container);
}

const ReportItem* DesignCanvas::containerOf(const ReportItem& item) {
    return owningReport(item);
}

// Falls back to the main report when the stored id no longer names an item, so the result is not
// null.
const ReportItem* DesignCanvas::containerItem() const {
    const ReportItem* chosen = m_container ? m_document.item(m_container) : nullptr;
    return chosen ? chosen : &m_document.report().root();
}

QList<ReportItem*> DesignCanvas::componentsIn(const BandSlot& slot) const {
    QList<ReportItem*> components;
    for (ReportItem* item : slot.band->descendants()) {
        // The enclosingBand test leaves out descendants that belong to some other band, such as
        // one nested deeper.
        if (item->kind() == ItemKind::Component && enclosingBand(*item) == slot.band)
            components << item;
    }
    return components;
}

// Picking an object of another subreport (in the report tree) shows that
// subreport's bands.
void DesignCanvas::followSelection() {
    const QList<ReportItem*> selected = m_document.selectedItems();
    // Selecting a report or subreport layout itself leaves the container as it is.
    if (!selected.isEmpty() && selected.first()->kind() != ItemKind::Report &&
        selected.first()->kind() != ItemKind::ChildReport) {
        if (const ReportItem* owner = containerOf(*selected.first()))
            setContainer(owner->id());
    }
    // Needed even when the container stays the same, since the handles and the divider colours
    // follow the selection.
    update();
}

void DesignCanvas::setZoom(double zoom) {
    // The lower bound keeps the scale above zero, which the divisions by it depend on. Clamping
    // comes before the comparison, so asking for 5 while at 4 changes nothing and sends no signal.
    const double kept = std::clamp(zoom, 0.25, 4.0);
    if (kept == m_zoom)
        return;
    m_zoom = kept;
    layoutChanged();
    Q_EMIT zoomChanged(m_zoom);
}

const QList<int>& DesignCanvas::zoomSteps() {
    static const QList<int> steps = {25, 50, 75, 100, 125, 150, 200, 300, 400};
    return steps;
}

void DesignCanvas::stepZoom(int steps) {
    const int percent = int(std::lround(m_zoom * 100));
    const QList<int>& levels = zoomSteps();
    // The level the zoom is at, or the nearest one in the direction asked.
    qsizetype index = std::lower_bound(levels.begin(), levels.end(), percent) - levels.begin();
    // lower_bound gives the first level not below the zoom. At 110 that is 125, so one step up
    // stays on it and one step down goes to 100. At exactly 100, a step up has to move on to 125.
    if (steps < 0 || (index < levels.size() && levels[index] == percent))
        index += steps;
    else
        index += steps - 1;
    // Stepping beyond either end stays at the last level there.
    setZoom(levels[std::clamp<qsizetype>(index, 0, levels.size() - 1)] / 100.0);
}

void DesignCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore(); // the scroll area scrolls
        return;
    }
    // Only the direction counts: one event moves one level, however far the wheel turned.
    stepZoom(event->angleDelta().y() > 0 ? 1 : -1);
    event->accept();
}

int DesignCanvas::snap(int micrometres) const {
    if (!m_snap)
        return micrometres;
    // Rounds to the nearest grid line: with a step of 1000, 1499 becomes 1000 and 1500 becomes
    // 2000.
    return int(std::lround(double(micrometres) / gridStep())) * gridStep();
}

void DesignCanvas::armPlacement(ComponentType type) {
    m_armed = type;
    setCursor(Qt::CrossCursor);
}

// Does nothing unless a placement is armed, so placementFinished is sent once per armed placement.
void DesignCanvas::disarmPlacement() {
    if (!m_armed)
        return;
    m_armed.reset();
    unsetCursor();
    Q_EMIT placementFinished();
}

double DesignCanvas::pixelsPerMicrometre() const {
    // An inch is 25400 micrometres. At 96 dpi and zoom 1, a millimetre takes about 3.78 pixels.
    return m_zoom * logicalDpiX() / 25400.0;
}

int DesignCanvas::toMicrometres(double pixels) const {
    return int(std::lround(pixels / pixelsPerMicrometre()));
}

QPointF DesignCanvas::pageOrigin() const {
    return QPointF(rulerSize + pageGap, rulerSize + pageGap);
}

double DesignCanvas::pageWidthPixels() const {
    const PrinterSetup setup = m_document.report().printerSetup();
    const bool landscape = setup.orientation == Orientation::Landscape;
    // The longer side is the width in landscape and the shorter one in portrait, whichever way
    // round the setup stores them. Paper of 210000 by 297000 is 297000 wide in landscape.
    const int width = landscape ? std::max(setup.paperWidth, setup.paperHeight)
                                : std::min(setup.paperWidth, setup.paperHeight);
    return width * pixelsPerMicrometre();
}

// Lists bands from the top of the page down, with groups nested around the detail. For groups A
// and B this gives header A, header B, detail, footer B, footer A, which is why the footers are
// walked in reverse. Bands of types not named here are left out.
QList<ReportItem*> DesignCanvas::orderedBands() const {
    const ReportItem& root = *containerItem();
    QList<ReportItem*> groups;
    for (const auto& child : root.children()) {
        if (child->kind() == ItemKind::Group)
            groups << child.get();
    }
    auto bandsOf = [](const ReportItem& parent, BandType type) {
        QList<ReportItem*> found;
        for (const auto& child : parent.children()) {
            if (child->kind() == ItemKind::Band && child->bandType() == type)
                found << child.get();
        }
        return found;
    };
    QList<ReportItem*> bands = bandsOf(root, BandType::Header) + bandsOf(root, BandType::Title);
    for (ReportItem* group : groups)
        bands += bandsOf(*group, BandType::GroupHeader);
    bands += bandsOf(root, BandType::Detail);
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        bands += bandsOf(**group, BandType::GroupFooter);
    bands += bandsOf(root, BandType::Summary);
    bands += bandsOf(root, BandType::Footer);
    return bands;
}

QList<BandSlot> DesignCanvas::bandSlots() const {
    const double scale = pixelsPerMicrometre();
    const double width = pageWidthPixels();
    const QPointF origin = pageOrigin();
    double y = origin.y();
    QList<BandSlot> slots;
    for (ReportItem* band : orderedBands()) {
        // The tool's height wins over the stored one where it gives one, so a band can be shown at
        // a size the document does not hold.
        const int height =
            m_tool->shownBandHeight(band->id()).value_or(band->value("mmHeight").toInt());
        BandSlot slot;
        slot.band = band;
        slot.area = QRectF(origin.x(), y, width, height * scale);
        // Each divider sits below its band and pushes the next one down. At 96 dpi and zoom 1, a
        // first band 25400 high covers y 36 to 132, its divider ends at 148 and the next band
        // starts there.
        y += slot.area.height();
        slot.divider = QRectF(origin.x(), y, width, dividerHeight);
        y += dividerHeight;
        slots << slot;
    }
    return slots;
}

// Empty when the band belongs to a report that is not on show.
std::optional<BandSlot> DesignCanvas::slotOf(const ReportItem* band) const {
    for (const BandSlot& slot : bandSlots()) {
        if (slot.band == band)
            return slot;
    }
    return std::nullopt;
}

std::optional<BandSlot> DesignCanvas::slotAt(const QPointF& point) const {
    for (const BandSlot& slot : bandSlots()) {
        if (slot.area.contains(point))
            return slot;
    }
    return std::nullopt;
}

// The slot returned is that of the band above the divider.
std::optional<BandSlot> DesignCanvas::dividerAt(const QPointF& point) const {
    for (const BandSlot& slot : bandSlots()) {
        if (slot.divider.contains(point))
            return slot;
    }
    return std::nullopt;
}

// Left is measured from the page margin and top from the band, even for a component inside a
// region. The result is a null rectangle when the component's band is not on show.
QRectF DesignCanvas::itemRect(const ReportItem& component) const {
    const ReportItem* band = enclosingBand(component);
    const std::optional<BandSlot> slot = band ? slotOf(band) : std::nullopt;
    if (!slot)
        return {};
    const double scale = pixelsPerMicrometre();
    return QRectF(contentLeft(*slot) + component.value("mmLeft").toInt() * scale,
                  slot->area.top() + component.value("mmTop").toInt() * scale,
                  component.value("mmWidth").toInt() * scale,
                  component.value("mmHeight").toInt() * scale);
}

ReportItem* DesignCanvas::componentAt(const QPointF& point) const {
    for (const BandSlot& slot : bandSlots()) {
        if (!slot.area.contains(point))
            continue;
        const QList<ReportItem*> inBand = componentsIn(slot);
        // Searched backwards, because later components are painted over earlier ones and the
        // topmost should be found.
        for (auto it = inBand.rbegin(); it != inBand.rend(); ++it) {
            // Two extra pixels on each side make thin components easier to hit.
            if (itemRect(**it).adjusted(-2, -2, 2, 2).contains(point))
                return *it;
        }
    }
    return nullptr;
}

QPoint DesignCanvas::bandPosition(const BandSlot& slot, const QPointF& point) const {
    // The reverse of itemRect for a point, snapped to the grid. Points left of the margin give 0
    // instead of a negative position.
    return QPoint(std::max(0, snap(toMicrometres(point.x() - contentLeft(slot)))),
                  std::max(0, snap(toMicrometres(point.y() - slot.area.top()))));
}

double DesignCanvas::contentLeft(const BandSlot& slot) const {
    return slot.area.left() + m_document.report().printerSetup().marginLeft * pixelsPerMicrometre();
}

QSize DesignCanvas::sizeHint() const {
    const QList<BandSlot> slots = bandSlots();
    // Without bands there is no last divider to measure from, so a small fixed height is used.
    const double bottom = slots.isEmpty() ? pageOrigin().y() + 40 : slots.last().divider.bottom();
    return QSize(int(pageOrigin().x() + pageWidthPixels()) + pageGap, int(bottom) + pageGap);
}

void DesignCanvas::layoutChanged() {
    if (m_container && !m_document.item(m_container)) {
        // The subreport shown went away (deleted, or another layout loaded).
        m_container = 0;
        Q_EMIT containerChanged(0);
    }
    // updateGeometry tells a parent layout about the new hint, resize applies it directly, and
    // update repaints even when the size stays the same.
    updateGeometry();
    resize(sizeHint());
    update();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(200, 200, 200));
    const QList<BandSlot> slots = bandSlots();
    // Painting order matters: handles and the tool's overlay lie above the bands, and the rulers
    // come last so that they cover whatever reaches into their strips.
    for (const BandSlot& slot : slots)
        paintBand(painter, slot);
    paintSelection(painter);
    m_tool->paintOverlay(painter);
    paintRulers(painter);
}

void DesignCanvas::paintRulers(QPainter& painter) const {
    const double scale = pixelsPerMicrometre();
    const QPointF origin = pageOrigin();
    painter.fillRect(QRect(0, 0, width(), rulerSize), QColor(245, 245, 235));
    painter.fillRect(QRect(0, 0, rulerSize, height()), QColor(245, 245, 235));
    painter.setPen(QColor(90, 90, 90));
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    // Positions are measured from the left margin, and so is the ruler.
    const double zero = origin.x() + m_document.report().printerSetup().marginLeft * scale;
    // Counts whole millimetres from the margin to the right page edge: a page 210000 wide with a
    // left margin of 6350 gives 203.
    const int millimetres = int((origin.x() + pageWidthPixels() - zero) / (1000 * scale));
    for (int mm = 0; mm <= millimetres; ++mm) {
        const double x = zero + mm * 1000 * scale;
        // Ticks are 10 pixels long at whole centimetres, 6 at half ones and 3 elsewhere. Labels
        // are in centimetres, so the tick at 20 mm reads 2.
        const int tick = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
        painter.drawLine(QPointF(x, rulerSize - tick), QPointF(x, rulerSize));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QPointF(x + 2, 10), QString::number(mm / 10));
    }
    // The vertical ruler starts again at every band, as band positions do.
    for (const BandSlot& slot : bandSlots()) {
        const int bandMillimetres = int(slot.area.height() / (1000 * scale));
        for (int mm = 0; mm <= bandMillimetres; ++mm) {
            const double y = slot.area.top() + mm * 1000 * scale;
            const int tick = mm % 10 == 0 ? 10 : (mm % 5 == 0 ? 6 : 3);
            painter.drawLine(QPointF(rulerSize - tick, y), QPointF(rulerSize, y));
            if (mm % 10 == 0 && mm > 0)
                painter.drawText(QPointF(2, y - 2), QString::number(mm / 10));
        }
    }
}

void DesignCanvas::paintBand(QPainter& painter, const BandSlot& slot) const {
    const double scale = pixelsPerMicrometre();
    painter.fillRect(slot.area, Qt::white);
    // Dots stand 5 mm apart; below this zoom they would crowd together and are skipped. They start
    // at the page edge, not at the margin.
    if (m_zoom >= 0.75) {
        painter.setPen(QColor(210, 210, 210));
        const double step = 5000 * scale;
        for (double y = slot.area.top(); y < slot.area.bottom(); y += step) {
            for (double x = slot.area.left(); x < slot.area.right(); x += step)
                painter.drawPoint(QPointF(x, y));
        }
    }
    const PrinterSetup setup = m_document.report().printerSetup();
    painter.setPen(QPen(QColor(170, 190, 230), 0, Qt::DashLine));
    const double marginLeft = slot.area.left() + setup.marginLeft * scale;
    const double marginRight = slot.area.right() - setup.marginRight * scale;
    painter.drawLine(QPointF(marginLeft, slot.area.top()), QPointF(marginLeft, slot.area.bottom()));
    painter.drawLine(QPointF(marginRight, slot.area.top()),
                     QPointF(marginRight, slot.area.bottom()));

    painter.save();
    // Keeps components taller than the band or reaching past the page from painting outside it.
    // The restore lifts the clip again, since the divider lies outside the area.
    painter.setClipRect(slot.area);
    paintComponents(painter, *slot.band, slot);
    painter.restore();

    const bool selected = m_document.selection().contains(slot.band->id());
    painter.fillRect(slot.divider, selected ? QColor(120, 150, 210) : QColor(170, 170, 170));
    painter.setPen(selected ? Qt::white : Qt::black);
    painter.setFont(QFont());
    painter.drawText(slot.divider.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("▲ %1").arg(bandCaption(slot.band->bandType())));
}

void DesignCanvas::paintComponents(QPainter& painter, const ReportItem& container,
                                   const BandSlot& slot) const {
    const double scale = pixelsPerMicrometre();
    for (const auto& child : container.children()) {
        // An object of a class the engine does not know, placed in the band,
        // shows as the hatched box naming its class.
        const bool unknownPlaced = child->kind() == ItemKind::Other && child->isStored("mmWidth");
        if (child->kind() != ItemKind::Component && !unknownPlaced)
            continue;
        // The tool may replace the stored rectangle with the one to show for now; paintSelection
        // asks it the same way, so handles stay on the box.
        const QRectF rect = m_tool->shownRect(*child, itemRect(*child));
        // paintComponent leaves its pen, brush and font behind, so the painter's state is restored
        // for each component.
        painter.save();
        paintComponent(painter, *child, rect, scale);
        painter.restore();
        // Only regions are entered, after being painted, so their contents lie on top. The slot
        // stays the same because positions inside a region also count from the band.
        if (child->componentType() == ComponentType::Region)
            paintComponents(painter, *child, slot);
    }
}

void DesignCanvas::paintSelection(QPainter& painter) const {
    painter.setPen(QPen(QColor(0, 70, 200), 1));
    painter.setBrush(QColor(0, 70, 200));
    for (ReportItem* item : m_document.selectedItems()) {
        if (item->kind() != ItemKind::Component)
            continue;
        const QRectF rect = m_tool->shownRect(*item, itemRect(*item));
        // A selected component whose band is not on show has no rectangle, and so gets no handles.
        if (rect.isNull())
            continue;
        for (const QRectF& handle : SelectTool::handles(rect))
            painter.drawRect(handle);
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Remembers where the right button went down; the press still goes on to the tool like that of
    // other buttons.
    if (event->button() == Qt::RightButton)
        m_contextPoint = event->position();
    m_tool->press(event);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    m_tool->move(event);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    m_tool->release(event);
}

// A double click on a subreport opens its own layout.
void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    ReportItem* component = componentAt(event->position());
    if (!component || component->componentType() != ComponentType::SubReport)
        return;
    for (const auto& child : component->children()) {
        if (child->kind() == ItemKind::ChildReport) {
            // Cleared before switching, so no selection from the layout being left remains.
            // followSelection ignores an empty selection and does not change the container.
            m_document.setSelection({});
            setContainer(child->id());
            return;
        }
    }
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
    // Keys the tool does not use go to QWidget, which lets them travel on to the parent.
    if (!m_tool->key(event))
        QWidget::keyPressEvent(event);
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* event) {
    // Only the data format is checked on entering; whether the pointer is over a band is decided
    // at each move.
    if (event->mimeData()->hasFormat(fieldMimeType()))
        event->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(fieldMimeType()) && slotAt(event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* event) {
    const std::optional<FieldReference> field = decodeField(*event->mimeData());
    const std::optional<BandSlot> slot = slotAt(event->position());
    // Data that does not decode, or a drop outside the bands' areas, such as on a divider, leaves
    // the document unchanged and the event unaccepted.
    if (!field || !slot)
        return;
    event->acceptProposedAction();
    dropField(m_document, slot->band->id(), bandPosition(*slot, event->position()), *field);
}

} // namespace reportengine::designer
