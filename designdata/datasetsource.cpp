/*
 * Adapts a remote dataset to the report engine's data source interface. fields() describes the
 * columns and value() delivers the cells, both going through the same mapping from wire types to
 * Qt types. The dataset holds all the state; this object keeps only a name and a reference.
 */
#include "designdata/datasetsource.h"

#include "remotedata/remotedataset.h"

namespace designdata {

namespace {

// Must agree with variantOf() type by type, since the engine is told the type here and receives
// the value there: Int16 is declared as int and delivered as int. A new wire type needs a case in
// both switches.
QMetaType metaTypeOf(wire::FieldType type) {
    switch (type) {
    case wire::FieldType::Int16:
    case wire::FieldType::Int32:
        return QMetaType::fromType<int>();
    case wire::FieldType::Int64:
        return QMetaType::fromType<qlonglong>();
    case wire::FieldType::Fixed:
    case wire::FieldType::Double:
        return QMetaType::fromType<double>();
    case wire::FieldType::Boolean:
        return QMetaType::fromType<bool>();
    case wire::FieldType::String:
    case wire::FieldType::FixedChar:
    case wire::FieldType::Text:
        return QMetaType::fromType<QString>();
    case wire::FieldType::Date:
        return QMetaType::fromType<QDate>();
    case wire::FieldType::Time:
        return QMetaType::fromType<QTime>();
    case wire::FieldType::DateTime:
        return QMetaType::fromType<QDateTime>();
    case wire::FieldType::Binary:
        return QMetaType::fromType<QByteArray>();
    }
    Q_UNREACHABLE();
}

QVariant variantOf(wire::FieldType type, const wire::Value& value) {
    // Tested before any conversion, so that a null integer stays a null int and does not turn into
    // a 0.
    if (value.isNull())
        return QVariant(metaTypeOf(type)); // a null of the field's type
    switch (type) {
    case wire::FieldType::Int16:
    case wire::FieldType::Int32:
        return QVariant(int(value.toInt()));
    case wire::FieldType::Int64:
        return QVariant(qlonglong(value.toInt()));
    case wire::FieldType::Fixed:
    case wire::FieldType::Double:
        return QVariant(value.toDouble());
    case wire::FieldType::Boolean:
        return QVariant(value.toBool());
    case wire::FieldType::String:
    case wire::FieldType::FixedChar:
    case wire::FieldType::Text:
        return QVariant(value.toString());
    case wire::FieldType::Date:
        return QVariant(value.toDate());
    case wire::FieldType::Time:
        return QVariant(value.toTime());
    case wire::FieldType::DateTime:
        return QVariant(value.toDateTime());
    case wire::FieldType::Binary:
        return QVariant(value.toBytes());
    }
    Q_UNREACHABLE();
}

// Only these two types report their width: a String of width 40 gives 40, while a Text field gives
// 0 whatever its width.
bool isSized(wire::FieldType type) {
    return type == wire::FieldType::String || type == wire::FieldType::FixedChar;
}

} // namespace

// The dataset is held by reference and not owned, so it must outlive this source.
DatasetSource::DatasetSource(QString name, remotedata::RemoteDataset& dataset)
    : m_name(std::move(name)), m_dataset(dataset) {}

bool DatasetSource::isOpen() const {
    return m_dataset.isOpen();
}

void DatasetSource::open() {
    m_dataset.open();
}

QList<reportengine::DataField> DatasetSource::fields() const {
    QList<reportengine::DataField> fields;
    if (!m_dataset.isOpen())
        return fields;
    // The dataset's field order is kept, because value() takes the position in this list as its
    // field index.
    for (const wire::FieldDef& field : m_dataset.fields())
        fields << reportengine::DataField{field.name, metaTypeOf(field.type),
                                          isSized(field.type) ? field.width : 0};
    return fields;
}

int DatasetSource::rowCount() const {
    return m_dataset.isOpen() ? m_dataset.rowCount() : 0;
}

QVariant DatasetSource::value(int row, int field) const {
    const QList<wire::FieldDef>& fields = m_dataset.fields();
    // A closed dataset or an index out of range gives an invalid variant without a type, unlike a
    // null cell, which keeps the type of its field.
    if (!m_dataset.isOpen() || row < 0 || row >= m_dataset.rowCount() || field < 0 ||
        field >= fields.size())
        return {};
    return variantOf(fields[field].type, m_dataset.value(row, field));
}

} // namespace designdata
