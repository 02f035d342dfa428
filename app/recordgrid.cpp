#include "recordgrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionHeader>

namespace folhastro {

namespace {

// A data grid's row indicator: a triangle beside the current row and nothing
// beside the others. Row numbers beside a key column read as the key.
class RowIndicator : public QHeaderView {
public:
    explicit RowIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(false);
    }

    QSize sizeHint() const override { return {indicatorWidth, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        option.text.clear();
        // The style leaves an empty clip behind when there was none before.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        if (selectionModel() && selectionModel()->currentIndex().row() == logicalIndex)
            drawMarker(painter, rect, option.palette.color(QPalette::ButtonText));
    }

private:
    static constexpr int indicatorWidth = 12;

    static void drawMarker(QPainter* painter, const QRect& rect, const QColor& color) {
        const QPoint centre = rect.center();
        const QPolygon triangle(
            {centre + QPoint(-2, -4), centre + QPoint(2, 0), centre + QPoint(-2, 4)});
        painter->save();
        painter->setPen(color);
        painter->setBrush(color);
        painter->drawPolygon(triangle);
        painter->restore();
    }
};

} // namespace

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent) {
    setVerticalHeader(new RowIndicator(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    // One line per row; the last column takes the width left over.
    setWordWrap(false);
    horizontalHeader()->setStretchLastSection(true);
    // The headers take their own mouse events; a double click there counts too.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

void RecordGrid::setContextMenu(QMenu* menu) {
    m_menu = menu;
}

void RecordGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_menu)
        return QTableView::contextMenuEvent(event);
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex row = indexAt(event->pos());
        if (row.isValid())
            setCurrentIndex(row);
    }
    m_menu->popup(event->globalPos());
    event->accept();
}

void RecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT doubleClickedAnywhere();
}

bool RecordGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == horizontalHeader()->viewport() || watched == verticalHeader()->viewport()))
        Q_EMIT doubleClickedAnywhere();
    return QTableView::eventFilter(watched, event);
}

} // namespace folhastro
