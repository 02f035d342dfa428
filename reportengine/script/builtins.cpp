/*
 * Implements the routines a report script can call by name, and the tables that turn lower-case
 * names into routines, component properties and constants. A call starts at findBuiltin, which
 * gives a row number in the builtins table; builtin then gives the row with its argument limits,
 * reference mask and function pointer. The routines read a.values and a.references by position
 * without checking sizes, so the caller has to enforce the limits and the mask first. Input a
 * routine refuses ends in a ScriptFault with a Portuguese message.
 */
#include "reportengine/script/builtins.h"

#include "reportengine/layout/displayformat.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace reportengine::script {

using namespace Qt::StringLiterals;

namespace {

using Args = BuiltinCallArgs;

// Strict reading of a text argument: Null raises a fault here. VarToStr calls toText directly and
// so skips this refusal.
QString text(const Value& value) {
    if (value.isNull())
        throw ScriptFault(QStringLiteral("Não é possível converter Null em String"));
    return value.toText();
}

// For results whose length depends on a format the script supplies; the size goes through
// checkTextLength before the text becomes a value.
Value textResult(QString out) {
    checkTextLength(out.size());
    return Value::string(std::move(out));
}

double number(const Value& value) {
    return value.toDouble();
}

// Keeps the calendar day of a day count and drops its time of day.
QDate dateOf(const Value& value) {
    return dateTimeFromDays(value.toDouble()).date();
}

// QDate turns a day such as 30 February into an invalid date instead of failing, so the refusal
// has to happen here.
Value dateValue(const QDate& date) {
    if (!date.isValid())
        throw ScriptFault(QStringLiteral("Data inválida"));
    return Value::dateTime(dayCount(QVariant(date)));
}

// Delphi's Trim family removes blanks and control characters.
bool isTrimmed(QChar c) {
    // Covers the space (0x20), tab, carriage return and line feed; a no-break space (0xA0) is
    // above the limit and stays.
    return c.unicode() <= 0x20;
}

Value formatFloat(Args& a) {
    // Scripts pass the format first and the number second, the reverse of formatNumber's order.
    return textResult(formatNumber(number(a.values[1]), text(a.values[0])));
}

Value formatDateTimeText(Args& a) {
    return textResult(formatDateTime(dateTimeFromDays(number(a.values[1])), text(a.values[0])));
}

Value intToStr(Args& a) {
    return Value::string(QString::number(a.values[0].toInteger()));
}

// Serves both StrToInt and StrToIntDef: a second argument is the default to return when the text
// is no integer. With ' 42 ' the result is 42; '4x' with default 7 gives 7, and without a default
// it is a fault. Null is a fault even with a default, because text() runs first.
Value strToInt(Args& a) {
    bool ok = false;
    const QString source = text(a.values[0]);
    const qint64 out = source.trimmed().toLongLong(&ok);
    if (!ok) {
        if (a.values.size() > 1)
            return Value::integer(a.values[1].toInteger());
        throw ScriptFault(QStringLiteral("'%1' não é um inteiro válido").arg(source.left(40)));
    }
    return Value::integer(out);
}

Value floatToStr(Args& a) {
    return Value::string(numberText(number(a.values[0])));
}

Value strToFloat(Args& a) {
    const Value source = Value::string(text(a.values[0]));
    try {
        return Value::real(source.toDouble());
    } catch (const ScriptFault&) {
        throw ScriptFault(
            QStringLiteral("'%1' não é um número válido").arg(source.stringRef().left(40)));
    }
}

Value dateToStr(Args& a) {
    return Value::string(dateText(std::floor(number(a.values[0])), false));
}

Value dateTimeToStr(Args& a) {
    const double days = number(a.values[0]);
    // The flag is true when the count has a fraction: 45000.5 passes true and 45000 passes false.
    return Value::string(dateText(days, days != std::floor(days)));
}

Value timeToStr(Args& a) {
    return Value::string(dateTimeFromDays(number(a.values[0])).time().toString(u"hh:mm:ss"_s));
}

Value copy(Args& a) {
    const QString source = text(a.values[0]);
    // Positions count from 1, and a start below 1 is raised to 1 without shortening the count.
    // Copy('report', 3, 2) takes mid(2, 2), 'po'; Copy('abcd', -1, 2) gives 'ab'. Without a count
    // the rest of the text is taken, since mid stops at the end.
    const qint64 index = std::max<qint64>(1, a.values[1].toInteger());
    const qint64 count = a.values.size() > 2 ? a.values[2].toInteger() : source.size();
    if (count <= 0 || index > source.size())
        return Value::string(QString());
    return Value::string(source.mid(index - 1, std::min<qint64>(count, source.size())));
}

Value pos(Args& a) {
    const QString needle = text(a.values[0]);
    // indexOf finds an empty text at 0, which would come out as position 1, so this case is
    // answered first.
    if (needle.isEmpty())
        return Value::integer(0);
    // indexOf counts from 0 and gives -1 when nothing is found, so adding 1 yields both the
    // script's position and its 0 for "not found".
    return Value::integer(text(a.values[1]).indexOf(needle) + 1);
}

Value length(Args& a) {
    // Counts UTF-16 units, so a character outside the basic plane counts as 2.
    return Value::integer(text(a.values[0]).size());
}

Value trim(Args& a) {
    const QString source = text(a.values[0]);
    qsizetype from = 0, to = source.size();
    while (from < to && isTrimmed(source.at(from)))
        ++from;
    // The bound on from matters for text made of blanks alone: the first loop ends with from equal
    // to to, this one does not run, and the result is empty.
    while (to > from && isTrimmed(source.at(to - 1)))
        --to;
    return Value::string(source.mid(from, to - from));
}

Value trimLeft(Args& a) {
    const QString source = text(a.values[0]);
    qsizetype from = 0;
    while (from < source.size() && isTrimmed(source.at(from)))
        ++from;
    return Value::string(source.mid(from));
}

Value trimRight(Args& a) {
    const QString source = text(a.values[0]);
    qsizetype to = source.size();
    while (to > 0 && isTrimmed(source.at(to - 1)))
        --to;
    return Value::string(source.left(to));
}

Value upperCase(Args& a) {
    return Value::string(text(a.values[0]).toUpper());
}

Value lowerCase(Args& a) {
    return Value::string(text(a.values[0]).toLower());
}

Value stringOfChar(Args& a) {
    const QString character = text(a.values[0]);
    const qint64 count = a.values[1].toInteger();
    if (character.isEmpty() || count <= 0)
        return Value::string(QString());
    // The length is checked before the text is built, so an excessive count does not allocate
    // memory first. Just the first character of the argument is repeated.
    checkTextLength(count);
    return Value::string(QString(qsizetype(count), character.at(0)));
}

Value round(Args& a) {
    return Value::integer(a.values[0].toInteger());
}

Value trunc(Args& a) {
    const double value = std::trunc(number(a.values[0]));
    // A double outside the 64-bit range cannot be cast to qint64 with a defined result. The bound
    // lies just under 2^63 (about 9.22e18), and isfinite also stops NaN, which would pass the
    // comparison.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw ScriptFault(QStringLiteral("Estouro de inteiro"));
    return Value::integer(qint64(value));
}

Value intPart(Args& a) {
    return Value::real(std::trunc(number(a.values[0])));
}

Value fracPart(Args& a) {
    const double value = number(a.values[0]);
    // The fraction keeps the sign of the number: -2.75 gives -0.75.
    return Value::real(value - std::trunc(value));
}

Value absolute(Args& a) {
    const Value& value = a.values[0];
    // Integer and Currency values are compared and negated as they are, because a double cannot
    // hold every 64-bit integer exactly. Other kinds go through double.
    if (value.kind() == Kind::Integer || value.kind() == Kind::Currency)
        return applyBinary(BinaryOp::Lt, value, Value::integer(0)).toBool() ? negate(value) : value;
    return Value::real(std::fabs(number(value)));
}

Value squareRoot(Args& a) {
    const double value = number(a.values[0]);
    if (value < 0)
        throw ScriptFault(QStringLiteral("Raiz quadrada de número negativo"));
    return Value::real(std::sqrt(value));
}

Value power(Args& a) {
    const double out = std::pow(number(a.values[0]), number(a.values[1]));
    // Catches both overflow and undefined powers: 0 to the power -1 is infinite, and -8 to the
    // power 0.5 is NaN.
    if (!std::isfinite(out))
        throw ScriptFault(QStringLiteral("Operação de ponto flutuante inválida"));
    return Value::real(out);
}

Value now(Args&) {
    return Value::dateTime(daysFromDateTime(QDateTime::currentDateTime()));
}

Value today(Args&) {
    return dateValue(QDate::currentDate());
}

Value timeOfDay(Args&) {
    // A time is a fraction of a day of 86400000 ms: 06:00 is 21600000 ms, hence 0.25.
    return Value::dateTime(QTime::currentTime().msecsSinceStartOfDay() / 86400000.0);
}

Value encodeDate(Args& a) {
    const qint64 year = a.values[0].toInteger(), month = a.values[1].toInteger(),
                 day = a.values[2].toInteger();
    // The ranges are checked on the 64-bit values before they are narrowed to int. A day that
    // passes but is missing from its month, such as 31 April, is refused by dateValue.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        throw ScriptFault(QStringLiteral("Data inválida"));
    return dateValue(QDate(int(year), int(month), int(day)));
}

// The results go out through references 1 to 3, the positions marked by the mask 0b1110 in the
// table; argument 0 is the date and is passed by value.
Value decodeDate(Args& a) {
    const QDate date = dateOf(a.values[0]);
    *a.references[1] = Value::integer(date.year());
    *a.references[2] = Value::integer(date.month());
    *a.references[3] = Value::integer(date.day());
    return {};
}

Value incMonth(Args& a) {
    const double days = number(a.values[0]);
    const qint64 months = a.values.size() > 1 ? a.values[1].toInteger() : 1;
    // Shifts beyond 10000 years are refused before the count is narrowed to int.
    if (std::abs(months) > 120000)
        throw ScriptFault(QStringLiteral("Data fora do intervalo"));
    const QDateTime moment = dateTimeFromDays(days);
    // addMonths falls back to the last day of a shorter month: 31 January plus 1 month is 28 or 29
    // February. The time of day is carried over unchanged.
    return Value::dateTime(
        daysFromDateTime(QDateTime(moment.date().addMonths(int(months)), moment.time())));
}

Value dayOf(Args& a) {
    return Value::integer(dateOf(a.values[0]).day());
}

Value monthOf(Args& a) {
    return Value::integer(dateOf(a.values[0]).month());
}

Value yearOf(Args& a) {
    return Value::integer(dateOf(a.values[0]).year());
}

Value varIsNull(Args& a) {
    return Value::boolean(a.values[0].isNull());
}

Value varToStr(Args& a) {
    return Value::string(a.values[0].toText());
}

// Both alternatives arrive already evaluated, so IfThen cannot keep a failing expression in the
// untaken one from running. A missing third argument stands for empty text.
Value ifThen(Args& a) {
    if (a.values[0].toBool())
        return a.values[1];
    return a.values.size() > 2 ? a.values[2] : Value::string(QString());
}

Value ord(Args& a) {
    const Value& value = a.values[0];
    if (value.kind() == Kind::Boolean)
        return Value::integer(value.toBool() ? 1 : 0);
    if (value.isString()) {
        if (value.stringRef().isEmpty())
            throw ScriptFault(QStringLiteral("Ord de texto vazio"));
        // The code of the first UTF-16 unit; Ord('A') is 65.
        return Value::integer(value.stringRef().at(0).unicode());
    }
    return Value::integer(value.toInteger());
}

Value chr(Args& a) {
    const qint64 code = a.values[0].toInteger();
    // One QChar holds a 16-bit unit, so 65535 is the highest code that fits.
    if (code < 0 || code > 0xFFFF)
        throw ScriptFault(QStringLiteral("Código de caractere inválido: %1").arg(code));
    return Value::string(QString(QChar(char16_t(code))));
}

Value showMessage(Args& a) {
    a.host->showMessage(text(a.values[0]));
    return {};
}

Value step(Args& a, BinaryOp op) {
    Value& target = *a.references[0];
    const Value amount = a.values.size() > 1 ? a.values[1] : Value::integer(1);
    // An unassigned variable counts as 0, so Inc on it gives 1 and Dec gives -1. The target is the
    // caller's variable itself.
    target = applyBinary(op, target.isEmpty() ? Value::integer(0) : target, amount);
    return {};
}

Value increment(Args& a) {
    return step(a, BinaryOp::Add);
}

Value decrement(Args& a) {
    return step(a, BinaryOp::Sub);
}

// Each row holds the name, fewest and most arguments, reference mask, whether the routine has a
// value, and the function. Names must be lower case, as lookups use lower-cased names. The
// argument limits are what keeps the functions above from indexing past a.values, so a function
// that reads a further argument needs its row changed too.
const Builtin builtins[] = {
    {u"formatfloat", 2, 2, 0, true, formatFloat},
    {u"formatcurr", 2, 2, 0, true, formatFloat},
    {u"formatdatetime", 2, 2, 0, true, formatDateTimeText},
    {u"inttostr", 1, 1, 0, true, intToStr},
    {u"strtoint", 1, 1, 0, true, strToInt},
    {u"strtointdef", 2, 2, 0, true, strToInt},
    {u"floattostr", 1, 1, 0, true, floatToStr},
    {u"strtofloat", 1, 1, 0, true, strToFloat},
    {u"datetostr", 1, 1, 0, true, dateToStr},
    {u"datetimetostr", 1, 1, 0, true, dateTimeToStr},
    {u"timetostr", 1, 1, 0, true, timeToStr},
    {u"copy", 2, 3, 0, true, copy},
    {u"pos", 2, 2, 0, true, pos},
    {u"length", 1, 1, 0, true, length},
    {u"trim", 1, 1, 0, true, trim},
    {u"trimleft", 1, 1, 0, true, trimLeft},
    {u"trimright", 1, 1, 0, true, trimRight},
    {u"uppercase", 1, 1, 0, true, upperCase},
    {u"lowercase", 1, 1, 0, true, lowerCase},
    {u"stringofchar", 2, 2, 0, true, stringOfChar},
    {u"round", 1, 1, 0, true, round},
    {u"trunc", 1, 1, 0, true, trunc},
    {u"int", 1, 1, 0, true, intPart},
    {u"frac", 1, 1, 0, true, fracPart},
    {u"abs", 1, 1, 0, true, absolute},
    {u"sqrt", 1, 1, 0, true, squareRoot},
    {u"power", 2, 2, 0, true, power},
    {u"now", 0, 0, 0, true, now},
    {u"date", 0, 0, 0, true, today},
    {u"time", 0, 0, 0, true, timeOfDay},
    {u"encodedate", 3, 3, 0, true, encodeDate},
    {u"decodedate", 4, 4, 0b1110, false, decodeDate},
    {u"incmonth", 1, 2, 0, true, incMonth},
    {u"dayof", 1, 1, 0, true, dayOf},
    {u"monthof", 1, 1, 0, true, monthOf},
    {u"yearof", 1, 1, 0, true, yearOf},
    {u"varisnull", 1, 1, 0, true, varIsNull},
    {u"vartostr", 1, 1, 0, true, varToStr},
    {u"ifthen", 2, 3, 0, true, ifThen},
    {u"ord", 1, 1, 0, true, ord},
    {u"chr", 1, 1, 0, true, chr},
    {u"showmessage", 1, 1, 0, false, showMessage},
    {u"inc", 1, 2, 0b1, false, increment},
    {u"dec", 1, 2, 0b1, false, decrement},
};

} // namespace

