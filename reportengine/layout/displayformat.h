#pragma once

#include <QDateTime>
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

// A date mask read in order: quoted text (without its quotes), runs of one
// code letter (d m y h n s, any case; `letter` in lower case) with their
// length, and each other character alone. A run follows an hour's run when
// the last code run before it was of h, which makes "mm" minutes.
// Each part is handed to `visit` as it is read: a date is printed for every
// row, and a list of parts would cost allocations each time.
struct DateMaskPart {
    enum class Kind { Quoted, Code, Other };
    Kind kind = Kind::Other;
    QStringView text; // Quoted and Other
    QChar letter;     // Code
    int count = 0;
    bool afterHour = false;
};
template <typename Visit> void forEachDateMaskPart(QStringView mask, Visit visit) {
    bool afterHour = false;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype close = mask.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? mask.size() : close;
            visit(DateMaskPart{
                DateMaskPart::Kind::Quoted, mask.sliced(i + 1, end - i - 1), {}, 0, false});
            i = end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        if (!QStringView(u"dmyhns").contains(letter)) {
            visit(DateMaskPart{DateMaskPart::Kind::Other, mask.sliced(i, 1), {}, 0, false});
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < mask.size() && mask.at(end).toLower() == letter)
            ++end;
        visit(DateMaskPart{DateMaskPart::Kind::Code, {}, letter, int(end - i), afterHour});
        afterHour = letter == u'h';
        i = end;
    }
}

// A moment as a day count, the engine's number for dates (as its
// calculation code and spreadsheets count them): the days since 30/12/1899,
// the time of day as the fraction, which counts away from that day for the
// days before it.
double daysFromDateTime(const QDateTime& dateTime);

// The kind of date or time a value holds (None for any other value), the
// mask it prints with when its component has none, and its day count (a
// date alone has no fraction, a time alone falls on 30/12/1899).
enum class MomentKind { None, Date, DateTime, Time };
MomentKind momentKind(const QVariant& value);
QString plainMask(MomentKind kind);
double dayCount(const QVariant& value);

// A field value as printed: the mask when there is one, else the plain
// form of its type (numbers with a decimal comma, dates as dd/mm/yyyy).
QString formatValue(const QVariant& value, const QString& mask);

} // namespace reportengine
