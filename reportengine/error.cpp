/*
 * Formats where a template error occurred, such as "120 Report.HeaderBand1.mmHeight", with "?" for
 * a negative offset.
 */
#include "reportengine/error.h"

namespace reportengine {

QString TemplateError::location() const {
    QString text = m_offset >= 0 ? QString::number(m_offset) : QStringLiteral("?");
    if (!m_propertyPath.isEmpty())
        text += u' ' + m_propertyPath;
    return text;
}

QString invalidTemplateMessage() {
    return QStringLiteral("Formato de matriz inválido");
}

} // namespace reportengine
