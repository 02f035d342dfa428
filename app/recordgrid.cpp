#include "recordgrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace folhastro {

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent) {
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
