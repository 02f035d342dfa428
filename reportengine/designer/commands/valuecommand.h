#pragma once

#include "reportengine/designer/document/designdocument.h"

#include "reportengine/formats/streamtree.h"

#include <QUndoCommand>

#include <vector>

namespace reportengine::designer {

// Sets values on any number of objects: the one command behind the
// property editor, moving, resizing, alignment and band heights. Objects are
// found by id at every apply, so the command survives their removal and
// return. Consecutive commands with the same merge key and the same objects
// and properties merge into one step; a step that ends where it started
// disappears from the history.
class SetValuesCommand : public QUndoCommand {
public:
    SetValuesCommand(DesignDocument& document, std::vector<ValueChange> changes,
                     const QString& text, int mergeKey = 0);

    void redo() override;
    void undo() override;
    int id() const override { return m_mergeKey == 0 ? -1 : m_mergeKey; }
    bool mergeWith(const QUndoCommand* other) override;

    const std::vector<ValueChange>& changes() const { return m_changes; }

private:
    bool changesNothing() const;

    DesignDocument& m_document;
    std::vector<ValueChange> m_changes;
    // The records before the first apply: undo puts them back exactly, so a
    // value stored although it equals the default comes back stored.
    std::vector<std::pair<ItemId, std::vector<StreamProperty>>> m_before;
    int m_mergeKey;
};

// Gives one object another name; the values that named it are changed by
// the commands that go with this one in the same step.
class RenameCommand : public QUndoCommand {
public:
    RenameCommand(DesignDocument& document, ItemId item, const QString& name, const QString& text);

    void redo() override { setName(m_newName); }
    void undo() override { setName(m_oldName); }

private:
    void setName(const QString& name);

    DesignDocument& m_document;
    ItemId m_item;
    QString m_oldName;
    QString m_newName;
};

} // namespace reportengine::designer
