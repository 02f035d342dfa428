#pragma once

#include <QObject>
#include <QString>

class QIODevice;
class QNetworkAccessManager;
class QUrl;

namespace folhastro {

// What became of one download.
struct DownloadResult {
    enum class Status {
        Done,         // the whole body arrived with a success status
        NetworkError, // no connection, unknown host, time-out, broken transfer
        HttpError,    // the server answered with a status other than 2xx
        TooLarge,     // more bytes than the caller accepts
        WriteError,   // the body could not be written where it belongs
    };
    Status status = Status::NetworkError;
    int httpStatus = 0;
    QString errorText;

    bool succeeded() const { return status == Status::Done; }
};

// A plain HTTP GET over the transport it is given, synchronous from the
// caller's view: it runs a local event loop that takes no user input until
// the transfer ends, and writes the body to its destination as it arrives.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that receives nothing for `stallTimeoutMs` fails.
    explicit HttpDownload(QNetworkAccessManager& network, int stallTimeoutMs = 30000);

    // Fetches `url` into the file at `path`, created or truncated.
    DownloadResult toFile(const QUrl& url, const QString& path);

    // Fetches `url` into `body`; more than `maxSize` bytes fail the download.
    DownloadResult toMemory(const QUrl& url, qint64 maxSize, QByteArray& body);

Q_SIGNALS:
    // Bytes received so far and the total the server announced; a total the
    // server does not announce is reported as 0.
    void progress(qint64 received, qint64 total);

private:
    DownloadResult toDevice(const QUrl& url, QIODevice& sink, qint64 maxSize);

    QNetworkAccessManager& m_network;
    int m_stallTimeoutMs;
};

} // namespace folhastro
