#pragma once

#include "reportengine/designer/document/designdocument.h"
#include "reportengine/model/classtable.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace reportengine {

class ReportItem;

namespace designer {

class SelectTool;

// Where a band sits on the canvas: its drawing area and, below it, the
// divider that carries its name and is dragged to change its height.
struct BandSlot {
    ReportItem* band = nullptr;
    QRectF area;
    QRectF divider;
};

// The page of the layout drawn to scale, its bands one below the other on
// millimetre rulers. The canvas shows the document and hands mouse and key
// input to its tool, which turns it into commands; it never edits the
// layout itself.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(DesignDocument& document, QWidget* parent = nullptr);
    ~DesignCanvas() override;

    DesignDocument& document() const { return m_document; }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom); // kept within 25 % to 400 %
    // The zoom levels offered, in per cent; Ctrl+wheel and the zoom
    // commands move from one to the next.
    static const QList<int>& zoomSteps();
    void stepZoom(int steps);
    bool snapsToGrid() const { return m_snap; }
    void setSnapToGrid(bool snap) { m_snap = snap; }
    int gridStep() const { return 1000; } // one millimetre
    int snap(int micrometres) const;

    // The report or child report whose bands are shown; a subreport's
    // layout is designed on its own, as the report's is.
    ItemId container() const { return m_container; }
    void setContainer(ItemId reportOrChildReport);
    // The report or child report an object belongs to.
    static const ReportItem* containerOf(const ReportItem& item);
    // Components whose own band is the slot's (not those of subreports in it).
    QList<ReportItem*> componentsIn(const BandSlot& slot) const;

    // The next click on a band places a new component of this type there.
    void armPlacement(ComponentType type);
    std::optional<ComponentType> armedPlacement() const { return m_armed; }
    void disarmPlacement();

    // Geometry, in widget pixels.
    double pixelsPerMicrometre() const;
    QList<BandSlot> bandSlots() const;
    std::optional<BandSlot> slotOf(const ReportItem* band) const;
    std::optional<BandSlot> slotAt(const QPointF& point) const;
    std::optional<BandSlot> dividerAt(const QPointF& point) const;
    QRectF itemRect(const ReportItem& component) const;
    ReportItem* componentAt(const QPointF& point) const;
    QPointF pageOrigin() const;
    // Where positions in a band start: its left margin, in widget pixels.
    double contentLeft(const BandSlot& slot) const;
    // A point of a band's area as a position inside the band, in micrometres.
    QPoint bandPosition(const BandSlot& slot, const QPointF& point) const;
    int toMicrometres(double pixels) const;
    // Where the right button was last pressed: the context menu's commands
    // that need a place (paste here) use it.
    std::optional<QPointF> contextPoint() const { return m_contextPoint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void placementFinished();
    void containerChanged(reportengine::designer::ItemId container);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layoutChanged();
    void followSelection();
    const ReportItem* containerItem() const;
    void paintRulers(QPainter& painter) const;
    void paintBand(QPainter& painter, const BandSlot& slot) const;
    void paintComponents(QPainter& painter, const ReportItem& container,
                         const BandSlot& slot) const;
    void paintSelection(QPainter& painter) const;
    QList<ReportItem*> orderedBands() const;
    double pageWidthPixels() const;

    DesignDocument& m_document;
    std::unique_ptr<SelectTool> m_tool;
    double m_zoom = 1.0;
    bool m_snap = true;
    std::optional<ComponentType> m_armed;
    ItemId m_container = 0; // 0: the report itself
    std::optional<QPointF> m_contextPoint;
};

} // namespace designer
} // namespace reportengine
