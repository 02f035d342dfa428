#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <variant>

namespace appserver {

inline constexpr qint64 kDefaultMaxRequestBytes = 256LL * 1024 * 1024;
inline constexpr char kPasswordVariable[] = "BRIVOLA_APPSERVER_PASSWORD";

struct ServerOptions {
    QString dataFolder;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0; // 0: a free port
    QString user; // empty: no authentication
    QByteArray password;
    qint64 maxRequestBytes = kDefaultMaxRequestBytes;
    QString requestLog;                                       // empty: no log
    qint64 maxHeldRequestBytes = 2 * kDefaultMaxRequestBytes; // bodies held at once
    int requestDeadlineMs = 30000; // a request must arrive whole within this
    int maxConnectionsPerAddress = 128;
    int statementTimeoutMs = 30000; // a call's database work is cancelled past this
};

// Reads `brivola-appserver --data DIR [--listen HOST:PORT] [--user NAME
// --password-file FILE] [--max-request-bytes N] [--max-held-request-bytes N]
// [--request-deadline SECONDS] [--max-connections-per-address N]
// [--statement-timeout SECONDS] [--request-log FILE]`.
// The password comes from the file, else from BRIVOLA_APPSERVER_PASSWORD;
// it is never taken from the command line. Answers the options or the
// reason they are wrong.
std::variant<ServerOptions, QString> parseOptions(const QStringList& arguments,
                                                  const QProcessEnvironment& environment);

QString usage();

} // namespace appserver
