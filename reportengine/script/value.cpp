#include "reportengine/script/value.h"

#include "reportengine/layout/displayformat.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace reportengine::script {

namespace {

// Dates are day counts from here, with the time as the fraction: 1.5 is noon on 31 December 1899.
const QDate dayZero(1899, 12, 30);
// Currency is held as a whole number of ten-thousandths, so 12.34 is stored as 123400.
constexpr double currencyScale = 10000.0;
// Just below 2^63 (about 9.223e18), so any double under it can be cast to qint64.
constexpr double largestInteger = 9.2e18;

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("Empty");
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Boolean:
        return QStringLiteral("Boolean");
    case Kind::Integer:
        return QStringLiteral("Integer");
    case Kind::Double:
        return QStringLiteral("Double");
    case Kind::Currency:
        return QStringLiteral("Currency");
    case Kind::String:
        return QStringLiteral("String");
    case Kind::DateTime:
        return QStringLiteral("TDateTime");
    }
    return {};
}

// Quotes at most 40 characters of a text and names the kind of any other value. It does not
// return, which is why the conversions can end with a call to it.
[[noreturn]] void cannotConvert(const Value& value, const char* target) {
    throw ScriptFault(QStringLiteral("Não é possível converter %1 em %2")
                          .arg(value.kind() == Kind::String
                                   ? u'\'' + value.stringRef().left(40) + u'\''
                                   : kindName(value.kind()),
                               QLatin1StringView(target)));
}

// Reads a number typed the pt-BR way ("1.234,5", "12,5") or with a point
// when there is no comma ("12.5").
bool parseNumber(QString text, double& out) {
    text = text.trimmed();
    // Points count as thousands separators only when a comma is present: "1.234,5" is 1234.5, but
    // "1.234" is 1.234.
    if (text.contains(u','))
        text = text.remove(u'.').replace(u',', u'.');
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && std::isfinite(out);
}

double checkedFloat(double value) {
    if (!std::isfinite(value))
        throw ScriptFault(QStringLiteral("Estouro em operação de ponto flutuante"));
    return value;
}

// The cast drops the fraction, so callers round first. The range must be tested before it, as
// casting a double that does not fit is undefined.
qint64 checkedInteger(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= largestInteger)
        throw ScriptFault(QStringLiteral("Estouro de inteiro"));
    return qint64(value);
}

enum class Arith { Integer, Currency, Double, DateTime, String };

Arith arithKind(const Value& l, const Value& r) {
    auto rank = [](Kind k) {
        switch (k) {
        case Kind::Empty:
        case Kind::Boolean:
        case Kind::Integer:
            return 0;
        case Kind::Currency:
            return 1;
        case Kind::DateTime:
            return 2;
        case Kind::Double:
        case Kind::String:
        default:
            return 3;
        }
    };
    const int top = std::max(rank(l.kind()), rank(r.kind()));
    return top == 0   ? Arith::Integer
           : top == 1 ? Arith::Currency
           : top == 2 ? Arith::DateTime
                      : Arith::Double;
}

// A result too large for 64 bits turns into a Double instead of wrapping: 9223372036854775807 + 1
// gives about 9.22e18.
Value integerArith(BinaryOp op, qint64 a, qint64 b) {
    qint64 out = 0;
    switch (op) {
    case BinaryOp::Add:
        if (__builtin_add_overflow(a, b, &out))
            return Value::real(double(a) + double(b));
        return Value::integer(out);
    case BinaryOp::Sub:
        if (__builtin_sub_overflow(a, b, &out))
            return Value::real(double(a) - double(b));
        return Value::integer(out);
    case BinaryOp::Mul:
        if (__builtin_mul_overflow(a, b, &out))
            return Value::real(double(a) * double(b));
        return Value::integer(out);
    default:
        return {};
    }
}

Value addSubMul(BinaryOp op, const Value& l, const Value& r) {
    if (op == BinaryOp::Add && (l.isString() || r.isString()) && (l.isString() || l.isEmpty()) &&
        (r.isString() || r.isEmpty())) {
        // Tested before joining, so an overlong text is never built.
        checkTextLength(l.stringRef().size() + r.stringRef().size());
        return Value::string(l.stringRef() + r.stringRef());
    }
    switch (arithKind(l, r)) {
    case Arith::Integer:
        return integerArith(op, l.toInteger(), r.toInteger());
    case Arith::Currency: {
        // Worked out in floating point and rounded to four decimals by Value::currency: 1.25 *
        // 0.3333 = 0.416625 is kept as 0.4166.
        const double a = l.toDouble(), b = r.toDouble();
        return Value::currency(checkedFloat(op == BinaryOp::Add   ? a + b
                                            : op == BinaryOp::Sub ? a - b
                                                                  : a * b));
    }
    case Arith::DateTime: {
        const double a = l.toDouble(), b = r.toDouble();
        const double out = op == BinaryOp::Add ? a + b : op == BinaryOp::Sub ? a - b : a * b;
        // A date minus a date is a number of days.
        if (op == BinaryOp::Sub && l.kind() == Kind::DateTime && r.kind() == Kind::DateTime)
            return Value::real(out);
        // Adding days to a date keeps it a date: 45000.5 + 1 is the same time on the next day. A
        // product is a plain number.
        return op == BinaryOp::Mul ? Value::real(checkedFloat(out))
                                   : Value::dateTime(checkedFloat(out));
    }
    default: {
        const double a = l.toDouble(), b = r.toDouble();
        return Value::real(checkedFloat(op == BinaryOp::Add   ? a + b
                                        : op == BinaryOp::Sub ? a - b
                                                              : a * b));
    }
    }
}

