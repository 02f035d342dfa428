/*
 * Turns each edit of a layout into commands on one undo stack and tells the views what changed. An
 * edit method gathers ids and values and pushes a command; QUndoStack runs it at once, and
 * commands write back through applyValues, restoreRecords and notifyStructureChanged, which emit
 * the signals. Objects are named by id and looked up at each use, so an id whose object is gone is
 * skipped. The pipelines are bound to the report again after steps that may bring in new objects
 * or links. The stack's clean state drives the report's modified flag.
 */
#include "reportengine/designer/document/designdocument.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/commands/itemscommand.h"
#include "reportengine/designer/commands/valuecommand.h"
#include "reportengine/model/report.h"

namespace reportengine::designer {

// Keeps a reference to the report, which must stay alive while the document is in use. The root's
// id is remembered so that syncWithReport can tell later whether another layout has taken its
// place.
DesignDocument::DesignDocument(Report& report, QList<Pipeline*> pipelines, QObject* parent)
    : QObject(parent), m_report(report), m_pipelines(std::move(pipelines)),
      m_rootId(report.root().id()) {
    // Fires only when the stack enters or leaves its clean state, so undoing back to the saved
    // point also clears the report's modified flag.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, [this](bool clean) {
        m_report.setModified(!clean);
        Q_EMIT modifiedChanged(!clean);
    });
    rebind();
}

// The undo stack, a member, goes before the QObject part would cut its
// connections, and it still says "clean" on its way out: by then the report
// may be gone.
DesignDocument::~DesignDocument() {
    disconnect(&m_undoStack, nullptr, this, nullptr);
}

void DesignDocument::setPipelines(QList<Pipeline*> pipelines) {
    m_pipelines = std::move(pipelines);
    rebind();
}

Pipeline* DesignDocument::pipelineNamed(const QString& componentName) const {
    // The first match wins when two pipelines have names that differ only in case.
    for (Pipeline* pipeline : m_pipelines) {
        if (pipeline->componentName().compare(componentName, Qt::CaseInsensitive) == 0)
            return pipeline;
    }
    return nullptr;
}

ReportItem* DesignDocument::item(ItemId id) const {
    return m_report.itemById(id);
}

// The result follows the order of `ids` and may be shorter, since ids without an object are
// dropped; positions in the two lists need not match.
QList<ReportItem*> DesignDocument::items(const QList<ItemId>& ids) const {
    QList<ReportItem*> found;
    for (ItemId id : ids) {
        if (ReportItem* item = m_report.itemById(id))
            found << item;
    }
    return found;
}

void DesignDocument::setSelection(const QList<ItemId>& ids) {
    // The comparison includes order: going from {1, 2} to {2, 1} counts as a new selection. That
    // matters because arrange() lines components up with the first one selected.
    if (ids == m_selection)
        return;
    m_selection = ids;
    Q_EMIT selectionChanged();
}

void DesignDocument::setValue(const QList<ItemId>& ids, QByteArrayView property,
                              const QVariant& value, const QString& text, int mergeKey) {
    QList<ValueChange> changes;
    for (ReportItem* target : items(ids))
        changes.append({target->id(), property.toByteArray(), target->value(property), value});
    changeValues(std::move(changes), text, mergeKey);
}

// Changes to objects that no longer exist are dropped. If at least one of the rest differs from
// the current value, all of the rest go into the command, including those that change nothing.
// Within a macro the old values are read after the earlier commands have run.
void DesignDocument::changeValues(QList<ValueChange> changes, const QString& text, int mergeKey) {
    // Old values are read now, so callers need only say what they want.
    std::vector<ValueChange> effective;
    for (ValueChange& change : changes) {
        if (ReportItem* target = item(change.item)) {
            change.oldValue = target->value(change.property);
            effective.push_back(std::move(change));
        }
    }
    // Without this test, setting a value that is already there would add an undo step with no
    // visible effect and throw away the steps that could still be redone.
    const bool changesSomething =
        std::any_of(effective.begin(), effective.end(),
                    [](const ValueChange& change) { return change.oldValue != change.newValue; });
    if (!changesSomething)
        return;
    // The stack takes ownership and runs the command before push returns, so the report already
    // holds the new values afterwards.
    m_undoStack.push(new SetValuesCommand(*this, std::move(effective), text, mergeKey));
}

