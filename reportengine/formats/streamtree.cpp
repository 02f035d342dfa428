/*
 * Builds typed stream values from ordinary ones, converts them back, and looks up properties by
 * name. The from functions choose the type code and fill the one field that goes with it, while
 * toText, toFloat and toBool pick the decoding by that code and throw Error when the type does not
 * suit. Integers and Currency live in the integer field; strings and the other floats live in
 * bytes, in stream order.
 */
#include "reportengine/formats/streamtree.h"

#include "reportengine/error.h"
#include "reportengine/formats/extendedfloat.h"
#include "reportengine/formats/textcodecs.h"

#include <algorithm>
#include <limits>
#include <QtEndian>

namespace reportengine {

namespace {

template <typename T> bool fits(std::int64_t value) {
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

QString typeMismatch(ValueType type, const char* wanted) {
    return QStringLiteral("Valor de tipo %1 onde se esperava %2")
        .arg(static_cast<int>(type))
        .arg(QLatin1String(wanted));
}

} // namespace

bool StreamValue::isInteger() const {
    return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32 ||
           type == ValueType::Int64;
}

// Ident also keeps its text in bytes but is not a string here, and toText rejects it.
bool StreamValue::isString() const {
    return type == ValueType::String || type == ValueType::LString || type == ValueType::WString ||
           type == ValueType::Utf8String;
}

bool StreamValue::isFloat() const {
    return type == ValueType::Extended || type == ValueType::Single ||
           type == ValueType::Currency || type == ValueType::Date || type == ValueType::Double;
}

// Picks the narrowest type that holds the value: 127 is Int8, 128 is Int16, 32768 is Int32.
StreamValue StreamValue::fromInteger(std::int64_t value) {
    StreamValue result;
    result.integer = value;
    if (fits<std::int8_t>(value))
        result.type = ValueType::Int8;
    else if (fits<std::int16_t>(value))
        result.type = ValueType::Int16;
    else if (fits<std::int32_t>(value))
        result.type = ValueType::Int32;
    else
        result.type = ValueType::Int64;
    return result;
}

StreamValue StreamValue::fromBool(bool value) {
    StreamValue result;
    result.type = value ? ValueType::True : ValueType::False;
    return result;
}

// ASCII text uses the one-byte forms, which toText decodes as Windows-1252; the two agree below
// 0x80. Other text takes the shorter of UTF-8 and UTF-16, with ties going to UTF-16. "ação" needs
// 6 bytes against 8 and becomes Utf8String, while "日本" needs 6 against 4 and becomes WString.
StreamValue StreamValue::fromString(const QString& text) {
    StreamValue result;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        const QByteArray latin = text.toLatin1();
        // Plain ASCII: short strings keep the one-byte length form.
        result.type = latin.size() <= 255 ? ValueType::String : ValueType::LString;
        result.bytes = latin;
        return result;
    }
    const QByteArray utf8 = text.toUtf8();
    // Text with an unpaired surrogate has to stay UTF-16, because toUtf8 would replace the
    // surrogate.
    if (text.isValidUtf16() && utf8.size() < text.size() * 2) {
        result.type = ValueType::Utf8String;
        result.bytes = utf8;
    } else {
        result.type = ValueType::WString;
        result.bytes = encodeUtf16Le(text);
    }
    return result;
}

StreamValue StreamValue::fromIdent(const QByteArray& name) {
    StreamValue result;
    result.type = ValueType::Ident;
    result.bytes = name;
    return result;
}

StreamValue StreamValue::fromBinary(const QByteArray& data) {
    StreamValue result;
    result.type = ValueType::Binary;
    result.bytes = data;
    return result;
}

StreamValue StreamValue::fromSet(std::vector<QByteArray> elements) {
    StreamValue result;
    result.type = ValueType::Set;
    result.names = std::move(elements);
    return result;
}

StreamValue StreamValue::fromExtended(long double value) {
    StreamValue result;
    result.type = ValueType::Extended;
    result.bytes = longDoubleToExtended(value);
    return result;
}

QString StreamValue::toText() const {
    switch (type) {
    case ValueType::String:
    case ValueType::LString:
        return decodeWindows1252(bytes);
    case ValueType::WString:
        return decodeUtf16Le(bytes);
    case ValueType::Utf8String:
        return QString::fromUtf8(bytes);
    default:
        throw Error(typeMismatch(type, "texto"));
    }
}

// Accepts integers as well, so callers need not care which way a whole number was stored.
long double StreamValue::toFloat() const {
    if (isInteger())
        return static_cast<long double>(integer);
    switch (type) {
    case ValueType::Extended:
        return extendedToLongDouble(bytes);
    case ValueType::Single:
        return qFromLittleEndian<float>(bytes.constData());
    case ValueType::Double:
    case ValueType::Date:
        return qFromLittleEndian<double>(bytes.constData());
    case ValueType::Currency:
        // Currency counts ten-thousandths: 12345 is 1.2345.
        return static_cast<long double>(integer) / 10000;
    default:
        throw Error(typeMismatch(type, "número"));
    }
}

// Integers are not taken as booleans; even 0 and 1 throw.
bool StreamValue::toBool() const {
    if (type == ValueType::True || type == ValueType::False)
        return type == ValueType::True;
    throw Error(typeMismatch(type, "lógico"));
}

// Ignores ASCII case and returns the first match, or nullptr if there is none. The pointer refers
// into the properties vector, so adding or removing properties can invalidate it.
const StreamProperty* StreamObject::property(const QByteArray& propertyName) const {
    const auto found =
        std::find_if(properties.begin(), properties.end(), [&](const StreamProperty& p) {
            return p.name.compare(propertyName, Qt::CaseInsensitive) == 0;
        });
    return found == properties.end() ? nullptr : &*found;
}

StreamProperty* StreamObject::property(const QByteArray& propertyName) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the const away is allowed because this object is not const.
    return const_cast<StreamProperty*>(std::as_const(*this).property(propertyName));
}

// UTF-8 is tried first, as accented Windows-1252 text is rarely valid UTF-8. The bytes C3 A7 give
// "ç", and so does a lone E7 through the fallback.
QString decodeName(const QByteArray& name) {
    return isValidUtf8(name) ? QString::fromUtf8(name) : decodeWindows1252(name);
}

} // namespace reportengine