// When the path is unknown, property is left as it was, so callers must test the result before
// using it.
bool propertyFromPath(const QString& lowerPath, Prop& property) {
    static const QHash<QString, Prop> properties = {
        {u"caption"_s, Prop::Caption},
        {u"visible"_s, Prop::Visible},
        {u"text"_s, Prop::Text},
        {u"value"_s, Prop::Value},
        {u"font.bold"_s, Prop::FontBold},
        {u"font.italic"_s, Prop::FontItalic},
        {u"font.underline"_s, Prop::FontUnderline},
        {u"font.strikeout"_s, Prop::FontStrikeOut},
        {u"font.color"_s, Prop::FontColor},
        {u"font.size"_s, Prop::FontSize},
        {u"font.name"_s, Prop::FontName},
        {u"color"_s, Prop::Color},
        {u"transparent"_s, Prop::Transparent},
        {u"lines.text"_s, Prop::LinesText},
        {u"lines.count"_s, Prop::LinesCount},
    };
    const auto found = properties.constFind(lowerPath);
    if (found == properties.cend())
        return false;
    property = found.value();
    return true;
}

int findBuiltin(const QString& lowerName) {
    // Built once, on the first call, from the table itself; a row's position is its id, so a new
    // routine needs no second registration.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> out;
        for (int i = 0; i < int(std::size(builtins)); ++i)
            out.insert(QString::fromUtf16(builtins[i].name), i);
        return out;
    }();
    return index.value(lowerName, -1);
}

