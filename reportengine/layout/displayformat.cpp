/*
 * Formats numbers, dates and times as text by a mask, with Brazilian separators and names.
 * formatValue sends a value to the date or the number side by its type. A number mask is split
 * into sections, one is parsed into a NumberPattern, and applyPattern builds the text from that
 * and a magnitude without sign. A date mask is cut into parts by forEachDateMaskPart, and its
 * letter codes go through dateToken. The day count functions turn moments into numbers, counting
 * from the same day zero that is used for a time alone.
 */
#include "reportengine/layout/displayformat.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace reportengine {

namespace {

// Masks use the opposite signs, '.' for the decimals and ',' for grouping: "#,##0.00" prints
// 1234.5 as "1.234,50".
const QChar decimalSeparator = u',';
const QChar thousandsSeparator = u'.';

bool isDigitPlaceholder(QChar c) {
    return c == u'0' || c == u'#';
}

// Splits on ';' outside quotes.
QStringList sections(const QString& mask) {
    // Starts with one empty part, so even an empty mask yields a first section. Quotes stay in the
    // parts because parsePattern needs them later; an unclosed quote runs to the end of the mask
    // and takes any ';' with it.
    QStringList parts{QString()};
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            parts.append(QString());
            continue;
        }
        parts.last() += c;
    }
    return parts;
}

struct NumberPattern {
    QString prefix;
    QString suffix;
    // Counts the '0' placeholders before the point; a '#' there asks for no digit.
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

// Literal text with quotes removed.
QString literal(QStringView text) {
    QString out;
    QChar quote;
    // Inside quotes the other kind of quote is ordinary text and is kept.
    for (QChar c : text) {
        if (!quote.isNull() && c == quote)
            quote = QChar();
        else if (quote.isNull() && (c == u'"' || c == u'\''))
            quote = c;
        else
            out += c;
    }
    return out;
}

// Returns where the number starts, or -1 when the section holds only literal text. Quoted
// characters are passed over, so a '0' in quotes is not a placeholder.
qsizetype firstPlaceholder(const QString& section) {
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (isDigitPlaceholder(c) || c == u'.' || c == u',') {
            return i;
        }
    }
    return -1;
}

NumberPattern parsePattern(const QString& section) {
    NumberPattern pattern;
    const qsizetype start = firstPlaceholder(section);
    if (start < 0) {
        // With no placeholder the section is all prefix, and applyPattern drops a zero that no '0'
        // asks for. A third section of '-' thus prints zero as a bare dash.
        pattern.prefix = literal(section);
        return pattern;
    }
    qsizetype end = start;
    // The number is one unbroken run; placeholders after its end are literal text of the suffix.
    while (end < section.size() && (isDigitPlaceholder(section.at(end)) ||
                                    section.at(end) == u'.' || section.at(end) == u','))
        ++end;
    pattern.prefix = literal(QStringView(section).left(start));
    pattern.suffix = literal(QStringView(section).mid(end));
    bool afterPoint = false;
    for (QChar c : QStringView(section).mid(start, end - start)) {
        if (c == u'.')
            afterPoint = true;
        else if (c == u',' && !afterPoint)
            pattern.grouping = true;
        else if (c == u'0' && !afterPoint)
            ++pattern.minIntegerDigits;
        else if (afterPoint && isDigitPlaceholder(c)) {
            ++pattern.maxDecimals;
            // A '0' makes the decimals up to its own place compulsory: "0.0#" needs one and allows
            // two, while "0.#0" needs both.
            if (c == u'0')
                pattern.minDecimals = pattern.maxDecimals;
        }
    }
    return pattern;
}

QString groupThousands(const QString& digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes where the digits left are a multiple of three, so "1234567" becomes
        // "1.234.567" with none in front.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += thousandsSeparator;
        out += digits.at(i);
    }
    return out;
}

