/*
 * Sends one POST over a QTcpSocket or QSslSocket kept open between calls and takes the HTTP/1.x
 * answer apart while it arrives. HttpChannel::post picks a route, builds the request head, lets
 * Private connect or reuse the socket, and runs exchange, whose local event loop turns until a
 * signal handler settles the result. Bytes go from the socket through one reused buffer in drain
 * to AnswerReader, a state machine that strips the framing and passes head and body to the
 * caller's AnswerSink. Private carries the socket, its route and servedBefore from call to call,
 * while an AnswerReader lives for one attempt.
 */
#include "httpchannel.h"

#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <cstring>

namespace remotedata {

namespace {

// Read from the socket this much at a time, into one buffer reused for the
// connection's life.
constexpr qsizetype kReadPiece = 1024 * 1024;
// A head longer than this is no answer of an HTTP server.
constexpr qsizetype kLongestHead = 64 * 1024;

QString systemText(const QAbstractSocket& socket, const QString& host) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Connection closed");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Host %1 not found").arg(host);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("Proxy requires authentication");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("SSL handshake failed");
    default:
        return socket.errorString();
    }
}

const QString kCorrupted = QStringLiteral("Data corrupted");

// Reads an answer's head and body framing (Content-Length, chunked, or up
// to the close) from the bytes as they come, handing body bytes on.
class AnswerReader {
public:
    explicit AnswerReader(AnswerSink& sink) : m_sink(sink) {}

    enum class Outcome { Reading, Done, Corrupted };

    // Feeds bytes; answers Done once the answer is whole.
    Outcome feed(QByteArrayView bytes) {
        m_received = m_received || !bytes.isEmpty();
        // Each step returns the bytes it left over, so one piece holding the head, some chunks and
        // the last line is worked through here. A step consumes at least one byte or settles the
        // outcome, which is why the loop ends; bytes after the end of the answer are dropped.
        while (!bytes.isEmpty() && m_outcome == Outcome::Reading)
            bytes = step(bytes);
        return m_outcome;
    }

    // The peer closed: whole only when the body runs to the close.
    Outcome closed() {
        // With a Content-Length of 100 and 60 bytes received the stage is still Length, so the
        // outcome stays Reading and exchange reports the broken connection instead.
        if (m_outcome == Outcome::Reading && m_stage == Stage::UntilClose)
            m_outcome = Outcome::Done;
        return m_outcome;
    }

    // True after a single byte, even of an unfinished head; post repeats a request only while this
    // is false.
    bool receivedAnything() const { return m_received; }
    bool hasHead() const { return m_stage != Stage::Head; }
    const HttpHead& head() const { return m_head; }
    bool keepsAlive() const { return m_keepAlive && m_stage != Stage::UntilClose; }

private:
    enum class Stage { Head, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer };

    QByteArrayView step(QByteArrayView bytes) {
        switch (m_stage) {
        case Stage::Head:
            return readHead(bytes);
        case Stage::Length:
        case Stage::ChunkData: {
            // A piece may hold more than the body or chunk needs. With 26 bytes remaining and 1000
            // at hand, 26 go to the sink and 974 go back to feed for the next stage.
            const qsizetype count = std::min<qsizetype>(bytes.size(), m_remaining);
            m_sink.append(bytes.first(count));
            m_remaining -= count;
            if (m_remaining == 0)
                lengthDone();
            return bytes.sliced(count);
        }
        case Stage::UntilClose:
            m_sink.append(bytes);
            return {};
        case Stage::ChunkSize:
        case Stage::ChunkEnd:
        case Stage::Trailer:
            return readLine(bytes);
        }
        return {};
    }

    void lengthDone() {
        if (m_stage == Stage::ChunkData)
            m_stage = Stage::ChunkEnd;
        else
            m_outcome = Outcome::Done;
    }

