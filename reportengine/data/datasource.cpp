/*
 * Answers field and row queries from lists held in memory, but only while open; a closed source
 * keeps its data and reports itself empty.
 */
#include "reportengine/data/datasource.h"

namespace reportengine {

bool isNumericType(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

MemoryDataSource::MemoryDataSource(QList<DataField> fields, QList<QVariantList> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)) {}

QList<DataField> MemoryDataSource::fields() const {
    return m_open ? m_fields : QList<DataField>();
}

int MemoryDataSource::rowCount() const {
    return m_open ? int(m_rows.size()) : 0;
}

QVariant MemoryDataSource::value(int row, int field) const {
    if (!m_open || row < 0 || row >= m_rows.size())
        return {};
    // Only the row is checked above: QList::value() gives an invalid QVariant for a field index
    // out of range.
    return m_rows.at(row).value(field);
}

} // namespace reportengine
