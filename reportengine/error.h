#pragma once

#include <QString>
#include <stdexcept>

namespace reportengine {

// A failure of the report engine; the text is the message the user reads.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A template that cannot be read or written. The user reads only the message;
// where it went wrong (byte offset or text line, property path) and why are
// kept for tests and logs.
class TemplateError : public Error {
public:
    TemplateError(const QString& message, const QString& reason, qint64 offset = -1,
                  const QString& propertyPath = {})
        : Error(message), m_reason(reason), m_offset(offset), m_propertyPath(propertyPath) {}

    QString reason() const { return m_reason; }
    // Byte offset for the binary form, line number for the text form; -1 when unknown.
    qint64 offset() const { return m_offset; }
    // Dotted path of the object and property being read, e.g. "Report.HeaderBand1.mmHeight".
    QString propertyPath() const { return m_propertyPath; }
    QString location() const;

private:
    QString m_reason;
    qint64 m_offset;
    QString m_propertyPath;
};

// The message for a stream that is empty, not a template, truncated or corrupt.
QString invalidTemplateMessage();

} // namespace reportengine
