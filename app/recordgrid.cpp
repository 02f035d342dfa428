#include "recordgrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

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

} // namespace folhastro
