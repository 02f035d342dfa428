/*
 * Converts values to the form a field stores and compares them in that form. The field's type
 * picks the conversion: decimals go through the rescaling helpers and String or FixedChar text
 * through the width cut. Comparison converts both sides first, so a difference in representation
 * does not count, except for text, which is compared as it stands, uncut.
 */
#include "fieldvalues.h"

#include <cmath>

namespace remotedata {

namespace {

// An exponent of 0 or less gives 1; 18 is the largest whose power fits in 64 bits.
std::int64_t powerOfTen(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Rounds half away from zero when the scale shrinks, as a decimal column does.
wire::Decimal rescaled(wire::Decimal value, int scale) {
    if (value.scale == scale)
        return value;
    if (value.scale < scale)
        return {value.scaled * powerOfTen(scale - value.scale), scale};
    const std::int64_t divisor = powerOfTen(value.scale - scale);
    std::int64_t quotient = value.scaled / divisor;
    const std::int64_t remainder = value.scaled % divisor;
    // 12345 at scale 3 going to scale 2 has divisor 10, quotient 1234 and remainder 5; 2 * 5
    // reaches 10, so it becomes 1235, or 12.35. The sign is taken from the value because the
    // quotient may be 0.
    if (2 * std::abs(remainder) >= divisor)
        quotient += value.scaled < 0 ? -1 : 1;
    return {quotient, scale};
}

wire::Decimal decimalFor(const wire::FieldDef& field, const wire::Value& value) {
    // A double is scaled and rounded in one step: 2.5 with 2 decimals becomes 250.
    if (const auto* real = std::get_if<double>(&value.payload()))
        return {std::llround(*real * static_cast<double>(powerOfTen(field.decimals))),
                field.decimals};
    return rescaled(value.toDecimal(), field.decimals);
}

} // namespace

bool isTextField(wire::FieldType type) {
    return type == wire::FieldType::String || type == wire::FieldType::FixedChar ||
           type == wire::FieldType::Text;
}

QString cutToWidth(const QString& text, int width) {
    if (width <= 0 || text.size() <= width)
        return text;
    qsizetype units = 0;
    // A surrogate pair counts as one character but takes two units, so the cut never splits it:
    // width 1 keeps both units of a leading pair.
    for (int characters = 0; characters < width && units < text.size(); ++characters) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

wire::Value valueForField(const wire::FieldDef& field, const wire::Value& value) {
    using wire::FieldType;
    using wire::Value;
    if (value.isNull())
        return value;
    switch (field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return Value::fromInt(value.toInt());
    case FieldType::Fixed:
        return Value::fromDecimal(decimalFor(field, value));
    case FieldType::Double:
        return Value::fromDouble(value.toDouble());
    case FieldType::Boolean:
        return Value::fromBool(value.toBool());
    case FieldType::String:
    case FieldType::FixedChar:
        return Value::fromString(cutToWidth(value.toString(), field.width));
    case FieldType::Text:
        return Value::fromString(value.toString());
    case FieldType::Date:
        return Value::fromDate(value.toDate());
    case FieldType::Time:
        return Value::fromTime(value.toTime());
    case FieldType::DateTime:
        return Value::fromDateTime(value.toDateTime());
    case FieldType::Binary:
        return Value::fromBytes(value.toBytes());
    }
    return value;
}

bool sameFieldValue(const wire::FieldDef& field, const wire::Value& stored,
                    const wire::Value& wanted, bool ignoreCase) {
    // Null matches only null, so it differs from empty text.
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() && wanted.isNull();
    if (isTextField(field.type))
        return stored.toString().compare(wanted.toString(),
                                         ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    // With 2 decimals, 1.5 and 1.50 both become 150 at scale 2.
    return valueForField(field, stored) == valueForField(field, wanted);
}

} // namespace remotedata
