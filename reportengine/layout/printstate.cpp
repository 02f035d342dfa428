/*
 * Answers what a property or field is worth at this point of a run. A read looks first among the
 * values set during the run, then in a cache of stored ones, and asks the item itself only when
 * the cache misses. clearValues() empties both; rows, page numbers and messages outlive it.
 */
#include "reportengine/layout/printstate.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/model/reportitem.h"

namespace reportengine {

namespace {

// A key for looking up, over the caller's bytes: no copy on every read.
QByteArray borrowed(QByteArrayView property) {
    return QByteArray::fromRawData(property.data(), property.size());
}

} // namespace

QVariant PrintState::value(const ReportItem& item, QByteArrayView property) const {
    if (!m_values.isEmpty()) {
        const auto found = m_values.constFind(Key(&item, borrowed(property)));
        if (found != m_values.cend())
            return found.value();
    }
    return storedValue(item, property);
}

// The reference points into m_stored and may not survive the next insertion or clear; value()
// copies it at once.
const QVariant& PrintState::storedValue(const ReportItem& item, QByteArrayView property) const {
    StoredValue& stored = m_stored[StoredKey(&item, property.data())];
    if (stored.name != property) {
        stored.name = property.toByteArray();
        stored.value = item.value(property);
    }
    return stored.value;
}

void PrintState::setValue(const ReportItem& item, QByteArrayView property, const QVariant& value) {
    // The key outlives this call, so it owns its name; a borrowed one would dangle.
    m_values.insert(Key(&item, property.toByteArray()), value);
}

void PrintState::resetValue(const ReportItem& item, QByteArrayView property) {
    m_values.remove(Key(&item, borrowed(property)));
}

void PrintState::clearValues() {
    m_values.clear();
    m_stored.clear();
}

QVariant PrintState::fieldValue(Pipeline* pipeline, const QString& field) const {
    if (!pipeline)
        return {};
    const int row = currentRow(pipeline);
    // Row 0 of an empty pipeline fails this test too.
    if (row < 0 || row >= pipeline->rowCount())
        return {};
    return pipeline->value(row, field);
}

void PrintState::addMessage(const QString& message) {
    if (!m_messages.contains(message))
        m_messages.append(message);
}

} // namespace reportengine
