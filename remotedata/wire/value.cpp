/*
 * Converts a value held as one of several payload types into the type a caller asks for. Most
 * conversions visit the payload with a case for each type; those with few sensible sources test
 * for them in turn. What cannot be converted gives zero, false, or a null date or time instead of
 * an error, so a caller that must tell a bad value from a real zero has to check beforehand. A
 * Decimal is an integer together with the number of its digits that stand behind the point.
 */
#include "value.h"

#include "lexical.h"

#include <cmath>
#include <limits>
#include <QLocale>

namespace wire {

namespace {

// Exponents up to 18 fit into 64 bits, 19 would overflow. Zero and negative exponents give 1.
std::int64_t powerOfTen(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Four decimals keep a double's usual currency precision without pretending
// to more than it holds. A value no 18-digit decimal can hold saturates, so
// that whoever writes it refuses it as beyond its precision instead of
// storing a wrong number.
Decimal decimalFromDouble(double value) {
    constexpr int scale = 4;
    // Rounds halves away from zero: 12.34567 becomes 123456.7, then 123457, which at scale 4 is
    // 12.3457.
    const double scaled = std::round(value * double(powerOfTen(scale)));
    // Kept below the largest 64-bit integer, about 9.22e18, so that the cast at the end is always
    // in range. At scale 4, values from 9e14 upwards saturate, infinities included.
    constexpr double limit = 9e18;
    // Needs its own test: every comparison with NaN is false, so it would pass the limit check and
    // reach the cast, which is undefined for it.
    if (std::isnan(value))
        return Decimal{std::numeric_limits<std::int64_t>::min(), 0};
    if (std::fabs(scaled) >= limit)
        return Decimal{scaled > 0 ? std::numeric_limits<std::int64_t>::max()
                                  : std::numeric_limits<std::int64_t>::min(),
                       0};
    return Decimal{std::int64_t(scaled), scale};
}

} // namespace

QString Decimal::toString() const {
    // Built from the unsigned magnitude so that INT64_MIN prints correctly.
    const bool negative = scaled < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(scaled) : std::uint64_t(scaled);
    QString digits = QString::number(magnitude);
    if (scale <= 0)
        return negative ? u'-' + digits : digits;
    // Pads with zeros so that a digit remains before the point: -5 at scale 4 gives "5", then
    // "00005", and with point and sign "-0.0005". Zeros at the end are kept, so 125000 at scale 4
    // prints as 12.5000.
    if (digits.size() <= scale)
        digits = QString(scale - digits.size() + 1, u'0') + digits;
    digits.insert(digits.size() - scale, u'.');
    return negative ? u'-' + digits : digits;
}

// Beyond 2^53 the scaled integer may not fit a double exactly, so long decimals lose their last
// digits here. The scale must not exceed 18, the reach of powerOfTen.
double Decimal::toDouble() const {
    return double(scaled) / double(powerOfTen(scale));
}

std::int64_t Value::toInt() const {
    struct Visitor {
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(std::int64_t v) const { return v; }
        std::int64_t operator()(double v) const {
            // Infinities and NaN have no integer, and casting them would be undefined, so they
            // count as 0.
            return std::isfinite(v) ? std::int64_t(std::trunc(v)) : 0;
        }
        // Integer division drops the fraction towards zero, as trunc does for doubles: -1275 at
        // scale 2 gives -12.
        std::int64_t operator()(const Decimal& v) const { return v.scaled / powerOfTen(v.scale); }
        std::int64_t operator()(bool v) const { return v ? 1 : 0; }
        std::int64_t operator()(const QString& v) const { return v.trimmed().toLongLong(); }
        std::int64_t operator()(const QByteArray& v) const { return v.trimmed().toLongLong(); }
        std::int64_t operator()(const QDate&) const { return 0; }
        std::int64_t operator()(const QTime&) const { return 0; }
        std::int64_t operator()(const QDateTime&) const { return 0; }
    };
    return std::visit(Visitor{}, m_payload);
}

double Value::toDouble() const {
    struct Visitor {
        double operator()(std::monostate) const { return 0; }
        double operator()(std::int64_t v) const { return double(v); }
        double operator()(double v) const { return v; }
        double operator()(const Decimal& v) const { return v.toDouble(); }
        double operator()(bool v) const { return v ? 1 : 0; }
        // Expects a point as decimal separator whatever the user's locale; text that is not a
        // number gives 0.
        double operator()(const QString& v) const { return v.trimmed().toDouble(); }
        double operator()(const QByteArray& v) const { return v.trimmed().toDouble(); }
        double operator()(const QDate&) const { return 0; }
        double operator()(const QTime&) const { return 0; }
        double operator()(const QDateTime&) const { return 0; }
    };
    return std::visit(Visitor{}, m_payload);
}

// Decimals and integers pass exactly. Doubles are rounded to four places, so the exact sources are
// tried first.
Decimal Value::toDecimal() const {
    if (const auto* decimal = std::get_if<Decimal>(&m_payload))
        return *decimal;
    if (const auto* integer = std::get_if<std::int64_t>(&m_payload))
        return Decimal{*integer, 0};
    if (const auto* real = std::get_if<double>(&m_payload))
        return decimalFromDouble(*real);
    if (const auto* text = std::get_if<QString>(&m_payload)) {
        Decimal decimal;
        const QStringView trimmed = QStringView(*text).trimmed();
        // Tried before the double so that digits written in the text survive. The double is the
        // second attempt and brings its rounding with it; text that is neither becomes zero.
        if (lexical::parseDecimal(trimmed, -1, 0, decimal) == lexical::DecimalVerdict::Ok)
            return decimal;
        if (const auto real = lexical::parseDouble(trimmed))
            return decimalFromDouble(*real);
        return Decimal{};
    }
    // Booleans become 1 or 0 and byte arrays are read as integers, so the bytes "12.5" give 0
    // here. Null and dates also end as 0.
    return Decimal{toInt(), 0};
}

bool Value::toBool() const {
    struct Visitor {
        bool operator()(std::monostate) const { return false; }
        bool operator()(std::int64_t v) const { return v != 0; }
        bool operator()(double v) const { return v != 0; }
        bool operator()(const Decimal& v) const { return v.scaled != 0; }
        bool operator()(bool v) const { return v; }
        // Only "true" in any case and "1" count, so the text "2" is false although the integer 2
        // is true.
        bool operator()(const QString& v) const {
            const QString t = v.trimmed();
            return t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1";
        }
        // Asks whether there are any bytes, not what they say: the bytes "0" are true while the
        // text "0" is false.
        bool operator()(const QByteArray& v) const { return !v.isEmpty(); }
        bool operator()(const QDate& v) const { return v.isValid(); }
        bool operator()(const QTime& v) const { return v.isValid(); }
        bool operator()(const QDateTime& v) const { return v.isValid(); }
    };
    return std::visit(Visitor{}, m_payload);
}

QString Value::toString() const {
    struct Visitor {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(std::int64_t v) const { return QString::number(v); }
        QString operator()(double v) const {
            // The fewest digits that read back as the same double, so 0.1 prints as 0.1.
            return QString::number(v, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(const Decimal& v) const { return v.toString(); }
        QString operator()(bool v) const {
            return v ? QStringLiteral("True") : QStringLiteral("False");
        }
        QString operator()(const QString& v) const { return v; }
        // Bytes that are not valid UTF-8 are replaced and cannot be recovered from the text;
        // toBytes returns the original ones.
        QString operator()(const QByteArray& v) const { return QString::fromUtf8(v); }
        // Wall-clock forms without a zone: timestamps carry none.
        QString operator()(const QDate& v) const { return v.toString(u"yyyy-MM-dd"); }
        QString operator()(const QTime& v) const { return v.toString(u"hh:mm:ss.zzz"); }
        QString operator()(const QDateTime& v) const {
            return v.toString(u"yyyy-MM-ddThh:mm:ss.zzz");
        }
    };
    return std::visit(Visitor{}, m_payload);
}

// Byte arrays come back unchanged. Other types give the UTF-8 of their text form, so the integer
// 42 becomes the two characters "42".
QByteArray Value::toBytes() const {
    if (const auto* bytes = std::get_if<QByteArray>(&m_payload))
        return *bytes;
    return toString().toUtf8();
}

// A timestamp gives its date part as it stands. Text is not trimmed here, unlike in the numeric
// conversions, and gives a null date when it is not in ISO form.
QDate Value::toDate() const {
    if (const auto* date = std::get_if<QDate>(&m_payload))
        return *date;
    if (const auto* dateTime = std::get_if<QDateTime>(&m_payload))
        return dateTime->date();
    if (const auto* text = std::get_if<QString>(&m_payload))
        return QDate::fromString(*text, Qt::ISODate);
    return {};
}

// A plain date has no time and gives a null QTime, whereas toDateTime takes it as midnight.
QTime Value::toTime() const {
    if (const auto* time = std::get_if<QTime>(&m_payload))
        return *time;
    if (const auto* dateTime = std::get_if<QDateTime>(&m_payload))
        return dateTime->time();
    if (const auto* text = std::get_if<QString>(&m_payload))
        return QTime::fromString(*text, Qt::ISODateWithMs);
    return {};
}

// Results built from a date or a text are marked as UTC, a date as midnight. For text the clock
// reading is kept and only its zone is replaced, so 10:00 stays 10:00; text that does not parse
// stays invalid.
QDateTime Value::toDateTime() const {
    if (const auto* dateTime = std::get_if<QDateTime>(&m_payload))
        return *dateTime;
    if (const auto* date = std::get_if<QDate>(&m_payload))
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    if (const auto* text = std::get_if<QString>(&m_payload)) {
        QDateTime stamp = QDateTime::fromString(*text, Qt::ISODateWithMs);
        stamp.setTimeSpec(Qt::UTC); // wall-clock value: no daylight-saving shifts
        return stamp;
    }
    return {};
}

} // namespace wire
