#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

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

// A date mask read in order: quoted text (without its quotes), runs of one
// code letter (d m y h n s, any case; `letter` in lower case) with their
// length, and each other character alone. A run follows an hour's run when
// the last code run before it was of h, which makes "mm" minutes.
struct DateMaskPart {
    enum class Kind { Quoted, Code, Other };
    Kind kind = Kind::Other;
    QString text; // Quoted and Other
    QChar letter; // Code
    int count = 0;
    bool afterHour = false;
};
std::vector<DateMaskPart> dateMaskParts(const QString& mask);

// The date or time a value holds, as printed with `mask` (the plain form of
// its type when the mask is empty): the moment, a time alone on 30/12/1899,
// and the mask it prints with. Nothing for values of other types.
struct PrintedMoment {
    QDateTime moment;
    QString mask;
};
std::optional<PrintedMoment> printedMoment(const QVariant& value, const QString& mask);

// A field value as printed: the mask when there is one, else the plain
// form of its type (numbers with a decimal comma, dates as dd/mm/yyyy).
QString formatValue(const QVariant& value, const QString& mask);

} // namespace reportengine
