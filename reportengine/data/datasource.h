#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace reportengine {

struct DataField {
    QString name;
    QMetaType type;
    int size = 0; // characters for text fields, 0 when not applicable

    bool operator==(const DataField&) const = default;
};

// Whether values of this type are numbers (they sum, align right).
bool isNumericType(QMetaType type);

// The engine's view of a table of rows, whatever holds them (a remote
// dataset, rows read from a file). The engine opens a closed source when it
// needs rows and never closes it; fields and rows exist only while open.
class DataSource {
public:
    virtual ~DataSource() = default;

    virtual bool isOpen() const = 0;
    virtual void open() = 0; // throws the source's own error on failure
    virtual QList<DataField> fields() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
};

// Rows held in memory: for sources read from files and for programs that
// hand the engine ready-made rows.
class MemoryDataSource final : public DataSource {
public:
    MemoryDataSource(QList<DataField> fields, QList<QVariantList> rows);

    bool isOpen() const override { return m_open; }
    void open() override { m_open = true; }
    void close() { m_open = false; }
    QList<DataField> fields() const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;

private:
    QList<DataField> m_fields;
    QList<QVariantList> m_rows;
    bool m_open = false;
};

} // namespace reportengine