void DesignDocument::insertItems(ItemId parent, int index,
                                 std::vector<std::unique_ptr<ReportItem>> newItems,
                                 const QString& text) {
    // On this early return the new items are destroyed with the vector, as nothing else owns them.
    if (newItems.empty() || !item(parent))
        return;
    auto* command = new PlaceItemsCommand(*this, parent, index, std::move(newItems), text);
    // The ids are read before the push because the command belongs to the stack from then on, and
    // a stack may delete a command it has just run.
    const QList<ItemId> ids = command->itemIds();
    m_undoStack.push(command);
    // The new objects may name a pipeline, so they are bound before the selection signal makes
    // views look at them.
    rebind();
    setSelection(ids);
}

void DesignDocument::removeItems(const QList<ItemId>& ids, const QString& text) {
    auto* command = new PlaceItemsCommand(*this, ids, text);
    // Nothing to remove means no undo step. The stack has not taken the command yet, so it must be
    // deleted here.
    if (command->itemIds().isEmpty()) {
        delete command;
        return;
    }
    m_undoStack.push(command);
}

void DesignDocument::moveToBand(const QList<ItemId>& ids, ItemId band, QList<ValueChange> geometry,
                                const QString& text) {
    // The macro makes both commands one step. The move comes first, so changeValues reads the old
    // geometry in the state after it; undo runs backwards, restoring the geometry and then the
    // parent.
    m_undoStack.beginMacro(text);
    m_undoStack.push(new ReparentItemsCommand(*this, ids, band, text));
    changeValues(std::move(geometry), text);
    m_undoStack.endMacro();
}

void DesignDocument::restack(const QList<ItemId>& ids, bool toFront) {
    // One move per parent, as siblings are what the order is among.
    QList<ItemId> parents;
    for (const ReportItem* each : items(ids)) {
        if (each->parent() && !parents.contains(each->parent()->id()))
            parents << each->parent()->id();
    }
    // Must come before beginMacro, as an empty macro would still show up as an undo step. Objects
    // without a parent have no siblings to be ordered among and are left out.
    if (parents.isEmpty())
        return;
    const QString text =
        toFront ? QStringLiteral("Trazer para frente") : QStringLiteral("Enviar para trás");
    m_undoStack.beginMacro(text);
    // With components A and B in one band and C in another, this pushes two commands, {A, B} and
    // {C}, under one macro. Within each command the components keep the order they have in `ids`.
    for (ItemId parent : std::as_const(parents)) {
        QList<ItemId> siblings;
        for (const ReportItem* each : items(ids)) {
            if (each->parent() && each->parent()->id() == parent)
                siblings << each->id();
        }
        m_undoStack.push(new ReparentItemsCommand(*this, siblings, parent, text,
                                                  toFront ? ReparentItemsCommand::Place::AtEnd
                                                          : ReparentItemsCommand::Place::AtStart));
    }
    m_undoStack.endMacro();
}

QStringList DesignDocument::namesInUse(const ReportItem* except) const {
    QStringList taken;
    for (const ReportItem* each : m_report.items()) {
        if (each != except)
            taken << each->objectName() << each->userName();
    }
    // The root is handled apart from the other objects because it adds the report's component name
    // as well as its object name. With `except` null, every name is included.
    if (except != &m_report.root())
        taken << m_report.root().objectName() << m_report.componentName();
    for (const Pipeline* pipeline : m_pipelines)
        taken << pipeline->componentName() << pipeline->displayName();
    return taken;
}

void DesignDocument::rename(ItemId id, const QString& name, QList<ValueChange> references) {
    const QString text = QStringLiteral("Renomear");
    // The new name and the values that refer to it must be undone together; otherwise an undo
    // could leave references to a name that no object holds.
    m_undoStack.beginMacro(text);
    m_undoStack.push(new RenameCommand(*this, id, name, text));
    changeValues(std::move(references), text);
    m_undoStack.endMacro();
}

