/*
 * Fills a two-level tree with pipelines and their fields and offers a field in two ways: as a
 * drag, or through fieldChosen on double click or Enter. Both read the pipeline and field names
 * stored on the item, not its visible text. The tree is a snapshot, so reload must run again when
 * the pipelines or fields change.
 */
#include "reportengine/designer/panels/datatree.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/canvas/fielddrag.h"
#include "reportengine/designer/document/designdocument.h"

#include <QKeyEvent>

namespace reportengine::designer {

namespace {

// Pipeline items carry only the first role and field items carry both, so an empty FieldRole is
// how the code tells a pipeline from a field.
enum Role { PipelineRole = Qt::UserRole, FieldRole };

} // namespace

DataTree::DataTree(DesignDocument& document, QWidget* parent)
    : QTreeWidget(parent), m_document(document) {
    setObjectName(QStringLiteral("dataTree"));
    setHeaderLabel(QStringLiteral("Dados"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString field = item->data(0, FieldRole).toString();
        if (!field.isEmpty())
            Q_EMIT fieldChosen(item->data(0, PipelineRole).toString(), field);
    });
    reload();
}

void DataTree::keyPressEvent(QKeyEvent* event) {
    const QTreeWidgetItem* item = currentItem();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // On a pipeline item Enter goes on to the base class, like the other keys.
    if (enter && item && !item->data(0, FieldRole).toString().isEmpty()) {
        Q_EMIT fieldChosen(item->data(0, PipelineRole).toString(),
                           item->data(0, FieldRole).toString());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void DataTree::reload() {
    // Deletes the old items, so no item pointer may be kept across a reload.
    clear();
    for (const Pipeline* pipeline : m_document.pipelines()) {
        auto* top = new QTreeWidgetItem(this, {pipeline->displayName()});
        top->setData(0, PipelineRole, pipeline->componentName());
        // Leaving out the selectable and drag flags keeps a pipeline itself from being dragged.
        top->setFlags(Qt::ItemIsEnabled);
        top->setToolTip(0, pipeline->componentName());
        for (const DataField& field : pipeline->fields()) {
            auto* child = new QTreeWidgetItem(top, {field.name});
            child->setData(0, PipelineRole, pipeline->componentName());
            child->setData(0, FieldRole, field.name);
            child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
}

QStringList DataTree::mimeTypes() const {
    return {fieldMimeType()};
}

QMimeData* DataTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // With a null result Qt starts no drag. Single selection means the first item is the only one.
    if (items.isEmpty() || items.first()->data(0, FieldRole).toString().isEmpty())
        return nullptr;
    const QTreeWidgetItem* item = items.first();
    return encodeField(
        {item->data(0, PipelineRole).toString(), item->data(0, FieldRole).toString()});
}

} // namespace reportengine::designer
