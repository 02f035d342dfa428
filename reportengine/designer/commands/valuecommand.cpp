/*
 * Undoable commands that set property values and names on report objects. A value command copies
 * the stored records of its objects when it is built, applies its list of changes through the
 * document on redo, and hands records and changes back on undo. A rename looks its object up by id
 * each time and tells the document that the structure changed.
 */
#include "reportengine/designer/commands/valuecommand.h"

#include "reportengine/model/reportitem.h"

#include <algorithm>

namespace reportengine::designer {

SetValuesCommand::SetValuesCommand(DesignDocument& document, std::vector<ValueChange> changes,
                                   const QString& text, int mergeKey)
    : QUndoCommand(text), m_document(document), m_changes(std::move(changes)),
      m_mergeKey(mergeKey) {
    for (const ValueChange& change : m_changes) {
        // An object with two changes, such as left and top, gets one entry in m_before, taken
        // before either is applied.
        const bool seen = std::any_of(m_before.begin(), m_before.end(), [&](const auto& entry) {
            return entry.first == change.item;
        });
        if (const ReportItem* item = document.item(change.item); item && !seen)
            m_before.emplace_back(change.item, item->storedProperties());
    }
}

void SetValuesCommand::redo() {
    m_document.applyValues(m_changes);
}

void SetValuesCommand::undo() {
    m_document.restoreRecords(m_before, m_changes);
}

// The stack passes in the newer command. This one takes over the new values and keeps its own old
// ones and records, so 10 to 12 followed by 12 to 15 becomes 10 to 15.
bool SetValuesCommand::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const SetValuesCommand*>(other);
    if (!next || next->m_mergeKey != m_mergeKey || next->m_changes.size() != m_changes.size())
        return false;
    // All pairs are compared before a value is copied, so a refused merge leaves this command
    // unchanged.
    for (std::size_t i = 0; i < m_changes.size(); ++i) {
        if (m_changes[i].item != next->m_changes[i].item ||
            m_changes[i].property != next->m_changes[i].property)
            return false;
    }
    for (std::size_t i = 0; i < m_changes.size(); ++i)
        m_changes[i].newValue = next->m_changes[i].newValue;
    // After 10 to 12 and back to 10 both ends are equal, and the undo stack deletes an obsolete
    // command.
    setObsolete(changesNothing());
    return true;
}

RenameCommand::RenameCommand(DesignDocument& document, ItemId item, const QString& name,
                             const QString& text)
    : QUndoCommand(text), m_document(document), m_item(item), m_newName(name) {
    if (const ReportItem* found = document.item(item))
        m_oldName = found->objectName();
}

void RenameCommand::setName(const QString& name) {
    if (ReportItem* found = m_document.item(m_item)) {
        found->setObjectName(name);
        m_document.notifyStructureChanged();
    }
}

bool SetValuesCommand::changesNothing() const {
    return std::all_of(m_changes.begin(), m_changes.end(), [](const ValueChange& change) {
        return change.oldValue == change.newValue;
    });
}

} // namespace reportengine::designer