// Both sides are rounded to integers first, so 7.6 div 2 is 8 div 2 = 4. Division cuts towards
// zero: -7 div 2 is -3 and -7 mod 2 is -1.
Value integerDivision(BinaryOp op, const Value& l, const Value& r) {
    const qint64 a = l.toInteger(), b = r.toInteger();
    if (b == 0)
        throw ScriptFault(QStringLiteral("Divisão por zero"));
    // The one quotient that does not fit in 64 bits; C++ leaves both / and % undefined for it.
    if (a == std::numeric_limits<qint64>::min() && b == -1)
        throw ScriptFault(QStringLiteral("Estouro de inteiro"));
    return Value::integer(op == BinaryOp::IntDiv ? a / b : a % b);
}

Value logical(BinaryOp op, const Value& l, const Value& r) {
    // Integers combine bit by bit, as the platform's and/or/xor do.
    if ((l.kind() == Kind::Integer || r.kind() == Kind::Integer) && l.kind() != Kind::Boolean &&
        r.kind() != Kind::Boolean) {
        // 6 and 3 gives 2 here. With a Boolean on either side the truth values are combined
        // instead, so True and 2 gives True.
        const qint64 a = l.toInteger(), b = r.toInteger();
        return Value::integer(op == BinaryOp::And  ? (a & b)
                              : op == BinaryOp::Or ? (a | b)
                                                   : (a ^ b));
    }
    const bool a = l.toBool(), b = r.toBool();
    return Value::boolean(op == BinaryOp::And  ? (a && b)
                          : op == BinaryOp::Or ? (a || b)
                                               : (a != b));
}

// -1, 0, 1; both sides known not to be Null.
int compare(const Value& l, const Value& r) {
    // Compares character codes, so case matters and 'B' comes before 'a'.
    if (l.isString() && r.isString())
        return l.stringRef().compare(r.stringRef()) < 0 ? -1
               : l.stringRef() == r.stringRef()         ? 0
                                                        : 1;
    if (l.isString() || r.isString()) {
        // A text beside a number compares as a number when it reads as one.
        double number = 0;
        const Value& text = l.isString() ? l : r;
        const Value& other = l.isString() ? r : l;
        if (other.isNumeric() && parseNumber(text.stringRef(), number)) {
            // Puts the operands back in their original order, since `text` may have come from
            // either side. '10' against 9 is greater here, though as text it would be smaller.
            const double a = l.isString() ? number : other.toDouble();
            const double b = l.isString() ? other.toDouble() : number;
            return a < b ? -1 : a > b ? 1 : 0;
        }
        // Reached when the text is no number or the other side is not numeric: 'True' equals the
        // Boolean True, and '01/02/2024' equals that date without a time.
        const QString a = l.toText(), b = r.toText();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // Integers stay out of floating point, which cannot tell 9007199254740993 from
    // 9007199254740992.
    if (l.kind() == Kind::Integer && r.kind() == Kind::Integer)
        return l.toInteger() < r.toInteger() ? -1 : l.toInteger() > r.toInteger() ? 1 : 0;
    // Empty counts as 0 and a True as -1, so True = -1 holds.
    const double a = l.toDouble(), b = r.toDouble();
    return a < b ? -1 : a > b ? 1 : 0;
}

// Gives a Boolean even for Null. Null equals only Null and sorts before every other value.
Value comparison(BinaryOp op, const Value& l, const Value& r) {
    int order = 0;
    if (l.isNull() || r.isNull()) {
        // Null = 5 is False and Null <> 5 is True; with Null on both sides the answers swap.
        if (op == BinaryOp::Eq || op == BinaryOp::Ne)
            return Value::boolean((l.isNull() && r.isNull()) == (op == BinaryOp::Eq));
        order = l.isNull() && r.isNull() ? 0 : l.isNull() ? -1 : 1;
    } else {
        order = compare(l, r);
    }
    switch (op) {
    case BinaryOp::Eq:
        return Value::boolean(order == 0);
    case BinaryOp::Ne:
        return Value::boolean(order != 0);
    case BinaryOp::Lt:
        return Value::boolean(order < 0);
    case BinaryOp::Le:
        return Value::boolean(order <= 0);
    case BinaryOp::Gt:
        return Value::boolean(order > 0);
    default:
        return Value::boolean(order >= 0);
    }
}

} // namespace

