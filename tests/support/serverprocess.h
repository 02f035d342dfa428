#pragma once

#include <memory>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Runs the stand-in application server for one test: a fresh data folder in a
// temporary directory (the server creates the sample databases there), an
// ephemeral port on 127.0.0.1 and a request log. Stops the server when
// destroyed.
class ServerProcess {
public:
    struct Options {
        QStringList extraArguments; // e.g. --user NAME --password-file FILE
        QString dataFolder;         // empty: a fresh temporary one; else used as it is,
                                    // with the sample databases copied in where missing
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };

    ServerProcess();
    explicit ServerProcess(Options options);
    ~ServerProcess();

    // Starts and waits for the "listening on" line; false (with the reason in
    // errorText()) when the server did not come up.
    bool start();
    void stop();    // SIGTERM, then wait
    void kill();    // SIGKILL, for fault tests
    bool restart(); // same data folder, same port

    QString address() const;  // "127.0.0.1:PORT", as conf.ini holds it
    QString endpoint() const; // "http://ADDRESS/brivola/quindar.dll/soap/IDmServer"
    int port() const;
    qint64 pid() const; // of the running server; 0 when none runs
    // The running server's peak resident memory (VmHWM), in KiB; -1 when it
    // cannot be read.
    qint64 peakResidentKiB() const;
    QString dataFolder() const;
    QString requestLogPath() const;
    QStringList requestLog() const; // the logged lines, oldest first
    // The logged calls, oldest first, each split into its tab-separated
    // fields with the escapes undone: operation, provider, then the command
    // text and parameters (SAS_GetRecords) or the number of changes
    // (SAS_ApplyUpdates).
    QList<QStringList> requestLogEntries() const;
    QString errorText() const;
    // What the server wrote to its standard error since start().
    QByteArray standardError() const;
    int exitCode() const; // of the last stopped server; -1 when it crashed, was killed or runs

    static QString executablePath();

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_dataFolder;
    QString m_host = QStringLiteral("127.0.0.1");
    int m_port = 0;
    QString m_error;
    mutable QByteArray m_standardError; // gathered as it is asked for
};

// Posts one raw SOAP envelope and returns the HTTP status and body, without
// going through the program's remote data layer: an independent client.
struct RawAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};
RawAnswer postRaw(const QString& url, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
RawAnswer getRaw(const QString& url);

} // namespace testsupport
