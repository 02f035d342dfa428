/*
 * Turns the command line, and a password from a file or the environment, into ServerOptions, or
 * into one message saying what is wrong. parseOptions lets QCommandLineParser split the arguments,
 * then checks the values in turn and returns at the first bad one. The small helpers convert
 * single values and report failure by returning false, leaving the wording to parseOptions.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QFile>

namespace appserver {

namespace {

// Strips every trailing CR and LF, so "abc\r\n" gives "abc"; spaces are kept as part of the
// password.
QByteArray withoutLineEnd(QByteArray text) {
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

// HOST:PORT, the port after the last colon; [v6]:PORT keeps its brackets off.
bool parseListen(const QString& text, ServerOptions& options) {
    const qsizetype colon = text.lastIndexOf(u':');
    // Refuses both a missing colon (-1) and an empty host (0), as in ":8080".
    if (colon <= 0)
        return false;
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    QString host = text.left(colon);
    // "[::1]:8080" was split into "[::1]" and 8080; the host becomes "::1".
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // Written only once everything has passed, so a refused text leaves the options untouched.
    options.host = host;
    options.port = port;
    return true;
}

// A positive number of seconds, fractions allowed, as milliseconds.
bool parseSeconds(const QString& text, int& milliseconds) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 86400)
        return false;
    // The cast truncates: 1.5 gives 1500, while 0.0005 would give 0 and is raised to 1.
    milliseconds = std::max(1, static_cast<int>(seconds * 1000));
    return true;
}

// Overwrites value even on failure, so callers must give up when this returns false.
bool parsePositive(const QString& text, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

QString usage() {
    return QStringLiteral("usage: brivola-appserver --data DIR [--listen HOST:PORT] "
                          "[--user NAME --password-file FILE] [--max-request-bytes N] "
                          "[--max-held-request-bytes N] [--request-deadline SECONDS] "
                          "[--max-connections-per-address N] [--statement-timeout SECONDS] "
                          "[--request-log FILE]");
}

// The first entry of arguments must be the program name, because the parser skips it.
std::variant<ServerOptions, QString> parseOptions(const QStringList& arguments,
                                                  const QProcessEnvironment& environment) {
    QCommandLineParser parser;
    // Makes "-data" mean "--data" instead of a cluster of one-letter options.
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
    const QCommandLineOption maxHeld(QStringLiteral("max-held-request-bytes"), QString(),
                                     QStringLiteral("N"));
    const QCommandLineOption deadline(QStringLiteral("request-deadline"), QString(),
                                      QStringLiteral("SECONDS"));
    const QCommandLineOption perAddress(QStringLiteral("max-connections-per-address"), QString(),
                                        QStringLiteral("N"));
    const QCommandLineOption statementTimeout(QStringLiteral("statement-timeout"), QString(),
                                              QStringLiteral("SECONDS"));
    parser.addOptions({data, listen, user, passwordFile, maxRequest, maxHeld, deadline, perAddress,
                       statementTimeout, requestLog});
    // parse() reports an unknown option or a missing value here, where process() would end the
    // program itself.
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
    if (parser.isSet(maxRequest) &&
        !parsePositive(parser.value(maxRequest), options.maxRequestBytes))
        return QStringLiteral("--max-request-bytes wants a positive number");
    // Has to stand between the two options: the default follows the request limit just read (1000
    // gives 2000), and an explicit value then replaces it.
    options.maxHeldRequestBytes = 2 * options.maxRequestBytes;
    if (parser.isSet(maxHeld) && !parsePositive(parser.value(maxHeld), options.maxHeldRequestBytes))
        return QStringLiteral("--max-held-request-bytes wants a positive number");
    if (parser.isSet(deadline) && !parseSeconds(parser.value(deadline), options.requestDeadlineMs))
        return QStringLiteral("--request-deadline wants a positive number of seconds");
    if (parser.isSet(statementTimeout) &&
        !parseSeconds(parser.value(statementTimeout), options.statementTimeoutMs))
        return QStringLiteral("--statement-timeout wants a positive number of seconds");
    if (parser.isSet(perAddress)) {
        // Read as 64 bits so the range is checked before the value is narrowed to int.
        qint64 count = 0;
        if (!parsePositive(parser.value(perAddress), count) || count > 100000)
            return QStringLiteral("--max-connections-per-address wants a positive number");
        options.maxConnectionsPerAddress = static_cast<int>(count);
    }
    options.requestLog = parser.value(requestLog);
    options.user = parser.value(user);
    // An empty --user counts as none; without this check the password file would be silently
    // ignored.
    if (parser.isSet(passwordFile) && options.user.isEmpty())
        return QStringLiteral("--password-file needs --user");
    if (!options.user.isEmpty()) {
        // The file takes precedence: once given, the environment is not consulted, even if the
        // file turns out empty.
        if (parser.isSet(passwordFile)) {
            QFile file(parser.value(passwordFile));
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read the password file %1: %2")
                    .arg(file.fileName(), file.errorString());
            options.password = withoutLineEnd(file.readAll());
        } else {
            options.password = environment.value(QLatin1String(kPasswordVariable)).toUtf8();
        }
        // Catches an empty file, one holding only line ends, and an unset variable, so a user name
        // never leaves here without a password.
        if (options.password.isEmpty())
            return QStringLiteral("--user needs a password: --password-file FILE or %1")
                .arg(QLatin1String(kPasswordVariable));
    }
    return options;
}

} // namespace appserver