// Does no range check: id must be a result of findBuiltin other than -1.
const Builtin& builtin(int id) {
    return builtins[id];
}

// Null and Unassigned are kept apart: the first is Value::null(), the second a default-built
// Value. On failure value is left untouched.
bool findConstant(const QString& lowerName, Value& value) {
    // Colours are 0x00BBGGRR; the system ones stand for their usual look.
    static const QHash<QString, Value> constants = {
        {u"true"_s, Value::boolean(true)},
        {u"false"_s, Value::boolean(false)},
        {u"null"_s, Value::null()},
        {u"unassigned"_s, Value()},
        {u"clblack"_s, Value::integer(0x000000)},
        {u"clmaroon"_s, Value::integer(0x000080)},
        {u"clgreen"_s, Value::integer(0x008000)},
        {u"clolive"_s, Value::integer(0x008080)},
        {u"clnavy"_s, Value::integer(0x800000)},
        {u"clpurple"_s, Value::integer(0x800080)},
        {u"clteal"_s, Value::integer(0x808000)},
        {u"clgray"_s, Value::integer(0x808080)},
        {u"clgrey"_s, Value::integer(0x808080)},
        {u"clsilver"_s, Value::integer(0xC0C0C0)},
        {u"clred"_s, Value::integer(0x0000FF)},
        {u"cllime"_s, Value::integer(0x00FF00)},
        {u"clyellow"_s, Value::integer(0x00FFFF)},
        {u"clblue"_s, Value::integer(0xFF0000)},
        {u"clfuchsia"_s, Value::integer(0xFF00FF)},
        {u"claqua"_s, Value::integer(0xFFFF00)},
        {u"clwhite"_s, Value::integer(0xFFFFFF)},
        {u"clmoneygreen"_s, Value::integer(0xC0DCC0)},
        {u"clskyblue"_s, Value::integer(0xF0CAA6)},
        {u"clcream"_s, Value::integer(0xF0FBFF)},
        {u"clmedgray"_s, Value::integer(0xA4A0A0)},
        {u"clwindow"_s, Value::integer(0xFFFFFF)},
        {u"clbtnface"_s, Value::integer(0xF0F0F0)},
        {u"clwindowtext"_s, Value::integer(0x000000)},
    };
    const auto found = constants.constFind(lowerName);
    if (found == constants.cend())
        return false;
    value = found.value();
    return true;
}

} // namespace reportengine::script
