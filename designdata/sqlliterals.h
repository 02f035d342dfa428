#pragma once

#include "wire/value.h"

#include <QString>

namespace designdata {

// Text as an SQL string literal: enclosed in single quotes, each inner
// single quote doubled, so the text can never end the literal early.
QString sqlStringLiteral(const QString& text);

// The text form of a key read from the database, for the one command that
// is built by joining text: the decimal digits of an integer, nothing for
// null. Anything else is refused, so no text value can become SQL.
QString sqlIntegerText(const wire::Value& value, const QString& what);

} // namespace designdata
