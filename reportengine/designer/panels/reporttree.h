#pragma once

#include <QTreeWidget>

namespace reportengine::designer {

class DesignDocument;

// The layout's bands, groups and components as a tree; picking an entry
// selects that object, and the tree follows the selection made elsewhere.
class ReportTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportTree(DesignDocument& document, QWidget* parent = nullptr);

private:
    void rebuild();
    void followSelection();
    void pickSelection();

    DesignDocument& m_document;
    bool m_syncing = false;
};

} // namespace reportengine::designer