// The magnitude must not be negative, since a minus sign would be padded and grouped as if it were
// a digit.
QString applyPattern(double magnitude, const NumberPattern& pattern) {
    QString fixed = QString::number(magnitude, 'f', pattern.maxDecimals);
    QString integerPart = fixed.section(u'.', 0, 0);
    QString decimals = fixed.section(u'.', 1, 1);
    // Rounding to the most decimals comes first, then zeros not asked for are cut: 2.5 under
    // "0.0#" goes from "2.50" to "2.5".
    while (decimals.size() > pattern.minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    // Under "#.00" the value 0.5 prints as ",50".
    if (integerPart == u"0" && pattern.minIntegerDigits == 0)
        integerPart.clear();
    while (integerPart.size() < pattern.minIntegerDigits)
        integerPart.prepend(u'0');
    // Grouping follows the padding so that added zeros are grouped too: 5 under "0,000" gives
    // "0.005".
    if (pattern.grouping)
        integerPart = groupThousands(integerPart);
    QString number = integerPart;
    if (!decimals.isEmpty())
        number += decimalSeparator + decimals;
    return pattern.prefix + number + pattern.suffix;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

// One run of a letter ("dd", "mmmm") turned into its part of the date.
QString dateToken(QChar letter, int count, const QDateTime& value, bool minutesContext) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QDate date = value.date();
    const QTime time = value.time();
    switch (letter.toLower().unicode()) {
    case u'd':
        if (count == 1)
            return QString::number(date.day());
        if (count == 2)
            return twoDigits(date.day());
        if (count == 3)
            return brazil.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        if (count == 4)
            return brazil.dayName(date.dayOfWeek(), QLocale::LongFormat);
        return brazil.toString(date, QStringLiteral("dd/MM/yyyy"));
    case u'm':
        // After an hour code, "m" and "mm" mean minutes, as in "hh:mm"; three or more letters
        // still name the month.
        if (minutesContext && count <= 2)
            return count == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
        if (count == 1)
            return QString::number(date.month());
        if (count == 2)
            return twoDigits(date.month());
        return brazil.monthName(date.month(),
                                count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
    case u'y':
        return count <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year());
    case u'h':
        return count == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
    case u'n':
        return count == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
    case u's':
        return count == 1 ? QString::number(time.second()) : twoDigits(time.second());
    default:
        // A letter with no meaning here is printed as often as it stood, in its own case.
        return QString(count, letter);
    }
}

// Day 0 of day counts, and the day a time alone falls on.
const QDate dayZero(1899, 12, 30);

QDateTime momentOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QTime:
        // Placed on day zero, a time counts no whole days: 06:00 gives a day count of 0.25.
        return QDateTime(dayZero, value.toTime());
    default:
        return value.toDateTime();
    }
}

} // namespace

QString formatDateTime(const QDateTime& value, const QString& mask) {
    QString out;
    forEachDateMaskPart(mask, [&](const DateMaskPart& part) {
        if (part.kind == DateMaskPart::Kind::Code)
            out += dateToken(part.letter, part.count, value, part.afterHour);
        else
            out += part.text;
    });
    return out;
}

MomentKind momentKind(const QVariant& value) {
    if (value.isNull())
        return MomentKind::None;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return MomentKind::Date;
    case QMetaType::QDateTime:
        return MomentKind::DateTime;
    case QMetaType::QTime:
        return MomentKind::Time;
    default:
        return MomentKind::None;
    }
}

QString plainMask(MomentKind kind) {
    switch (kind) {
    case MomentKind::Date:
        return QStringLiteral("dd/mm/yyyy");
    case MomentKind::DateTime:
        // The "mm" stands before the hour and so prints the month; the minutes use "nn", which
        // does not depend on its place.
        return QStringLiteral("dd/mm/yyyy hh:nn:ss");
    case MomentKind::Time:
        return QStringLiteral("hh:nn:ss");
    default:
        return {};
    }
}

double daysFromDateTime(const QDateTime& dateTime) {
    constexpr double millisecondsPerDay = 24 * 60 * 60 * 1000;
    const double days = double(dayZero.daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / millisecondsPerDay;
    // Before day zero the fraction is taken away from the whole days, so 06:00 on the day before
    // gives -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

double dayCount(const QVariant& value) {
    // Not through its first moment: where midnight is skipped for summer
    // time, the day would start at one in the morning.
    if (value.metaType().id() == QMetaType::QDate)
        return double(dayZero.daysTo(value.toDate()));
    return daysFromDateTime(momentOf(value));
}

QString formatValue(const QVariant& value, const QString& mask) {
    if (!value.isValid() || value.isNull())
        return {};
    if (const MomentKind kind = momentKind(value); kind != MomentKind::None)
        return formatDateTime(momentOf(value), mask.isEmpty() ? plainMask(kind) : mask);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Without a mask, whole numbers skip the conversion to double and keep all their digits,
        // which very large ones would lose.
        if (mask.isEmpty())
            return value.toString();
        return formatNumber(value.toDouble(), mask);
    case QMetaType::Double:
    case QMetaType::Float:
        return formatNumber(value.toDouble(), mask);
    default:
        return value.toString();
    }
}

QString formatNumber(double value, const QString& mask) {
    if (mask.isEmpty()) {
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0,3".
        QString plain = QString::number(value, 'g', 15);
        return plain.replace(u'.', decimalSeparator);
    }
    const QStringList parts = sections(mask);
    const NumberPattern positive = parsePattern(parts.at(0));
    // Rounded by the first section's decimals before sign and zero are judged, so -0.004 under
    // "0.00" prints "0,00" without a minus.
    const double rounded = std::round(std::fabs(value) * std::pow(10.0, positive.maxDecimals)) /
                           std::pow(10.0, positive.maxDecimals);
    if (rounded == 0 && parts.size() >= 3 && !parts.at(2).isEmpty())
        return applyPattern(0, parsePattern(parts.at(2)));
    if (value < 0 && rounded != 0) {
        // The negative section brings its own marks and gets no minus: -5 under "0.00;(0.00)"
        // prints "(5,00)". If it is absent or empty, the minus goes before the first section's
        // prefix.
        if (parts.size() >= 2 && !parts.at(1).isEmpty())
            return applyPattern(std::fabs(value), parsePattern(parts.at(1)));
        return u'-' + applyPattern(std::fabs(value), positive);
    }
    return applyPattern(std::fabs(value), positive);
}

} // namespace reportengine
