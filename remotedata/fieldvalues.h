#pragma once

#include "wire/value.h"

namespace remotedata {

// Text cut to `width` characters (code points, as the database counts them);
// a width of 0 or less leaves it whole.
QString cutToWidth(const QString& text, int width);

// A value as a field of `field`'s type holds it: converted to the field's
// storage type, text cut to the field's width, decimals at the field's scale.
// Null stays null.
wire::Value valueForField(const wire::FieldDef& field, const wire::Value& value);

// Whole-value comparison as locate does it: both null, or equal once both are
// in the field's type; text may be compared ignoring letter case.
bool sameFieldValue(const wire::FieldDef& field, const wire::Value& stored,
                    const wire::Value& wanted, bool ignoreCase);

bool isTextField(wire::FieldType type);

} // namespace remotedata
