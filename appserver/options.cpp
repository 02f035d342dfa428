#include "options.h"

#include <QCommandLineParser>
#include <QFile>

namespace appserver {

namespace {

QByteArray withoutLineEnd(QByteArray text) {
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

// HOST:PORT, the port after the last colon; [v6]:PORT keeps its brackets off.
bool parseListen(const QString& text, ServerOptions& options) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    options.host = host;
    options.port = port;
    return true;
}

} // namespace

QString usage() {
    return QStringLiteral("usage: brivola-appserver --data DIR [--listen HOST:PORT] "
                          "[--user NAME --password-file FILE] [--max-request-bytes N] "
                          "[--request-log FILE]");
}

std::variant<ServerOptions, QString> parseOptions(const QStringList& arguments,
                                                  const QProcessEnvironment& environment) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(),
                                    QStringLiteral("HOST:PORT"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(),
                                          QStringLiteral("FILE"));
    const QCommandLineOption maxRequest(QStringLiteral("max-request-bytes"), QString(),
                                        QStringLiteral("N"));
    const QCommandLineOption requestLog(QStringLiteral("request-log"), QString(),
                                        QStringLiteral("FILE"));
    parser.addOptions({data, listen, user, passwordFile, maxRequest, requestLog});
    if (!parser.parse(arguments))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
    ServerOptions options;
    options.dataFolder = parser.value(data);
    if (options.dataFolder.isEmpty())
        return QStringLiteral("--data DIR is required");
    if (parser.isSet(listen) && !parseListen(parser.value(listen), options))
        return QStringLiteral("--listen wants HOST:PORT, not %1").arg(parser.value(listen));
    if (parser.isSet(maxRequest)) {
        bool ok = false;
        options.maxRequestBytes = parser.value(maxRequest).toLongLong(&ok);
        if (!ok || options.maxRequestBytes <= 0)
            return QStringLiteral("--max-request-bytes wants a positive number");
    }
    options.requestLog = parser.value(requestLog);
    options.user = parser.value(user);
    if (parser.isSet(passwordFile) && options.user.isEmpty())
        return QStringLiteral("--password-file needs --user");
    if (!options.user.isEmpty()) {
        if (parser.isSet(passwordFile)) {
            QFile file(parser.value(passwordFile));
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read the password file %1: %2")
                    .arg(file.fileName(), file.errorString());
            options.password = withoutLineEnd(file.readAll());
        } else {
            options.password = environment.value(QLatin1String(kPasswordVariable)).toUtf8();
        }
        if (options.password.isEmpty())
            return QStringLiteral("--user needs a password: --password-file FILE or %1")
                .arg(QLatin1String(kPasswordVariable));
    }
    return options;
}

} // namespace appserver