    QByteArrayView readHead(QByteArrayView bytes) {
        const qsizetype before = m_line.size();
        m_line.append(bytes.first(std::min<qsizetype>(bytes.size(), kLongestHead)));
        // The blank line can be split between pieces, so the search goes back three bytes. If 100
        // bytes are held, ending in CR LF CR, and the next piece starts with LF, the match is at
        // 97 and 97 + 4 - 100 = 1 byte of this piece belongs to the head.
        const qsizetype end = m_line.indexOf("\r\n\r\n", std::max<qsizetype>(before - 3, 0));
        if (end < 0) {
            if (m_line.size() >= kLongestHead)
                m_outcome = Outcome::Corrupted;
            return {};
        }
        const qsizetype used = end + 4 - before;
        const QByteArray text = m_line.first(end);
        m_line.clear();
        if (!parseHead(text)) {
            m_outcome = Outcome::Corrupted;
            return {};
        }
        // The stage stays Head, so the bytes that follow are read as a new head and the sink hears
        // nothing of this one. The reset matters because parseHead appends to the field list.
        if (m_head.status >= 100 && m_head.status < 200) {
            m_head = HttpHead(); // an interim answer: the real one follows
            return bytes.sliced(used);
        }
        m_sink.begin(m_head);
        startBody();
        return bytes.sliced(used);
    }

