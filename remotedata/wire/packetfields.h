#pragma once

// What the packet writer and reader share about FIELD: the spelling of each
// field type, the rules on names and widths, and how messages name a field.

#include "value.h"

#include <optional>
#include <QLatin1StringView>
#include <QStringList>
#include <utility>

namespace wire::packet {

inline constexpr int kMaxFixedPrecision = 18; // what a scaled 64-bit integer always holds
inline constexpr QLatin1StringView kRowStateAttribute{"RowState"};

struct TypeSpelling {
    FieldType type;
    QLatin1StringView fieldtype;
    QLatin1StringView subtype; // empty: no SUBTYPE
};

const TypeSpelling& spellingOf(FieldType type);
// Compared without regard to case; nullopt for a pair this profile lacks.
std::optional<FieldType> typeFromSpelling(QStringView fieldtype, QStringView subtype);

bool hasWidth(FieldType type); // WIDTH is written and read
bool isTextType(FieldType type);
bool isIntegerType(FieldType type);
std::pair<std::int64_t, std::int64_t> integerRange(FieldType type);

// "i4", "fixed 9,2", "string FixedChar": how messages name a field's type.
QString describeType(const FieldDef& field);
// "Row 3, field 'PRECO' (fixed 9,2)"
QString rowFieldContext(int rowNumber, const FieldDef& field);

// Each throws wire::Error naming the rule and the field.
void checkFixedShape(const FieldDef& field);
void checkUniqueNames(const QList<FieldDef>& fields); // ignoring case

// The attrname of each field: its own name when that is a usable attribute
// name, else a sanitised form made unique with _2, _3, ...
QStringList attributeNames(const QList<FieldDef>& fields);

// Appends the ROW elements of `rows` as the packet writer spells them, under
// the given attribute names.
void appendRows(QByteArray& out, const QList<FieldDef>& fields, const QStringList& attributeNames,
                const QList<Row>& rows);

} // namespace wire::packet