Value Value::null() {
    Value v;
    v.m_kind = Kind::Null;
    return v;
}

Value Value::boolean(bool b) {
    Value v;
    v.m_kind = Kind::Boolean;
    v.m_bool = b;
    return v;
}

Value Value::integer(qint64 i) {
    Value v;
    v.m_kind = Kind::Integer;
    v.m_int = i;
    return v;
}

Value Value::real(double d) {
    Value v;
    v.m_kind = Kind::Double;
    v.m_double = d;
    return v;
}

Value Value::currency(double d) {
    Value v;
    v.m_kind = Kind::Currency;
    // Rounds halves away from zero: 12.345678 becomes 123457, that is 12.3457. Amounts from about
    // 9.2e14 upwards fault as an integer overflow.
    v.m_int = checkedInteger(std::round(d * currencyScale));
    return v;
}

Value Value::string(QString s) {
    Value v;
    v.m_kind = Kind::String;
    v.m_string = std::move(s);
    return v;
}

// Takes any day count; the range is checked only when dateTimeFromDays turns it into a calendar
// date.
Value Value::dateTime(double days) {
    Value v;
    v.m_kind = Kind::DateTime;
    v.m_double = days;
    return v;
}

bool Value::isNumeric() const {
    return m_kind == Kind::Integer || m_kind == Kind::Double || m_kind == Kind::Currency ||
           m_kind == Kind::DateTime;
}

