#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace bench {

// One catalogue row as the direct fetch holds it in memory.
struct LayoutRow {
    int id = 0;
    QByteArray name;
    QByteArray type;
    QByteArray file;
    QByteArray status;
};

// Adds `count` active layouts of `type`, each with a template of `fileBytes`
// bytes, straight into the business database (no server may hold it open).
void insertLayouts(const QString& databasePath, const QString& type, int count, int fileBytes);

// The catalogue list of `type` read straight from the database with
// Firebird's own interface, every blob read whole: the baseline.
QList<LayoutRow> fetchLayouts(const QString& databasePath, const QString& type);

} // namespace bench
