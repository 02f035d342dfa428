#pragma once

#include "reportengine/designer/canvas/guides.h"
#include "reportengine/designer/document/designdocument.h"

#include <QHash>
#include <QPointF>
#include <QRectF>

#include <optional>

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace reportengine {

class ReportItem;

namespace designer {

class DesignCanvas;
struct BandSlot;

// Turns mouse and key input on the canvas into commands: select (Shift adds
// or removes, a rubber band selects what it touches), move and resize with
// the mouse or the arrow keys, drag band dividers, place armed palette
// components. While a drag lasts the tool only shows where things would go;
// the command is pushed when the button is released.
class SelectTool {
public:
    explicit SelectTool(DesignCanvas& canvas);

    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release(QMouseEvent* event);
    bool key(QKeyEvent* event); // true when the key was used

    void paintOverlay(QPainter& painter) const;
    // Where a component shows during a drag; its own rect otherwise.
    QRectF shownRect(const ReportItem& component, const QRectF& rect) const;
    std::optional<int> shownBandHeight(ItemId band) const;

    // The handle rects of a selected component, clockwise from top left.
    static QList<QRectF> handles(const QRectF& rect);

private:
    enum class Mode { Idle, Moving, Resizing, RubberBand, BandHeight };
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    void pressOnComponent(ReportItem* component, bool adding);
    void place(const QPointF& point);
    std::optional<std::pair<ItemId, int>> handleAt(const QPointF& point) const;
    QRect movedGeometry(const ReportItem& component) const;
    QRect resizedGeometry(const ReportItem& component) const;
    void finishMove();
    void moveToBand(const BandSlot& origin, const BandSlot& target);
    void finishResize();
    void finishRubberBand(bool adding);
    void nudge(int dx, int dy, bool resize);
    int draggedBandHeight() const;
    QList<ReportItem*> selectedComponents() const;
    QList<ReportItem*> movingComponents() const;
    void update() const;
    Guides dragGuides() const;
    QPoint guidedDelta(const ReportItem& component) const;

    DesignCanvas& m_canvas;
    Mode m_mode = Mode::Idle;
    QPointF m_pressPoint;
    QPointF m_currentPoint;
    bool m_dragged = false;
    ItemId m_target = 0; // the component resized or the band dragged
    int m_edges = 0;
    int m_startHeight = 0;
    Guides m_guides; // while moving: where the selection lines up with its neighbours
};

} // namespace designer
} // namespace reportengine