bool Value::toBool() const {
    switch (m_kind) {
    case Kind::Boolean:
        return m_bool;
    case Kind::Empty:
        return false;
    case Kind::Integer:
    case Kind::Currency:
        return m_int != 0;
    case Kind::Double:
    case Kind::DateTime:
        return m_double != 0;
    case Kind::String:
        // Only these two words count, in any letter case; other text, '1' included, faults, and so
        // does Null.
        if (m_string.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (m_string.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        break;
    case Kind::Null:
        break;
    }
    cannotConvert(*this, "Boolean");
}

qint64 Value::toInteger() const {
    switch (m_kind) {
    case Kind::Empty:
        return 0;
    case Kind::Boolean:
        // -1 has every bit set, so a True taken as an integer leaves the other side of a bitwise
        // "and" unchanged.
        return m_bool ? -1 : 0;
    case Kind::Integer:
        return m_int;
    case Kind::Currency:
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return checkedInteger(std::nearbyint(double(m_int) / currencyScale));
    case Kind::Double:
    case Kind::DateTime:
        return checkedInteger(std::nearbyint(m_double));
    case Kind::String: {
        bool ok = false;
        const qint64 out = m_string.trimmed().toLongLong(&ok);
        if (ok)
            return out;
        break;
    }
    case Kind::Null:
        break;
    }
    cannotConvert(*this, "Integer");
}

double Value::toDouble() const {
    switch (m_kind) {
    case Kind::Empty:
        return 0;
    case Kind::Boolean:
        return m_bool ? -1 : 0;
    case Kind::Integer:
        return double(m_int);
    case Kind::Currency:
        return double(m_int) / currencyScale;
    case Kind::Double:
    case Kind::DateTime:
        return m_double;
    case Kind::String: {
        double out = 0;
        if (parseNumber(m_string, out))
            return out;
        break;
    }
    case Kind::Null:
        break;
    }
    cannotConvert(*this, "Double");
}

// Unlike the numeric conversions this one accepts Null, which becomes empty text.
QString Value::toText() const {
    switch (m_kind) {
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer:
        return QString::number(m_int);
    case Kind::Currency:
    case Kind::Double:
        return numberText(toDouble());
    case Kind::String:
        return m_string;
    case Kind::DateTime:
        // The time appears only when the day has a fraction: 45000 gives "15/03/2023" and 45000.5
        // gives "15/03/2023 12:00:00".
        return dateText(m_double, m_double != std::floor(m_double));
    }
    return {};
}

// Not fully reversible: through fromVariant, Empty comes back as Null and Currency as Double.
QVariant Value::toVariant() const {
    switch (m_kind) {
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return m_bool;
    case Kind::Integer:
        return m_int;
    case Kind::Currency:
    case Kind::Double:
        return toDouble();
    case Kind::String:
        return m_string;
    case Kind::DateTime:
        return dateTimeFromDays(m_double);
    }
    return {};
}

Value Value::fromVariant(const QVariant& variant) {
    if (!variant.isValid() || variant.isNull())
        return null();
    switch (variant.metaType().id()) {
    case QMetaType::Bool:
        return boolean(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return integer(variant.toLongLong());
    // Unsigned 64-bit numbers may exceed qint64, so they become Double and can lose their last
    // digits.
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return real(variant.toDouble());
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return dateTime(dayCount(variant));
    case QMetaType::QStringList:
        return string(variant.toStringList().join(QStringLiteral("\r\n")));
    case QMetaType::QByteArray:
        // Each byte becomes one character, so no byte sequence can fail to decode.
        return string(QString::fromLatin1(variant.toByteArray()));
    default:
        return string(variant.toString());
    }
}

Value applyBinary(BinaryOp op, const Value& l, const Value& r) {
    // Relies on the comparison operators being declared last in BinaryOp, from Eq on. It must come
    // before the Null test, or Null = Null would give Null instead of True.
    if (op >= BinaryOp::Eq)
        return comparison(op, l, r);
    // Null spreads through everything else: 5 + Null, 'a' + Null and False and Null are all Null.
    if (l.isNull() || r.isNull())
        return Value::null();
    switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
        return addSubMul(op, l, r);
    case BinaryOp::Div: {
        const double divisor = r.toDouble();
        if (divisor == 0)
            throw ScriptFault(QStringLiteral("Divisão por zero"));
        const double out = checkedFloat(l.toDouble() / divisor);
        // Dividing two integers gives a Double, 7 / 2 = 3.5. An amount divided by an integer stays
        // Currency, so 10 / 3 is kept as 3.3333.
        return arithKind(l, r) == Arith::Currency ? Value::currency(out) : Value::real(out);
    }
    case BinaryOp::IntDiv:
    case BinaryOp::Mod:
        return integerDivision(op, l, r);
    default:
        return logical(op, l, r);
    }
}

Value negate(const Value& value) {
    switch (value.kind()) {
    case Kind::Null:
        return value;
    case Kind::Integer:
        // The smallest integer has no positive counterpart in 64 bits, so its negation becomes a
        // Double.
        if (value.toInteger() == std::numeric_limits<qint64>::min())
            return Value::real(-double(value.toInteger()));
        return Value::integer(-value.toInteger());
    case Kind::Currency:
        return Value::currency(-value.toDouble());
    case Kind::DateTime:
        return Value::dateTime(-value.toDouble());
    case Kind::Empty:
        return Value::integer(0);
    default:
        // Booleans and numeric texts also end here: -True is 1 and -'12,5' is -12.5.
        return Value::real(-value.toDouble());
    }
}

Value logicalNot(const Value& value) {
    if (value.isNull())
        return value;
    // Only an Integer is inverted bit by bit, so not 5 is -6; other kinds go through toBool, so
    // not 2.5 is False.
    if (value.kind() == Kind::Integer)
        return Value::integer(~value.toInteger());
    return Value::boolean(!value.toBool());
}

// Follows the = operator, so two Nulls are the same and the text '1' matches the number 1.
bool sameValue(const Value& left, const Value& right) {
    return comparison(BinaryOp::Eq, left, right).toBool();
}

// A text of exactly the maximum length still passes.
void checkTextLength(qsizetype length) {
    if (length > maxTextLength)
        throw ScriptFault(QStringLiteral("Texto com mais de %1 caracteres").arg(maxTextLength));
}

QString numberText(double value) {
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 shows as "0,3". Very large values
    // use an exponent, such as "1e+20".
    QString plain = QString::number(value, 'g', 15);
    return plain.replace(u'.', u',');
}

QDateTime dateTimeFromDays(double days) {
    // The range is tested before the casts below, which need a finite number of modest size.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        throw ScriptFault(QStringLiteral("Data fora do intervalo"));
    const double whole = std::trunc(days);
    // The fraction counts forward within the day even for negative counts: -1.25 is 29 December
    // 1899 at 06:00.
    const double fraction = std::fabs(days - whole);
    // A fraction just under 1 can round to 86400000, which is not a valid time, so it is held at
    // the last millisecond of the same day.
    const int msecs = std::min(86399999, int(std::lround(fraction * 86400000.0)));
    return QDateTime(dayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(msecs));
}

QString dateText(double days, bool withTime) {
    const QDateTime moment = dateTimeFromDays(days);
    const QString date = moment.date().toString(QStringLiteral("dd/MM/yyyy"));
    return withTime ? date + u' ' + moment.time().toString(QStringLiteral("hh:mm:ss")) : date;
}

} // namespace reportengine::script
