#pragma once

#include <QTableView>

class QMenu;

namespace folhastro {

// The read-only grid of a data source. Its context menu follows the rule of
// the program's grids: a right click on a row first makes that row current;
// a right click elsewhere, or the keyboard's menu key, opens the menu without
// moving the current row.
class RecordGrid : public QTableView {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

} // namespace folhastro
