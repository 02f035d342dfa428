#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <variant>

namespace wire {

// Storage types of a data packet field (the profile this project speaks).
enum class FieldType {
    Int16,     // i2
    Int32,     // i4
    Int64,     // i8
    Fixed,     // fixed: scaled integer, width = precision, decimals = scale
    Double,    // r8
    Boolean,   // boolean
    String,    // string
    FixedChar, // string + SUBTYPE FixedChar
    Date,      // date
    Time,      // time
    DateTime,  // dateTime
    Binary,    // bin.hex + SUBTYPE Binary
    Text,      // bin.hex + SUBTYPE Text (memo)
};

// A fixed-point decimal kept as a scaled 64-bit integer, never as a double.
struct Decimal {
    std::int64_t scaled = 0;
    int scale = 0;

    QString toString() const; // "-12.50": exactly `scale` digits after the point
    double toDouble() const;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// One typed value of a row or parameter; null is a state of its own, so a
// null INTEGER stays an integer-typed null when it is handed on.
class Value {
public:
    using Payload = std::variant<std::monostate, std::int64_t, double, Decimal, bool, QString,
                                 QByteArray, QDate, QTime, QDateTime>;

    Value() = default;
    static Value null() { return {}; }
    static Value fromInt(std::int64_t v) { return Value(Payload(v)); }
    static Value fromDouble(double v) { return Value(Payload(v)); }
    static Value fromDecimal(Decimal v) { return Value(Payload(v)); }
    static Value fromBool(bool v) { return Value(Payload(v)); }
    static Value fromString(QString v) { return Value(Payload(std::move(v))); }
    static Value fromBytes(QByteArray v) { return Value(Payload(std::move(v))); }
    static Value fromDate(QDate v) { return Value(Payload(v)); }
    static Value fromTime(QTime v) { return Value(Payload(v)); }
    static Value fromDateTime(QDateTime v) { return Value(Payload(std::move(v))); }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_payload); }
    const Payload& payload() const { return m_payload; }

    // Typed access; each asserts nothing and converts what it sensibly can
    // (an integer read as text gives its decimal form, and so on).
    std::int64_t toInt() const;
    double toDouble() const;
    Decimal toDecimal() const;
    bool toBool() const;
    QString toString() const; // the display text; empty for null
    QByteArray toBytes() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    explicit Value(Payload p) : m_payload(std::move(p)) {}
    Payload m_payload;
};

// Description of one field, as the data packet's FIELD element carries it.
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int width = 0;    // string: characters; fixed: precision
    int decimals = 0; // fixed: scale
    bool required = false;
    bool readOnly = false;

    friend bool operator==(const FieldDef&, const FieldDef&) = default;
};

using Row = QList<Value>;

} // namespace wire
