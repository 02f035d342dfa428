#pragma once

#include <QTableView>

class QMenu;

namespace folhastro {

// The read-only grid of a data source, with a marker beside the current row
// instead of row numbers. Its context menu follows the rule of
// the program's grids: a right click on a row first makes that row current;
// a right click elsewhere, or the keyboard's menu key, opens the menu without
// moving the current row.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const { return m_menu; }

Q_SIGNALS:
    // A double click anywhere in the grid: on a row, on a title, below the
    // last row or in an empty grid. The first click has already made the
    // row under the mouse current.
    void doubleClickedAnywhere();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

} // namespace folhastro
