/*
 * Forwards field and row queries, by field name, to a source it points to but does not own.
 * Without a source it reports no fields, no rows and null values.
 */
#include "reportengine/data/pipeline.h"

namespace reportengine {

Pipeline::Pipeline(QString componentName, DataSource* source)
    : m_componentName(componentName), m_displayName(componentName), m_source(source) {}

QList<DataField> Pipeline::fields() const {
    return m_source && m_source->isOpen() ? m_source->fields() : QList<DataField>();
}

int Pipeline::fieldIndex(const QString& fieldName) const {
    const QList<DataField> available = fields();
    for (qsizetype i = 0; i < available.size(); ++i) {
        if (available.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void Pipeline::openIfClosed() {
    if (m_source && !m_source->isOpen())
        m_source->open();
}

int Pipeline::rowCount() {
    openIfClosed();
    return m_source ? m_source->rowCount() : 0;
}

QVariant Pipeline::value(int row, const QString& fieldName) {
    // Must come before the lookup, since a closed source shows no fields. A missing source also
    // gives index -1, so m_source is not dereferenced below when null.
    openIfClosed();
    const int field = fieldIndex(fieldName);
    return field < 0 ? QVariant() : m_source->value(row, field);
}

} // namespace reportengine
