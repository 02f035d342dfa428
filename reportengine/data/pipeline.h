#pragma once

#include "reportengine/data/datasource.h"

#include <QString>

namespace reportengine {

// A data pipeline: the named door through which a report reaches one data
// source. Layouts bind to it by its fixed component name; the designer
// shows it under its display name, which the program may change (through
// NameScope, which keeps display names unique).
class Pipeline {
public:
    explicit Pipeline(QString componentName, DataSource* source = nullptr);

    QString componentName() const { return m_componentName; }
    QString displayName() const { return m_displayName; }

    DataSource* source() const { return m_source; }
    void setSource(DataSource* source) { m_source = source; }

    // The source's fields while it is open; none while it is closed.
    QList<DataField> fields() const;
    int fieldIndex(const QString& fieldName) const; // ignoring case; -1 when absent

    // Row access opens a closed source first; the pipeline never closes it.
    int rowCount();
    QVariant value(int row, const QString& fieldName);

private:
    friend class NameScope;
    void setDisplayName(const QString& name) { m_displayName = name; }
    void openIfClosed();

    QString m_componentName;
    QString m_displayName;
    DataSource* m_source;
};

} // namespace reportengine
