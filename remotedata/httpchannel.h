#pragma once

#include <memory>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace remotedata {

// The status line and header fields of an HTTP answer.
struct HttpHead {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> fields;

    QByteArray field(QByteArrayView name) const; // the first of that name, ignoring case
};

// Takes an answer as it arrives: its head once, then its body piece by piece.
// Neither may throw: the exchange runs inside the event loop.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void begin(const HttpHead& head) = 0;
    virtual void append(QByteArrayView bytes) = 0;
};

// One POST's outcome once a head arrived. `failure` is the system's text
// when the body then broke off (the sink has what came before it).
struct Exchanged {
    HttpHead head;
    QString failure;
};

// No answer at all: the system's text ("Connection refused", ...).
struct NoAnswer {
    QString text;
};

// An HTTP/1.1 client over one kept-alive connection, on the calling thread.
// A call blocks its caller inside a local event loop that holds user input
// off, so windows keep painting. The answer is read in large pieces straight
// from the socket and handed on as it comes; nothing is kept between pieces.
//
// Hand-written over QTcpSocket rather than Qt's HTTP client, which reads the
// status line and headers a byte per system call and hops threads for every
// call, and rather than cpp-httplib's client, which blocks without running
// the event loop (the window would stop painting).
class HttpChannel {
public:
    HttpChannel();
    ~HttpChannel();

    // Posts `body` to `url` with `fields` (Host, Content-Length and
    // Connection are added). Throws NoAnswer when nothing of an answer came.
    // A kept-alive connection that closes before any byte of the answer is
    // opened again and the request sent once more, as browsers do.
    Exchanged post(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& fields,
                   const QByteArray& body, AnswerSink& sink);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace remotedata
