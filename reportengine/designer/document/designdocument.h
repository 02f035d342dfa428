#pragma once

#include "reportengine/formats/streamtree.h"

#include <QList>
#include <QObject>
#include <QUndoStack>
#include <QVariant>

#include <memory>

namespace reportengine {

class Pipeline;
class Report;
class ReportItem;

namespace designer {

using ItemId = quint64;

// One property of one object, before and after an edit.
struct ValueChange {
    ItemId item = 0;
    QByteArray property;
    QVariant oldValue;
    QVariant newValue;
};

// The layout being designed: the report it edits, the pipelines it offers,
// the selection, and the undo stack through which every edit passes. Views
// never write the report; they push commands here and repaint on the
// signals, which name what changed.
class DesignDocument : public QObject {
    Q_OBJECT
public:
    DesignDocument(Report& report, QList<Pipeline*> pipelines, QObject* parent = nullptr);
    ~DesignDocument() override;

    Report& report() const { return m_report; }
    const QList<Pipeline*>& pipelines() const { return m_pipelines; }
    void setPipelines(QList<Pipeline*> pipelines);
    Pipeline* pipelineNamed(const QString& componentName) const; // ignoring case
    QUndoStack& undoStack() { return m_undoStack; }

    ReportItem* item(ItemId id) const;
    QList<ReportItem*> items(const QList<ItemId>& ids) const;

    QList<ItemId> selection() const { return m_selection; }
    QList<ReportItem*> selectedItems() const { return items(m_selection); }
    void setSelection(const QList<ItemId>& ids);

    // Edits, each one undo step. `mergeKey` other than 0 lets a following
    // edit of the same objects and properties join this step.
    void setValue(const QList<ItemId>& ids, QByteArrayView property, const QVariant& value,
                  const QString& text, int mergeKey = 0);
    void changeValues(QList<ValueChange> changes, const QString& text, int mergeKey = 0);
    void insertItems(ItemId parent, int index, std::vector<std::unique_ptr<ReportItem>> items,
                     const QString& text);
    void removeItems(const QList<ItemId>& ids, const QString& text);
    // Draws components last (front) or first (back) among their siblings.
    void restack(const QList<ItemId>& ids, bool toFront);
    // Moves components to another band and sets their new geometry, as one step.
    void moveToBand(const QList<ItemId>& ids, ItemId band, QList<ValueChange> geometry,
                    const QString& text);

    // A name no object of the layout and no pipeline holds, ignoring case:
    // `base` followed by the smallest number 1, 2, ... that is free.
    // `alsoTaken` holds names given to objects not yet in the layout.
    QString uniqueName(const QString& base, const QStringList& alsoTaken = {}) const;
    // The names objects of the layout and pipelines hold, but `except`'s own.
    QStringList namesInUse(const ReportItem* except = nullptr) const;
    // Gives an object another name and sets the values that referred to it
    // by the old one, as one step.
    void rename(ItemId id, const QString& name, QList<ValueChange> references);

    // The layout was replaced as a whole (loaded, emptied): history and
    // selection start over and the report counts as unchanged.
    void layoutReplaced();
    // Called when the layout object may have been replaced from outside.
    void syncWithReport();
    bool isModified() const;
    void markSaved();

    // Used by the commands only.
    void applyValues(const std::vector<ValueChange>& changes);
    void restoreRecords(const std::vector<std::pair<ItemId, std::vector<StreamProperty>>>& records,
                        const std::vector<ValueChange>& changes);
    void notifyStructureChanged();

Q_SIGNALS:
    void valuesChanged(const QList<reportengine::designer::ItemId>& items,
                       const QList<QByteArray>& properties);
    void structureChanged();
    void layoutReset();
    void selectionChanged();
    void modifiedChanged(bool modified);

private:
    void rebind();
    void announceValues(const std::vector<ValueChange>& changes);

    Report& m_report;
    QList<Pipeline*> m_pipelines;
    QUndoStack m_undoStack;
    QList<ItemId> m_selection;
    ItemId m_rootId = 0;
};

} // namespace designer
} // namespace reportengine
