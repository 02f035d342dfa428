#pragma once

#include <QString>
#include <QVariant>

namespace reportengine::script {

// The value kinds of the calculation language. Variants hold any of them;
// typed variables convert what is assigned to their own kind.
enum class Kind { Empty, Null, Boolean, Integer, Double, Currency, String, DateTime };

// A value of the calculation language, with the Variant rules of the
// platform the layouts come from: Null spreads through arithmetic and
// concatenation, equality treats Null as equal only to Null, ordering puts
// Null below everything, and Empty (a Variant never assigned) acts as 0 or
// ''. Currency keeps four decimals exactly; dates are days since
// 30/12/1899 with the time as the fraction.
class Value {
public:
    Value() = default;
    static Value null();
    static Value boolean(bool b);
    static Value integer(qint64 i);
    static Value real(double d);
    static Value currency(double d);
    static Value string(QString s);
    static Value dateTime(double days);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    bool isNumeric() const;
    bool isString() const { return m_kind == Kind::String; }

    // Conversions; each throws ScriptFault when the value cannot be read as
    // that kind (a Null as a number, 'abc' as an integer).
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const;
    // As printed: pt-BR decimal comma and dd/mm/yyyy dates; Null and Empty
    // give ''.
    QString toText() const;
    const QString& stringRef() const { return m_string; }

    QVariant toVariant() const;
    static Value fromVariant(const QVariant& variant);

private:
    Kind m_kind = Kind::Empty;
    union {
        bool m_bool;
        qint64 m_int = 0; // Currency: ten-thousandths
        double m_double;
    };
    QString m_string;
};

// A run-time failure inside the language (a conversion, a division by
// zero); the interpreter adds where it happened.
class ScriptFault {
public:
    explicit ScriptFault(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class BinaryOp { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Eq, Ne, Lt, Le, Gt, Ge };

Value applyBinary(BinaryOp op, const Value& left, const Value& right);
Value negate(const Value& value);
Value logicalNot(const Value& value);
// Equality as `case` and `=` use it, without the Null rule's Null result.
bool sameValue(const Value& left, const Value& right);

// The longest text a value may hold; longer results stop the run instead
// of exhausting memory.
constexpr qsizetype maxTextLength = 1 << 20;
void checkTextLength(qsizetype length);

// pt-BR number and date texts.
QString numberText(double value);
QString dateText(double days, bool withTime);
QDateTime dateTimeFromDays(double days);

} // namespace reportengine::script