    bool parseHead(const QByteArray& text) {
        const QList<QByteArray> lines = text.split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/1."))
            return false;
        bool ok = false;
        m_head.status = parts[1].toInt(&ok);
        if (!ok || parts[1].size() != 3)
            return false;
        // In "HTTP/1.1 200 OK" the reason starts at 8 + 3 + 2 = 13. It may contain spaces itself,
        // so it is cut from the line and not taken from the parts; a line without a reason gives
        // an empty one.
        m_head.reason = statusLine.mid(parts[0].size() + parts[1].size() + 2);
        // HTTP/1.1 keeps the connection unless told otherwise and HTTP/1.0 closes it; the
        // Connection field below overrides either.
        m_keepAlive = parts[0] != "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // A line without a name before a colon makes the whole head Corrupted, and that
            // includes a continuation line that has no colon.
            if (colon <= 0)
                return false;
            m_head.fields.append(
                {lines[i].first(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        const QByteArray connection = m_head.field("Connection").toLower();
        if (connection.contains("close"))
            m_keepAlive = false;
        else if (connection.contains("keep-alive"))
            m_keepAlive = true;
        return true;
    }

    void startBody() {
        if (m_head.status == 204 || m_head.status == 304) {
            m_outcome = Outcome::Done;
        } else if (m_head.field("Transfer-Encoding").toLower().contains("chunked")) {
            // Looked at before Content-Length, so an answer carrying both fields is read as
            // chunked and its length is ignored.
            m_stage = Stage::ChunkSize;
        } else if (const QByteArray length = m_head.field("Content-Length"); !length.isEmpty()) {
            bool ok = false;
            m_remaining = length.toLongLong(&ok);
            if (!ok || m_remaining < 0)
                m_outcome = Outcome::Corrupted;
            m_stage = Stage::Length;
            if (m_remaining == 0)
                m_outcome = Outcome::Done;
        } else {
            m_stage = Stage::UntilClose;
        }
    }

    // The lines of chunked framing: a size, the CRLF after a chunk, trailers.
    QByteArrayView readLine(QByteArrayView bytes) {
        // A line may arrive in parts, so m_line keeps what has come: "1" in one piece and "A" with
        // its line end in the next make 1A. What follows the LF goes back to feed.
        const qsizetype end = bytes.indexOf('\n');
        m_line.append(bytes.first(end < 0 ? bytes.size() : end));
        // The limit holds for each line; without it a line that never ends would grow in memory
        // without bound.
        if (m_line.size() > kLongestHead) {
            m_outcome = Outcome::Corrupted;
            return {};
        }
        if (end < 0)
            return {};
        const QByteArray line = m_line.trimmed();
        m_line.clear();
        lineDone(line);
        return bytes.sliced(end + 1);
    }

    void lineDone(const QByteArray& line) {
        switch (m_stage) {
        case Stage::ChunkSize: {
            bool ok = false;
            // Whatever follows a semicolon is a chunk extension and is ignored. The size is
            // hexadecimal, so 1A;x=y announces 26 bytes.
            const qsizetype extension = line.indexOf(';');
            m_remaining =
                (extension < 0 ? line : line.first(extension)).trimmed().toLongLong(&ok, 16);
            if (!ok || m_remaining < 0)
                m_outcome = Outcome::Corrupted;
            // A size of zero marks the last chunk: no data follows it, only trailer lines up to an
            // empty one.
            m_stage = m_remaining == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::ChunkEnd:
            if (!line.isEmpty())
                m_outcome = Outcome::Corrupted;
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailer:
            if (line.isEmpty())
                m_outcome = Outcome::Done;
            break;
        default:
            break;
        }
    }

    AnswerSink& m_sink;
    HttpHead m_head;
    Stage m_stage = Stage::Head;
    Outcome m_outcome = Outcome::Reading;
    QByteArray m_line;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
    bool m_received = false;
};

// Where the bytes go: the server itself or a proxy forwarding plain HTTP.
struct Route {
    QString scheme;
    QString host;
    quint16 port = 0;
    QNetworkProxy proxy{QNetworkProxy::NoProxy};

    bool viaHttpProxy() const { return proxy.type() == QNetworkProxy::HttpProxy; }
    bool operator==(const Route& other) const {
        return scheme == other.scheme && host == other.host && port == other.port &&
               proxy == other.proxy;
    }
};

Route routeFor(const QUrl& url) {
    Route route;
    route.scheme = url.scheme().toLower();
    route.host = url.host();
    route.port = quint16(url.port(route.scheme == QLatin1String("https") ? 443 : 80));
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::DefaultProxy)
        route.proxy = proxies.first();
    if (route.viaHttpProxy() && route.scheme == QLatin1String("https"))
        route.proxy = QNetworkProxy(QNetworkProxy::NoProxy); // no tunnel spoken here
    return route;
}

QByteArray requestHead(const QUrl& url, const Route& route,
                       const QList<QPair<QByteArray, QByteArray>>& fields, qsizetype length) {
    // A proxy needs the absolute address to learn which server is meant; a server gets only path
    // and query, as in POST /soap?a=1 HTTP/1.1.
    const QByteArray target =
        route.viaHttpProxy()
            ? url.toEncoded(QUrl::RemoveFragment)
            : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray head = "POST " + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\n";
    // With its other parts removed the address is encoded as two slashes, host and port; mid(2)
    // cuts the slashes, so //server:8080 becomes server:8080.
    head += "Host: " +
            url.toEncoded(QUrl::RemoveScheme | QUrl::RemovePath | QUrl::RemoveQuery |
                          QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                .mid(2) +
            "\r\n";
    for (const auto& [name, value] : fields)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: keep-alive\r\n\r\n";
    return head;
}

} // namespace

QByteArray HttpHead::field(QByteArrayView name) const {
    for (const auto& [fieldName, value] : fields)
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

struct HttpChannel::Private {
    std::unique_ptr<QTcpSocket> socket;
    Route route;
    QUrl routedUrl;
    Route cachedRoute;
    bool servedBefore = false; // a kept-alive connection, not a fresh one
    QByteArray buffer;

    // The socket's own buffer holds at most one piece: the server waits
    // while the client decodes, and a large answer never piles up here.
    void limitBuffer() { socket->setReadBufferSize(kReadPiece); }

    // The kept-alive socket, when it is still open to the same place on
    // this thread; otherwise a new one, connecting.
    void connectTo(const Route& wanted) {
        // A socket may be used only on the thread it lives on, so a call from another thread opens
        // a new one. The state is what Qt last noticed: if the server has closed since, exchange
        // finds out and post tries again.
        if (socket && route == wanted && socket->thread() == QThread::currentThread() &&
            socket->state() == QAbstractSocket::ConnectedState)
            return;
        drop();
        route = wanted;
        servedBefore = false;
        if (wanted.scheme == QLatin1String("https")) {
            auto* secure = new QSslSocket;
            socket.reset(secure);
            secure->setProxy(wanted.proxy);
            limitBuffer();
            secure->connectToHostEncrypted(wanted.host, wanted.port);
            return;
        }
        socket = std::make_unique<QTcpSocket>();
        // For an HTTP proxy the socket connects to the proxy as if it were the server, with Qt's
        // own proxying switched off; the absolute address from requestHead tells the proxy the
        // rest. Other proxy types are left to Qt.
        const bool direct = !wanted.viaHttpProxy();
        socket->setProxy(direct ? wanted.proxy : QNetworkProxy(QNetworkProxy::NoProxy));
        // Unbuffered: the answer goes from the system straight into the
        // channel's reused buffer, not through a buffer Qt allocates anew
        // for each read.
        socket->connectToHost(direct ? wanted.host : wanted.proxy.hostName(),
                              direct ? wanted.port : wanted.proxy.port(),
                              QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    void drop() {
        if (!socket)
            return;
        if (socket->thread() != QThread::currentThread()) {
            socket.release()->deleteLater(); // its own thread ends it
            return;
        }
        // Signals are cut first, so that the abort calls no handler.
        socket->disconnect();
        socket->abort();
        socket.reset();
    }

    bool isReady() const {
        // With TLS a connected socket is not enough: the request may go out only after the
        // handshake.
        if (auto* secure = qobject_cast<QSslSocket*>(socket.get()))
            return secure->isEncrypted();
        return socket->state() == QAbstractSocket::ConnectedState;
    }

    bool isUnbuffered() const { return socket->openMode().testFlag(QIODevice::Unbuffered); }

    // Hands what has arrived to the reader, a large piece at a time. An
    // unbuffered socket reads straight from the system into `buffer` until
    // nothing is left; `peerGone` tells that a read found the connection
    // closed or broken (such a socket reports it no other way).
    AnswerReader::Outcome drain(AnswerReader& reader, bool& peerGone) {
        if (buffer.size() < kReadPiece)
            buffer.resize(kReadPiece);
        const bool unbuffered = isUnbuffered();
        AnswerReader::Outcome outcome = AnswerReader::Outcome::Reading;
        // A buffered (TLS) socket is read while it holds bytes; an unbuffered one is read until a
        // read brings nothing.
        while (outcome == AnswerReader::Outcome::Reading &&
               (unbuffered || socket->bytesAvailable() > 0)) {
            const qint64 read = socket->read(buffer.data(), kReadPiece);
            peerGone = unbuffered && read < 0;
            if (read <= 0)
                break;
            outcome = reader.feed(QByteArrayView(buffer.data(), read));
        }
        return outcome;
    }

    // One attempt: the request out, the answer in, or why not.
    std::optional<QString> exchange(const QByteArray& head, const QByteArray& body,
                                    AnswerReader& reader) {
        QEventLoop loop;
        std::optional<QString> failure;
        bool finished = false;
        // The first result wins. One close can raise several of the signals below in turn, and a
        // later one must not replace a finished answer with an error text.
        const auto finish = [&](std::optional<QString> why) {
            if (finished)
                return;
            finished = true;
            failure = std::move(why);
            loop.quit();
        };
        const auto send = [&] {
            // A request is written whole at once; waiting to fill a segment
            // would only wait for the server's delayed acknowledgement.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (body.size() <= kReadPiece) {
                socket->write(head + body); // one segment for a small call
            } else {
                socket->write(head);
                socket->write(body);
            }
        };
        const auto onOutcome = [&](AnswerReader::Outcome outcome) {
            if (outcome == AnswerReader::Outcome::Done)
                finish(std::nullopt);
            else if (outcome == AnswerReader::Outcome::Corrupted)
                finish(kCorrupted);
        };
        QTcpSocket* s = socket.get();
        bool peerGone = false;
        QObject::connect(s, &QIODevice::readyRead, &loop, [&] {
            onOutcome(drain(reader, peerGone));
            if (peerGone) {
                onOutcome(reader.closed());
                finish(systemText(*s, route.host));
            }
        });
        QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, [&] {
            // Bytes that came before the error may complete the answer, so they are read first;
            // the finish below then has no effect.
            onOutcome(drain(reader, peerGone));
            // After any other error a body that runs to the close counts as broken off, not as
            // whole.
            if (s->error() == QAbstractSocket::RemoteHostClosedError)
                onOutcome(reader.closed());
            finish(systemText(*s, route.host));
        });
        QObject::connect(s, &QAbstractSocket::disconnected, &loop, [&] {
            onOutcome(drain(reader, peerGone));
            onOutcome(reader.closed());
            finish(QStringLiteral("Connection closed"));
        });
        if (auto* secure = qobject_cast<QSslSocket*>(s))
            QObject::connect(secure, &QSslSocket::encrypted, &loop, send);
        else
            QObject::connect(s, &QAbstractSocket::connected, &loop, send);
        // A reused socket will not emit connected or encrypted again, so the request goes out at
        // once.
        if (isReady())
            send();
        // Connecting may have failed before the handlers above were attached; no signal would
        // follow and the loop would wait forever.
        if (s->state() == QAbstractSocket::UnconnectedState)
            finish(systemText(*s, route.host));
        // finish may have run already, and quit has no effect on a loop that is not running yet;
        // the flag is what keeps this from blocking.
        while (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The handlers refer to locals of this call, while the socket may be kept for the next
        // one.
        s->disconnect(&loop);
        return failure;
    }
};

HttpChannel::HttpChannel() : d(std::make_unique<Private>()) {}

// Uses drop instead of plain destruction, because a socket living on another thread has to be left
// to that thread.
HttpChannel::~HttpChannel() {
    d->drop();
}

Exchanged HttpChannel::post(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& fields,
                            const QByteArray& body, AnswerSink& sink) {
    // The proxy look-up may ask the desktop's settings: once per address.
    if (url != d->routedUrl) {
        // Only the latest address is remembered: calls to A, B and A again look the proxy up three
        // times.
        d->cachedRoute = routeFor(url);
        d->routedUrl = url;
    }
    const Route route = d->cachedRoute;
    if (route.scheme != QLatin1String("http") && route.scheme != QLatin1String("https"))
        throw NoAnswer{QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme())};
    const QByteArray head = requestHead(url, route, fields, body.size());
    for (int attempt = 0;; ++attempt) {
        d->connectTo(route);
        // connectTo clears servedBefore whenever it opens a new socket, so this tells whether the
        // connection was reused.
        const bool reused = d->servedBefore;
        AnswerReader reader(sink);
        const std::optional<QString> failure = d->exchange(head, body, reader);
        // An answer that came before the whole request went out leaves the
        // connection in no state to carry another.
        if (!failure && reader.keepsAlive() && d->socket->bytesToWrite() == 0) {
            d->servedBefore = true;
        } else {
            d->drop();
        }
        if (reader.hasHead())
            return Exchanged{reader.head(), failure.value_or(QString())};
        // The drop above has removed the dead socket, so the second attempt opens a fresh one and
        // reused is then false. No byte came, so the sink has received nothing from the first
        // attempt. A failure on a fresh connection, or after part of a head, goes to the caller.
        if (reused && attempt == 0 && !reader.receivedAnything())
            continue;
        throw NoAnswer{failure.value_or(kCorrupted)};
    }
}

} // namespace remotedata
