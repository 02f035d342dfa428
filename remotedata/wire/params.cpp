/*
 * Converts parameter types, kinds and values to and from the text of the SOAP contract. Two tables
 * pair enumerators with names and serve both directions. paramValueToText() and
 * paramValueFromText() mirror each other type by type, with small helpers fixing the exact form of
 * integers, dates and times. The text does not say what type it is, so the reader must be given
 * the same type the writer used. A value that does not fit its type ends in wire::Error.
 */
#include "params.h"

#include "error.h"
#include "lexical.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace wire {

namespace {

struct DataTypeName {
    ParamDataType type;
    QLatin1StringView name;
};

// Searched in both directions. A new enumerator needs an entry here: without one toString()
// answers "Unknown" and its name is refused on reading.
constexpr DataTypeName kDataTypeNames[] = {
    {ParamDataType::Unknown, "Unknown"_L1},   {ParamDataType::String, "String"_L1},
    {ParamDataType::Smallint, "Smallint"_L1}, {ParamDataType::Integer, "Integer"_L1},
    {ParamDataType::Largeint, "Largeint"_L1}, {ParamDataType::Float, "Float"_L1},
    {ParamDataType::BCD, "BCD"_L1},           {ParamDataType::Date, "Date"_L1},
    {ParamDataType::Time, "Time"_L1},         {ParamDataType::DateTime, "DateTime"_L1},
    {ParamDataType::Boolean, "Boolean"_L1},   {ParamDataType::Blob, "Blob"_L1},
    {ParamDataType::Memo, "Memo"_L1},
};

struct KindName {
    ParamKind kind;
    QLatin1StringView name;
};

// Works as the type table does, including the "Unknown" answer for a kind that has no entry.
constexpr KindName kKindNames[] = {
    {ParamKind::Unknown, "Unknown"_L1}, {ParamKind::Input, "Input"_L1},
    {ParamKind::Output, "Output"_L1},   {ParamKind::InputOutput, "InputOutput"_L1},
    {ParamKind::Result, "Result"_L1},
};

// Shared by writing and reading, so both accept the same numbers: Smallint is -32768..32767. The
// default stands for Largeint, the only other type the callers pass.
std::pair<std::int64_t, std::int64_t> integerRange(ParamDataType type) {
    switch (type) {
    case ParamDataType::Smallint:
        return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case ParamDataType::Integer:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    default:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// Uses dashes, unlike the packet's date form: 2024-03-07. The year limits keep it at the ten
// characters dateFromText() insists on; a five-digit year would make eleven.
QString dateText(const QDate& date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Error(u"the date is invalid or outside the years 1 to 9999"_s);
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// Always twelve characters, the milliseconds padded to three digits and set off by a point:
// 09:05:07.040.
QString timeText(const QTime& time) {
    if (!time.isValid())
        throw Error(u"the time is invalid"_s);
    return QString::asprintf("%02d:%02d:%02d.%03d", time.hour(), time.minute(), time.second(),
                             time.msec());
}

// YYYY-MM-DD
std::optional<QDate> dateFromText(QStringView text) {
    // The length is tested first, which makes the fixed positions below valid to read. It also
    // refuses unpadded forms such as 2024-3-07, which has nine characters.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-' ||
        !lexical::isDigits(text.left(4), 4) || !lexical::isDigits(text.mid(5, 2), 2) ||
        !lexical::isDigits(text.mid(8, 2), 2))
        return std::nullopt;
    const QDate date(lexical::digitsValue(text.left(4)), lexical::digitsValue(text.mid(5, 2)),
                     lexical::digitsValue(text.mid(8, 2)));
    // The digit checks let 2024-02-30 through; QDate knows that there is no such day.
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// hh:mm:ss.zzz
std::optional<QTime> timeFromText(QStringView text) {
    // As with the date, the length test comes before any indexing. The milliseconds must be there
    // in full, so 09:05:07 alone is refused.
    if (text.size() != 12 || text[2] != u':' || text[5] != u':' || text[8] != u'.' ||
        !lexical::isDigits(text.left(2), 2) || !lexical::isDigits(text.mid(3, 2), 2) ||
        !lexical::isDigits(text.mid(6, 2), 2) || !lexical::isDigits(text.mid(9), 3))
        return std::nullopt;
    const QTime time(lexical::digitsValue(text.left(2)), lexical::digitsValue(text.mid(3, 2)),
                     lexical::digitsValue(text.mid(6, 2)), lexical::digitsValue(text.mid(9)));
    // Catches values with the right shape but out of range, such as 24:00:00.000.
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// Being noreturn, it lets callers end a branch with it; in paramValueFromText() it is what keeps
// one case from running into the next. The three parts go into a single arg() call, so a "%2"
// inside the offending text is not taken for a placeholder.
[[noreturn]] void throwBadText(ParamDataType type, QStringView text, const QString& form) {
    throw Error(u"'%1' is not a %2 value (%3)"_s.arg(text, toString(type), form));
}

Value integerFromText(ParamDataType type, QStringView text) {
    // The range comes from the declared type, so 40000 is read as an Integer but refused as a
    // Smallint, whose maximum is 32767.
    const auto [min, max] = integerRange(type);
    if (const auto number = lexical::parseInteger(text, min, max))
        return Value::fromInt(*number);
    throwBadText(type, text, u"a decimal integer in %1..%2"_s.arg(min).arg(max));
}

Value bcdFromText(QStringView text) {
    Decimal decimal;
    // The decimal is used only after an Ok verdict; every other verdict gives the same message.
    if (lexical::parseDecimal(text, -1, 0, decimal) != lexical::DecimalVerdict::Ok)
        throwBadText(ParamDataType::BCD, text, u"a decimal of at most 18 digits with '.'"_s);
    return Value::fromDecimal(decimal);
}

} // namespace

// Falls back to "Unknown" for a type without a table entry, whereas the way back throws on a name
// it does not find.
QString toString(ParamDataType type) {
    for (const DataTypeName& entry : kDataTypeNames) {
        if (entry.type == type)
            return QString(entry.name);
    }
    return u"Unknown"_s;
}

ParamDataType paramDataTypeFromString(const QString& text) {
    for (const DataTypeName& entry : kDataTypeNames) {
        // The comparison is exact, case included: "integer" is refused where "Integer" is taken.
        if (text == entry.name)
            return entry.type;
    }
    throw Error(u"unknown parameter data type '%1'"_s.arg(text));
}

QString toString(ParamKind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return QString(entry.name);
    }
    return u"Unknown"_s;
}

ParamKind paramKindFromString(const QString& text) {
    for (const KindName& entry : kKindNames) {
        if (text == entry.name)
            return entry.kind;
    }
    throw Error(u"unknown parameter kind '%1'"_s.arg(text));
}

// Cannot be reversed, since String and FixedChar both become String. The switch has no default, so
// a compiler can warn when a new field type lacks a case; the return after it serves only a number
// outside the enum.
ParamDataType paramDataTypeFor(FieldType type) {
    switch (type) {
    case FieldType::Int16:
        return ParamDataType::Smallint;
    case FieldType::Int32:
        return ParamDataType::Integer;
    case FieldType::Int64:
        return ParamDataType::Largeint;
    case FieldType::Fixed:
        return ParamDataType::BCD;
    case FieldType::Double:
        return ParamDataType::Float;
    case FieldType::Boolean:
        return ParamDataType::Boolean;
    case FieldType::String:
    case FieldType::FixedChar:
        return ParamDataType::String;
    case FieldType::Date:
        return ParamDataType::Date;
    case FieldType::Time:
        return ParamDataType::Time;
    case FieldType::DateTime:
        return ParamDataType::DateTime;
    case FieldType::Binary:
        return ParamDataType::Blob;
    case FieldType::Text:
        return ParamDataType::Memo;
    }
    return ParamDataType::Unknown;
}

// Gives an empty text for a null of any type, so the text alone does not tell a null from an empty
// string.
QString paramValueToText(const Param& param) {
    const Value& value = param.value;
    if (value.isNull())
        return {};
    switch (param.dataType) {
    case ParamDataType::Unknown:
    case ParamDataType::String:
    case ParamDataType::Memo:
        return value.toString();
    case ParamDataType::Smallint:
    case ParamDataType::Integer:
    case ParamDataType::Largeint: {
        const std::int64_t number = value.toInt();
        const auto [min, max] = integerRange(param.dataType);
        // The check follows the declared type, not the size of the number held: 40000 in a
        // Smallint parameter throws although the value itself is valid.
        if (number < min || number > max)
            throw Error(u"Parameter '%1': %2 is outside %3..%4"_s.arg(param.name)
                            .arg(number)
                            .arg(min)
                            .arg(max));
        return QString::number(number);
    }
    case ParamDataType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw Error(u"Parameter '%1': NaN and infinities cannot be sent"_s.arg(param.name));
        return lexical::formatDouble(number);
    }
    case ParamDataType::BCD:
        return value.toDecimal().toString();
    case ParamDataType::Date:
        return dateText(value.toDate());
    case ParamDataType::Time:
        return timeText(value.toTime());
    case ParamDataType::DateTime: {
        const QDateTime stamp = value.toDateTime();
        // Ten characters, a T and twelve more, 23 in all. The stamp's clock reading is written
        // without a zone or conversion, and the reader takes the same digits as UTC.
        return dateText(stamp.date()) + u'T' + timeText(stamp.time());
    }
    case ParamDataType::Boolean:
        return value.toBool() ? u"true"_s : u"false"_s;
    case ParamDataType::Blob:
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
        return QString::fromLatin1(value.toBytes().toBase64());
    }
    return value.toString();
}

// Every case returns or throws. Only Unknown turns an empty text into a null here; a String or
// Memo takes whatever text it is given.
Value paramValueFromText(ParamDataType type, const QString& text) {
    switch (type) {
    case ParamDataType::Unknown:
        // Never set, or set from a null of unknown type: null. Text sent
        // with it all the same is kept as it came.
        return text.isEmpty() ? Value() : Value::fromString(text);
    case ParamDataType::String:
    case ParamDataType::Memo:
        return Value::fromString(text);
    case ParamDataType::Smallint:
    case ParamDataType::Integer:
    case ParamDataType::Largeint:
        return integerFromText(type, text);
    case ParamDataType::Float:
        if (const auto number = lexical::parseDouble(text))
            return Value::fromDouble(*number);
        throwBadText(type, text, u"a finite number with '.' as separator"_s);
    case ParamDataType::BCD:
        return bcdFromText(text);
    case ParamDataType::Date:
        if (const auto date = dateFromText(text))
            return Value::fromDate(*date);
        throwBadText(type, text, u"YYYY-MM-DD"_s);
    case ParamDataType::Time:
        if (const auto time = timeFromText(text))
            return Value::fromTime(*time);
        throwBadText(type, text, u"hh:mm:ss.zzz"_s);
    case ParamDataType::DateTime: {
        // The two pieces skip the character at index 10, which is why the T is tested separately.
        // A text that is too short leaves a piece of the wrong length, and its parser refuses it.
        const auto date = dateFromText(QStringView(text).left(10));
        const auto time = timeFromText(QStringView(text).mid(11));
        // The size is tested before text[10] is read. UTC has no summer time, so no clock reading
        // falls into a skipped hour.
        if (date && time && text.size() == 23 && text[10] == u'T')
            return Value::fromDateTime(QDateTime(*date, *time, Qt::UTC));
        throwBadText(type, text, u"YYYY-MM-DDThh:mm:ss.zzz"_s);
    }
    case ParamDataType::Boolean:
        // Lower case only; the TRUE and FALSE of the packet form are not accepted.
        if (text == u"true")
            return Value::fromBool(true);
        if (text == u"false")
            return Value::fromBool(false);
        throwBadText(type, text, u"true or false"_s);
    case ParamDataType::Blob:
        if (auto bytes = lexical::decodeBase64(QStringView(text), true))
            return Value::fromBytes(std::move(*bytes));
        throw Error(u"the Blob value is not Base64"_s);
    }
    // Reached only with a number outside the enum, as each enumerator has a case above.
    throw Error(u"unknown parameter data type"_s);
}

} // namespace wire
