#pragma once

#include "value.h"

#include <QList>

class QIODevice;

namespace wire {

// Rows and field descriptions of one XML data packet (DATAPACKET 2.0).
struct DataPacket {
    QList<FieldDef> fields;
    QList<Row> rows; // each row holds one Value per field, in field order

    int fieldIndex(const QString& name) const; // ignoring case; -1 when absent
};

// RowState of a delta row.
enum class RowState { Original = 1, Deleted = 2, Inserted = 4, Modified = 8 };

struct DeltaRow {
    RowState state = RowState::Inserted;
    Row values;
};

// What the client sends with apply updates: only changed rows, an update as an
// Original row directly followed by its Modified row (complete images).
struct Delta {
    QList<FieldDef> fields;
    QList<DeltaRow> rows;
};

// One rejected change of an apply, as the server's error packet lists it.
struct ApplyError {
    int rowIndex = 0; // 0-based index of the change in the delta, each change counted once
    int errorCode = 0;
    QString message;
};

// Writers produce the UTF-8 document of the project's profile.
QByteArray writeDataPacket(const DataPacket& packet);
QByteArray writeDelta(const Delta& delta);
QByteArray writeErrorPacket(const QList<ApplyError>& errors);

// Readers refuse what breaks the profile with wire::Error. A packet of 21
// bytes or fewer, or one that is not a well-formed data packet, fails with
// "Invalid data packet"; rule-specific failures name the rule and field.
DataPacket readDataPacket(const QByteArray& document);
DataPacket readDataPacket(QIODevice& device);
Delta readDelta(const QByteArray& document);
QList<ApplyError> readErrorPacket(const QByteArray& document);

// Field names made unique the way the server names repeated result columns:
// the first keeps its name, later ones get the first free NAME_1, NAME_2, ...
QStringList uniqueFieldNames(const QStringList& names);

} // namespace wire
