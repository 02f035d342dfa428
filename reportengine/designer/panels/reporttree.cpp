/*
 * Fills a tree widget from the report's item hierarchy and keeps its selection equal to the
 * document's in both directions. An entry is tied to its item by the id stored under idRole.
 * Structure changes, layout resets and user name edits rebuild the tree from scratch, after which
 * the selection is copied back from the document. While the code itself changes the tree,
 * m_syncing is set, so that such changes are not passed on as the user's picks.
 */
#include "reportengine/designer/panels/reporttree.h"

#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

namespace reportengine::designer {

namespace {

constexpr int idRole = Qt::UserRole;

QString captionOf(const ReportItem& item) {
    switch (item.kind()) {
    case ItemKind::Band:
        return QStringLiteral("%1 (%2)").arg(bandCaption(item.bandType()), item.userName());
    case ItemKind::Group:
        return QStringLiteral("Grupo %1").arg(item.userName());
    case ItemKind::ChildReport:
        return QStringLiteral("Relatório %1").arg(item.userName());
    default:
        return item.userName();
    }
}

void addChildren(QTreeWidgetItem* parentEntry, const ReportItem& parent) {
    for (const auto& child : parent.children()) {
        // An item of this kind is left out together with everything below it, since the recursion
        // does not go into it.
        if (child->kind() == ItemKind::Other)
            continue;
        auto* entry = new QTreeWidgetItem(parentEntry, {captionOf(*child)});
        entry->setData(0, idRole, child->id());
        addChildren(entry, *child);
    }
}

} // namespace

ReportTree::ReportTree(DesignDocument& document, QWidget* parent)
    : QTreeWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("reportTree"));
    setHeaderLabel(QStringLiteral("Relatório"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(&document, &DesignDocument::structureChanged, this, &ReportTree::rebuild);
    connect(&document, &DesignDocument::layoutReset, this, &ReportTree::rebuild);
    connect(&document, &DesignDocument::selectionChanged, this, &ReportTree::followSelection);
    connect(&document, &DesignDocument::valuesChanged, this,
            [this](const QList<ItemId>&, const QList<QByteArray>& properties) {
                if (properties.contains("UserName"))
                    rebuild();
            });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &ReportTree::pickSelection);
    rebuild();
}

void ReportTree::rebuild() {
    // Emptying the tree can change its selection; without the flag, pickSelection would write that
    // passing state into the document.
    m_syncing = true;
    clear();
    const ReportItem& root = m_document.report().root();
    auto* top = new QTreeWidgetItem(
        this, {root.userName().isEmpty() ? m_document.report().componentName() : root.userName()});
    top->setData(0, idRole, root.id());
    addChildren(top, root);
    expandAll();
    m_syncing = false;
    followSelection();
}

void ReportTree::followSelection() {
    m_syncing = true;
    const QList<ItemId> selection = m_document.selection();
    // Visits every entry, not just the chosen ones, so entries that have left the selection are
    // deselected too.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setSelected(selection.contains((*it)->data(0, idRole).value<ItemId>()));
    m_syncing = false;
}

void ReportTree::pickSelection() {
    if (m_syncing)
        return;
    QList<ItemId> ids;
    for (const QTreeWidgetItem* entry : selectedItems())
        ids << entry->data(0, idRole).value<ItemId>();
    m_document.setSelection(ids);
}

} // namespace reportengine::designer