QString DesignDocument::uniqueName(const QString& base, const QStringList& alsoTaken) const {
    const QStringList taken = alsoTaken + namesInUse();
    // With "Label1" and "label3" taken, the base "Label" gives "Label2"; with "label2" taken too,
    // it gives "Label4". The list of taken names is finite, so the loop ends.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

void DesignDocument::layoutReplaced() {
    m_rootId = m_report.root().id();
    // The old commands refer to objects of the former layout and must not be run on the new one.
    // Clearing a stack that is not clean fires cleanChanged, and the flag is set explicitly below
    // for the case where it was clean already.
    m_undoStack.clear();
    m_undoStack.setClean();
    m_report.setModified(false);
    // Cleared directly rather than through setSelection, so that no signal goes out until all the
    // state belongs to the new layout.
    m_selection.clear();
    rebind();
    Q_EMIT layoutReset();
    Q_EMIT selectionChanged();
    Q_EMIT modifiedChanged(false);
}

void DesignDocument::syncWithReport() {
    rebind();
    // The same root id means the same layout, so history and selection are kept and only the
    // pipelines are bound again.
    if (m_report.root().id() == m_rootId)
        return;
    // Another layout was loaded into the report while the designer was hidden.
    const bool modified = m_report.isModified();
    layoutReplaced();
    // layoutReplaced marks the report as unchanged, so the flag it had on arrival is put back.
    m_report.setModified(modified);
}

bool DesignDocument::isModified() const {
    // Both are needed: after syncWithReport the report can count as modified while the stack is
    // empty and clean.
    return m_report.isModified() || !m_undoStack.isClean();
}

void DesignDocument::markSaved() {
    // If the stack was not clean, this alone clears the flag and emits the signal through the
    // handler. The next two lines cover a clean stack with only the report's flag set, so
    // listeners may hear false twice.
    m_undoStack.setClean();
    m_report.setModified(false);
    Q_EMIT modifiedChanged(false);
}

// Writes newValue and ignores oldValue, so a caller that wants the former values back must pass
// them as newValue. One announcement follows once all values are in place.
void DesignDocument::applyValues(const std::vector<ValueChange>& changes) {
    for (const ValueChange& change : changes) {
        if (ReportItem* target = item(change.item))
            target->setValue(change.property, change.newValue);
    }
    announceValues(changes);
}

// Writes back whole property records instead of single values. `changes` is not applied here; it
// only tells announceValues which objects and properties to name.
void DesignDocument::restoreRecords(
    const std::vector<std::pair<ItemId, std::vector<StreamProperty>>>& records,
    const std::vector<ValueChange>& changes) {
    for (const auto& [id, properties] : records) {
        if (ReportItem* target = item(id))
            target->setStoredProperties(properties);
    }
    announceValues(changes);
}

// Each object and each property is listed once, and the two lists are not paired: changes to
// mmLeft of 1 and mmTop of 2 give {1, 2} and {mmLeft, mmTop}. Listeners cannot tell which property
// belongs to which object.
void DesignDocument::announceValues(const std::vector<ValueChange>& changes) {
    QList<ItemId> touched;
    QList<QByteArray> properties;
    bool bindingChanged = false;
    for (const ValueChange& change : changes) {
        if (!touched.contains(change.item))
            touched << change.item;
        if (!properties.contains(change.property))
            properties << change.property;
        bindingChanged = bindingChanged || change.property == "DataPipeline";
    }
    // Binding comes before the signal, so views that repaint on it already see the object with its
    // new pipeline.
    if (bindingChanged)
        rebind();
    Q_EMIT valuesChanged(touched, properties);
}

void DesignDocument::notifyStructureChanged() {
    rebind();
    QList<ItemId> kept;
    for (ItemId id : std::as_const(m_selection)) {
        if (item(id))
            kept << id;
    }
    // Goes out before the selection is trimmed, so during this signal selection() may still hold
    // ids of removed objects; selectedItems() skips them.
    Q_EMIT structureChanged();
    if (kept != m_selection) {
        m_selection = kept;
        Q_EMIT selectionChanged();
    }
}

void DesignDocument::rebind() {
    m_report.bindPipelines(m_pipelines);
}

} // namespace reportengine::designer
