#include "requestlog.h"

#include <stdexcept>

namespace appserver {

RequestLog::RequestLog(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error("cannot open the request log " + path.toStdString() + ": " +
                                 m_file.errorString().toStdString());
}

QString RequestLog::escape(const QString& field) {
    QString escaped;
    escaped.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void RequestLog::write(const QStringList& fields) {
    QStringList escaped;
    for (const QString& field : fields)
        escaped.append(escape(field));
    const QByteArray line = escaped.join(u'\t').toUtf8() + '\n';
    std::lock_guard lock(m_mutex);
    m_file.write(line);
    m_file.flush();
}

} // namespace appserver
