/*
 * Turns values into text that can be joined into an SQL command.
 */
#include "designdata/sqlliterals.h"

#include "app/apperror.h"

#include <cstdint>

using namespace Qt::StringLiterals;

namespace designdata {

QString sqlStringLiteral(const QString& text) {
    QString doubled = text;
    // Inner quotes double before the outer ones are added: d'agua becomes 'd''agua'.
    doubled.replace(u'\'', u"''"_s);
    return u'\'' + doubled + u'\'';
}

QString sqlIntegerText(const wire::Value& value, const QString& what) {
    if (value.isNull())
        return {};
    // Only the 64-bit integer alternative passes.
    if (const auto* number = std::get_if<std::int64_t>(&value.payload()))
        return QString::number(*number);
    throw folhastro::AppError(
        u"%1 is not an integer and cannot be placed in a command"_s.arg(what));
}

} // namespace designdata
