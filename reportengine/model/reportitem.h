#pragma once

#include "reportengine/formats/streamtree.h"
#include "reportengine/model/classtable.h"

#include <memory>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace reportengine {

class Pipeline;

// One object of a report layout (the report, a band, a group, a component,
// or an object the engine does not know). It keeps the stored record whole,
// so unknown properties and values written in other widths or string codes
// go back out unchanged; known properties are read and written through the
// class table.
class ReportItem {
public:
    explicit ReportItem(StreamObject record, ReportItem* parent = nullptr);
    ReportItem(const ReportItem&) = delete;
    ReportItem& operator=(const ReportItem&) = delete;

    // A number that names this object for as long as the program runs, kept
    // while the object is taken out of the tree and put back (undo, redo).
    quint64 id() const { return m_id; }

    QString className() const { return decodeName(m_record.className); }
    QString objectName() const { return decodeName(m_record.name); }
    void setObjectName(const QString& name) { m_record.name = name.toUtf8(); }
    const ClassInfo* classInfo() const { return m_class; }
    ItemKind kind() const { return m_class ? m_class->kind : ItemKind::Other; }
    BandType bandType() const { return m_class ? m_class->bandType : BandType::None; }
    ComponentType componentType() const;
    bool isDataAware() const { return m_class && m_class->dataAware; }

    // The name the designer shows: UserName when stored, else the object name.
    QString userName() const;

    bool isStored(QByteArrayView property) const;
    // The stored value, or the class default when absent; invalid when the
    // property is neither stored nor declared.
    QVariant value(QByteArrayView property) const;
    // Writes a declared property in the class's order; a value equal to the
    // default removes it, as stored templates omit defaults. Returns false
    // for a property the class does not declare.
    bool setValue(QByteArrayView property, const QVariant& value);

    // The stored properties as they are, for putting an earlier state back
    // exactly (undo), stored encodings and omitted defaults included.
    const std::vector<StreamProperty>& storedProperties() const { return m_record.properties; }
    void setStoredProperties(std::vector<StreamProperty> properties) {
        m_record.properties = std::move(properties);
    }

    ReportItem* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<ReportItem>>& children() const { return m_children; }
    QList<ReportItem*> descendants() const;          // depth first, in stored order
    int indexOfChild(const ReportItem* child) const; // -1 when not a child
    // Structural edits: the item becomes (or stops being) this item's child
    // at `index`; its stored record and id stay as they are.
    void insertChild(std::size_t index, std::unique_ptr<ReportItem> child);
    std::unique_ptr<ReportItem> takeChild(std::size_t index);

    // Data binding: the component name of the pipeline the item names, and
    // the pipeline it is bound to (null when unbound).
    QString dataPipelineName() const;
    Pipeline* pipeline() const { return m_pipeline; }
    void setPipeline(Pipeline* pipeline) { m_pipeline = pipeline; }

    StreamObject toStream() const;

private:
    std::size_t insertionPoint(int tableIndex) const;

    quint64 m_id;
    StreamObject m_record; // without children: they live in m_children
    const ClassInfo* m_class;
    ReportItem* m_parent;
    std::vector<std::unique_ptr<ReportItem>> m_children;
    Pipeline* m_pipeline = nullptr;
};

} // namespace reportengine
