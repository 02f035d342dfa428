#pragma once

#include <QString>
#include <QVariant>

namespace reportengine {

// Display formats in the report tool's mask notation, printed with
// Brazilian separators (decimal comma, thousands dot, dd/mm/yyyy dates).
//
// Numbers: up to three sections "positive;negative;zero"; "0" a digit always
// shown, "#" a digit shown when significant, "." the decimal point, "," in
// the integer part turns on thousands grouping, text in quotes and other
// characters are copied (e.g. "R$ #,0.00").
QString formatNumber(double value, const QString& mask);

// Dates and times: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn (or mm
// right after an hour), s ss, "/" and ":" separators, quoted text copied.
QString formatDateTime(const QDateTime& value, const QString& mask);

// A field value as printed: the mask when there is one, else the plain
// form of its type (numbers with a decimal comma, dates as dd/mm/yyyy).
QString formatValue(const QVariant& value, const QString& mask);

} // namespace reportengine
