/*
 * Runs one HTTP GET at a time and streams its body into a file or a memory buffer, returning a
 * DownloadResult instead of throwing for transfer errors. Both public calls open their destination
 * and hand it to toDevice, which moves chunks to it from inside a local event loop. A stop decided
 * here, for size or a failed write, takes precedence over what the reply reports.
 */
#include "httpdownload.h"

#include <memory>
#include <optional>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

using Status = DownloadResult::Status;

struct ReplyDeleter {
    // Nothing of the reply reaches the finished download's handlers.
    void operator()(QNetworkReply* reply) const {
        // The handlers capture toDevice's locals by reference, and deleteLater keeps the reply
        // alive after that function has returned.
        reply->disconnect();
        reply->deleteLater();
    }
};

DownloadResult failure(Status status, const QString& text, int httpStatus = 0) {
    return DownloadResult{status, httpStatus, text};
}

// The outcome once the transfer has ended and the body was written.
DownloadResult outcome(const QNetworkReply& reply) {
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int httpStatus = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    // The HTTP status is judged first because Qt also sets an error for a 404, which would
    // otherwise count as NetworkError. A body cut off after a 200 passes this test and is caught
    // by the next.
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        return failure(Status::HttpError, reply.errorString(), httpStatus);
    if (reply.error() != QNetworkReply::NoError)
        return failure(Status::NetworkError, reply.errorString(), httpStatus);
    return DownloadResult{Status::Done, httpStatus, {}};
}

} // namespace

HttpDownload::HttpDownload(QNetworkAccessManager& network, int stallTimeoutMs)
    : m_network(network), m_stallTimeoutMs(stallTimeoutMs) {}

DownloadResult HttpDownload::toFile(const QUrl& url, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(Status::WriteError, file.errorString());
    // A negative limit means any size is accepted.
    DownloadResult result = toDevice(url, file, -1);
    // Buffered bytes may still fail to reach the file, so success is reported only after the
    // flush.
    if (result.succeeded() && !file.flush())
        return failure(Status::WriteError, file.errorString());
    return result;
}

DownloadResult HttpDownload::toMemory(const QUrl& url, qint64 maxSize, QByteArray& body) {
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    return toDevice(url, buffer, maxSize);
}

DownloadResult HttpDownload::toDevice(const QUrl& url, QIODevice& sink, qint64 maxSize) {
    QNetworkRequest request(url);
    request.setTransferTimeout(m_stallTimeoutMs);
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network.get(request));

    // A write failure or an oversized body stops the transfer at once; the
    // reason is kept because the abort itself reads as a network error.
    std::optional<DownloadResult> stopped;
    qint64 written = 0;
    const auto drain = [&] {
        while (!stopped && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            written += chunk.size();
            // Checked before writing, so the sink never receives more than maxSize bytes: with a
            // limit of 1024, a first chunk of 1500 is dropped whole.
            if (maxSize >= 0 && written > maxSize)
                stopped = failure(Status::TooLarge, u"more than %1 bytes"_s.arg(maxSize));
            else if (sink.write(chunk) != chunk.size())
                stopped = failure(Status::WriteError, sink.errorString());
        }
        if (stopped)
            reply->abort();
    };
    connect(reply.get(), &QNetworkReply::readyRead, this, drain);
    connect(reply.get(), &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) {
                Q_EMIT progress(received, total < 0 ? 0 : total);
            });

    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // For a reply that has already finished, the quit signal would have passed and the loop would
    // not end.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Picks up bytes still buffered when the transfer ended; after a stop it reads nothing more.
    drain();
    return stopped ? *stopped : outcome(*reply);
}

} // namespace folhastro
