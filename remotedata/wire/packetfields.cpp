/*
 * Converts between field types and their spelling in a packet, checks field definitions, and
 * derives XML attribute names from field names. One table of spellings serves both directions:
 * spellingOf() searches it by type, typeFromSpelling() by the pair of fieldtype and subtype. The
 * message helpers build on spellingOf(), so a type without a table row makes them throw too.
 * attributeNames() goes over the fields twice, because a made-up name must not take one that a
 * later field uses as it stands.
 */
#include "packetfields.h"

#include "error.h"

#include <algorithm>
#include <limits>
#include <QSet>

using namespace Qt::StringLiterals;

namespace wire::packet {

namespace {

// It takes both spellings to tell the types apart: "string" alone is String, but with "FixedChar"
// it is FixedChar. "bin.hex" has no row without a subtype, so on its own it is not recognised.
constexpr TypeSpelling kTypeSpellings[] = {
    {FieldType::Int16, "i2"_L1, {}},
    {FieldType::Int32, "i4"_L1, {}},
    {FieldType::Int64, "i8"_L1, {}},
    {FieldType::Fixed, "fixed"_L1, {}},
    {FieldType::Double, "r8"_L1, {}},
    {FieldType::Boolean, "boolean"_L1, {}},
    {FieldType::String, "string"_L1, {}},
    {FieldType::FixedChar, "string"_L1, "FixedChar"_L1},
    {FieldType::Date, "date"_L1, {}},
    {FieldType::Time, "time"_L1, {}},
    {FieldType::DateTime, "dateTime"_L1, {}},
    {FieldType::Binary, "bin.hex"_L1, "Binary"_L1},
    {FieldType::Text, "bin.hex"_L1, "Text"_L1},
};

// Letters that every XML 1.0 reader takes in a name: ASCII and Latin-1.
bool isNameLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool isNameChar(char16_t c) {
    return isNameLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
}

// The reserved name counts as not plain, so a field called RowState goes through the renaming in
// attributeNames() and comes out as RowState_2.
bool isPlainAttributeName(const QString& name) {
    if (name.isEmpty() || name == kRowStateAttribute)
        return false;
    if (!isNameLetter(name.front().unicode()) && name.front() != u'_')
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return isNameChar(c.unicode()); });
}

QString sanitisedAttributeName(const QString& name) {
    QString result;
    result.reserve(name.size() + 1);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode()))
            ++i; // one replacement for the whole character
        result.append(isNameChar(c) ? QChar(c) : QChar(u'_'));
    }
    // A digit, '-' or '.' may stand inside a name but not begin one: "1ST" becomes "_1ST", and an
    // empty name becomes "_".
    if (result.isEmpty() || (!isNameLetter(result.front().unicode()) && result.front() != u'_'))
        result.prepend(u'_');
    return result;
}

} // namespace

const TypeSpelling& spellingOf(FieldType type) {
    for (const TypeSpelling& spelling : kTypeSpellings) {
        if (spelling.type == type)
            return spelling;
    }
    throw Error(u"Unknown field type %1"_s.arg(int(type)));
}

std::optional<FieldType> typeFromSpelling(QStringView fieldtype, QStringView subtype) {
    for (const TypeSpelling& spelling : kTypeSpellings) {
        if (fieldtype.compare(spelling.fieldtype, Qt::CaseInsensitive) == 0 &&
            subtype.compare(spelling.subtype, Qt::CaseInsensitive) == 0)
            return spelling.type;
    }
    return std::nullopt;
}

bool hasWidth(FieldType type) {
    return type == FieldType::String || type == FieldType::FixedChar || type == FieldType::Fixed;
}

QString describeType(const FieldDef& field) {
    const TypeSpelling& spelling = spellingOf(field.type);
    if (field.type == FieldType::Fixed)
        return u"fixed %1,%2"_s.arg(field.width).arg(field.decimals);
    if (spelling.subtype.isEmpty())
        return QString(spelling.fieldtype);
    return QString(spelling.fieldtype) + u' ' + QString(spelling.subtype);
}

QString rowFieldContext(int rowNumber, const FieldDef& field) {
    // The name and the type go in through one arg() call, so a "%1" inside the field name is not
    // taken for a placeholder.
    return u"Row %1, field '%2' (%3)"_s.arg(rowNumber).arg(field.name, describeType(field));
}

void checkFixedShape(const FieldDef& field) {
    if (field.type != FieldType::Fixed)
        return;
    // A fixed FIELD read without a WIDTH arrives with width 0 and is refused here.
    if (field.width < 1 || field.width > kMaxFixedPrecision)
        throw Error(u"Field '%1': fixed precision (WIDTH) %2 is outside 1..%3"_s.arg(field.name)
                        .arg(field.width)
                        .arg(kMaxFixedPrecision));
    // The scale may equal the precision: fixed 4,4 passes, fixed 4,5 does not.
    if (field.decimals < 0 || field.decimals > field.width)
        throw Error(u"Field '%1': fixed scale (DECIMALS) %2 is outside 0..%3"_s.arg(field.name)
                        .arg(field.decimals)
                        .arg(field.width));
}

void checkUniqueNames(const QList<FieldDef>& fields) {
    QSet<QString> seen;
    for (const FieldDef& field : fields) {
        // The upper-cased name is the key, so "Preco" and "PRECO" clash; the message shows the
        // later one as it was written.
        const QString key = field.name.toUpper();
        if (seen.contains(key))
            throw Error(u"Duplicate field name '%1'"_s.arg(field.name));
        seen.insert(key);
    }
}

std::pair<std::int64_t, std::int64_t> integerRange(FieldType type) {
    switch (type) {
    case FieldType::Int16:
        return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case FieldType::Int32:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    // Int64 lands here, but so would a type that is not an integer, so the type must be tested
    // beforehand.
    default:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

bool isTextType(FieldType type) {
    return type == FieldType::String || type == FieldType::FixedChar || type == FieldType::Text;
}

bool isIntegerType(FieldType type) {
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Int64;
}

QStringList attributeNames(const QList<FieldDef>& fields) {
    QSet<QString> taken{kRowStateAttribute};
    // Names usable as they stand are reserved first. With the fields "A B" and "A_B", the second
    // keeps A_B and the first becomes A_B_2.
    for (const FieldDef& field : fields) {
        if (isPlainAttributeName(field.name))
            taken.insert(field.name);
    }
    QStringList names;
    for (const FieldDef& field : fields) {
        if (isPlainAttributeName(field.name)) {
            names.append(field.name);
            continue;
        }
        const QString base = sanitisedAttributeName(field.name);
        QString candidate = base;
        for (int suffix = 2; taken.contains(candidate); ++suffix)
            candidate = base + u'_' + QString::number(suffix);
        taken.insert(candidate);
        names.append(candidate);
    }
    return names;
}

} // namespace wire::packet
