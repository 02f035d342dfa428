#include "httpserver.h"

#include "compression.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace appserver {

namespace {

using Clock = std::chrono::steady_clock;

// Connections the kernel queues before they are accepted: a burst of a few
// hundred desktops connecting at the same instant all get through.
constexpr int kListenBacklog = 1024;
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
// A peer that takes nothing of an answer for this long is dropped.
constexpr int kWriteStallMs = 30000;
// Larger answers go out uncompressed even when the client accepts gzip:
// compressing 100 MB of Base64 templates takes seconds, longer than sending
// them over the loopback or a local network this server runs on.
constexpr qsizetype kLargestCompressedBody = 4 * 1024 * 1024;
// Smaller answers go out uncompressed too. One that fits in the first flight
// of TCP segments (ten of them, about 14 KiB) takes one round trip either
// way, and compressing and expanding a few kilobytes, even at zlib's fastest
// level, takes longer than sending the bytes it saves over loopback or a
// gigabit network: without it the server's processor time for a typical
// small query fell from 0.26 to 0.22 ms.
constexpr qsizetype kSmallestCompressedBody = 16 * 1024;
// After a large answer the freed memory goes back to the system at once.
constexpr qsizetype kTrimAfterBytes = 8 * 1024 * 1024;

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

HttpReply plainReply(int status, const char* text) {
    HttpReply reply;
    reply.status = status;
    reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    reply.body = QByteArray(text) + '\n';
    return reply;
}

// Writes all of `data`, waiting for the socket as needed; false when the
// peer went away or stalled.
bool sendAll(int fd, const char* data, qsizetype length) {
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            length -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd, POLLOUT, 0};
            if (::poll(&waiting, 1, kWriteStallMs) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// The reading thread never waits on a peer: what does not fit in the
// socket's buffer at once is not sent, and the connection is dropped.
bool sendAtOnce(int fd, const QByteArray& bytes) {
    const ssize_t sent = ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == bytes.size();
}

QByteArray headOf(const HttpReply& reply, const OutgoingBody& body, bool keepAlive) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (body.gzipped)
        head += "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

bool sendBody(int fd, const OutgoingBody& body) {
    if (!body.answer)
        return sendAll(fd, body.bytes.constData(), body.bytes.size());
    return body.answer->writeTo(
        [fd](const char* data, qsizetype size) { return sendAll(fd, data, size); });
}

// A small answer leaves in one write with its head, so the client wakes
// once for it; a large one follows its head.
constexpr qsizetype kJoinedBodyBytes = 64 * 1024;

bool sendReply(int fd, HttpReply& reply, const QByteArray& acceptEncoding, bool keepAlive) {
    const OutgoingBody body = outgoingBody(reply, acceptEncoding);
    QByteArray head = headOf(reply, body, keepAlive);
    if (!body.answer && body.bytes.size() <= kJoinedBodyBytes) {
        head += body.bytes;
        return sendAll(fd, head.constData(), head.size());
    }
    return sendAll(fd, head.constData(), head.size()) && sendBody(fd, body);
}

void closeSocket(int fd) {
    if (fd >= 0)
        ::close(fd);
}

std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

// --- request heads ---------------------------------------------------------

struct Head {
    HttpRequest request;
    qint64 contentLength = 0;
    bool keepAlive = true;
    bool expectsContinue = false;
    int refusal = 0; // a status when the head itself is unusable
};

bool equalsIgnoringCase(QByteArrayView a, const char* b) {
    return a.compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// Content-Length, given once or repeated with the same value; anything else
// (two values, a list, no number) makes the framing unknowable.
bool takeContentLength(QByteArrayView value, Head& head, bool& seen) {
    bool ok = false;
    const QByteArray trimmed = value.trimmed().toByteArray();
    const qint64 length = trimmed.toLongLong(&ok);
    if (!ok || length < 0 || trimmed.startsWith('+') || trimmed.startsWith('-'))
        return false;
    if (seen && length != head.contentLength)
        return false;
    seen = true;
    head.contentLength = length;
    return true;
}

Head parseHead(QByteArrayView text) {
    Head head;
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> split;
        qsizetype from = 0;
        for (qsizetype at; (at = text.indexOf("\r\n", from)) >= 0; from = at + 2)
            split.append(text.sliced(from, at - from));
        return split;
    }();
    const QList<QByteArray> requestLine = lines.value(0).toByteArray().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        head.refusal = 400;
        return head;
    }
    head.request.method = requestLine[0];
    const qsizetype query = requestLine[1].indexOf('?');
    head.request.path = query < 0 ? requestLine[1] : requestLine[1].first(query);
    head.keepAlive = requestLine[2] == "HTTP/1.1";
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
            head.refusal = 400; // no name, or a folded line
            return head;
        }
        const QByteArrayView name = line.first(colon);
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (equalsIgnoringCase(name, "Content-Length")) {
            if (!takeContentLength(value, head, lengthSeen)) {
                head.refusal = 400;
                return head;
            }
        } else if (equalsIgnoringCase(name, "Connection")) {
            if (value.contains("close") || value.contains("Close"))
                head.keepAlive = false;
            else if (value.compare("keep-alive", Qt::CaseInsensitive) == 0)
                head.keepAlive = true;
        } else if (equalsIgnoringCase(name, "Expect")) {
            head.expectsContinue = value.compare("100-continue", Qt::CaseInsensitive) == 0;
        } else if (equalsIgnoringCase(name, "Authorization")) {
            head.request.authorization = value;
        } else if (equalsIgnoringCase(name, wire::kSaveKeyHeader)) {
            head.request.saveKey = value;
        } else if (equalsIgnoringCase(name, "Content-Encoding")) {
            head.request.contentEncoding = value;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            head.request.transferEncoding = value;
        } else if (equalsIgnoringCase(name, "Accept-Encoding")) {
            head.request.acceptEncoding = value;
        }
    }
    return head;
}

} // namespace

OutgoingBody outgoingBody(HttpReply& reply, const QByteArray& acceptEncoding) {
    OutgoingBody body;
    if (reply.answer && reply.answer->size() > kLargestCompressedBody) {
        body.answer = std::move(reply.answer);
        return body;
    }
    body.bytes = reply.answer ? reply.answer->toByteArray() : std::move(reply.body);
    if (body.bytes.size() > kSmallestCompressedBody &&
        body.bytes.size() <= kLargestCompressedBody && acceptsGzip(acceptEncoding)) {
        body.bytes = gzip(body.bytes);
        body.gzipped = true;
    }
    return body;
}

// --- the server ------------------------------------------------------------

struct HttpServer::Impl {
    // One client connection while the reading thread owns it.
    struct Connection {
        int fd = -1;
        std::string address;
        QByteArray head; // bytes of the request head read so far
        Head parsed;     // once the head is whole
        bool headDone = false;
        QByteArray body; // sized to Content-Length once the head is whole
        qsizetype bodyRead = 0;
        qint64 heldBytes = 0;      // of the held-bodies budget
        Clock::time_point started; // of the request, or of the idle wait
        bool requestStarted = false;
        bool draining = false; // answered a refusal; reading to the end before closing
        QByteArray pipelined;  // bytes of the next request read with this one's body
    };

    // A whole request on its way to a worker.
    struct Job {
        int fd = -1;
        std::string address;
        Head head;
        qint64 heldBytes = 0;
        QByteArray pipelined;
    };

    Impl(HttpLimits limits, Screen screen, Handler handle)
        : limits(limits), screen(std::move(screen)), handle(std::move(handle)) {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
            throw std::runtime_error("cannot create the server's wake-up event");
    }

    ~Impl() {
        for (auto& [fd, connection] : connections)
            closeSocket(fd);
        closeSocket(listenFd);
        closeSocket(wakeFd);
    }

    // --- listening ---

    int bind(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            throw std::runtime_error("cannot listen on " + host + ": unknown address");
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("cannot listen on " + host + ": " + std::strerror(errno));
        // SO_REUSEADDR lets a restarted server take its port back from
        // connections closing down, and still refuses a second listener.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 ||
            ::listen(fd, kListenBacklog) != 0) {
            const int error = errno;
            ::close(fd);
            const std::string where = "cannot listen on " + host + ":" + service + ": ";
            throw std::runtime_error(
                where + (error == EADDRINUSE ? "address in use" : std::strerror(error)));
        }
        listenFd = fd;
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                 : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    }

    // --- the reading thread ---

    bool run() {
        std::vector<std::thread> pool;
        for (int i = 0; i < limits.workers; ++i)
            pool.emplace_back([this] { work(); });
        const bool ok = readLoop();
        {
            std::lock_guard lock(jobsMutex);
            workersStop = true;
        }
        jobsReady.notify_all();
        for (std::thread& worker : pool)
            worker.join();
        return ok;
    }

    bool readLoop() {
        std::vector<pollfd> polled;
        while (!stopping) {
            takeBackConnections();
            polled.clear();
            polled.push_back({listenFd, POLLIN, 0});
            polled.push_back({wakeFd, POLLIN, 0});
            for (const auto& [fd, connection] : connections)
                polled.push_back({fd, POLLIN, 0});
            const int ready = ::poll(polled.data(), polled.size(), 100);
            if (ready < 0 && errno != EINTR)
                return false;
            if (polled[0].revents & (POLLERR | POLLNVAL))
                return false;
            if (polled[0].revents & POLLIN)
                acceptAll();
            if (polled[1].revents & POLLIN) {
                eventfd_t ignored = 0;
                ::eventfd_read(wakeFd, &ignored);
            }
            for (size_t i = 2; i < polled.size(); ++i) {
                if (polled[i].revents)
                    readFrom(polled[i].fd);
            }
            expireLateConnections();
        }
        return true;
    }

    void acceptAll() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Answers leave in more than one write; without this each call waits
            // out the peer's delayed acknowledgement.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::string address = addressText(peer);
            const bool overCap = perAddress[address] >= limits.maxConnectionsPerAddress;
            ++perAddress[address];
            Connection& connection = connections[fd];
            connection.fd = fd;
            connection.address = address;
            connection.started = Clock::now();
            if (overCap)
                refuse(connection, plainReply(503, "Too many connections from this address"));
        }
    }

    void readFrom(int fd) {
        Connection& connection = connections.at(fd);
        if (connection.draining)
            return drain(connection);
        if (!connection.headDone)
            return readHead(connection);
        readBody(connection);
    }

    void readHead(Connection& connection) {
        char buffer[kReadChunk];
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                forget(connection.fd);
            return;
        }
        if (!connection.requestStarted) {
            connection.requestStarted = true;
            connection.started = Clock::now();
        }
        connection.head.append(buffer, got);
        takeHead(connection);
    }

    // Starts on the request once its head is whole.
    void takeHead(Connection& connection) {
        const qsizetype end = connection.head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection.head.size() > kMaxHeadBytes)
                refuse(connection, plainReply(431, "Request head too large"));
            return;
        }
        const QByteArray rest = connection.head.sliced(end + 4);
        connection.parsed = parseHead(QByteArrayView(connection.head).first(end + 2));
        connection.head.clear();
        connection.headDone = true;
        startBody(connection, rest);
    }

    void startBody(Connection& connection, const QByteArray& alreadyRead) {
        Head& head = connection.parsed;
        if (head.refusal)
            return refuse(connection, plainReply(head.refusal, "Malformed request head"));
        if (stopping)
            return refuse(connection, plainReply(503, "The server is stopping"));
        if (auto refusal = screen(head.request))
            return refuse(connection, std::move(*refusal));
        if (head.contentLength > limits.maxRequestBytes)
            return refuse(connection, plainReply(413, "Request body too large"));
        if (!reserveBody(head.contentLength))
            return refuse(connection, plainReply(503, "The server is holding too many requests"));
        connection.heldBytes = head.contentLength;
        if (head.expectsContinue && head.contentLength > alreadyRead.size())
            sendAtOnce(connection.fd, QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
        // Pages of a large body are touched only as its bytes arrive.
        connection.body = QByteArray(head.contentLength, Qt::Uninitialized);
        const qsizetype usable = std::min<qsizetype>(alreadyRead.size(), head.contentLength);
        std::memcpy(connection.body.data(), alreadyRead.constData(), size_t(usable));
        connection.bodyRead = usable;
        // Bytes past the body are the next request, sent before this one
        // was answered; they wait with the connection.
        connection.pipelined = alreadyRead.sliced(usable);
        finishIfWhole(connection);
    }

    void readBody(Connection& connection) {
        const qsizetype wanted =
            std::min<qsizetype>(connection.body.size() - connection.bodyRead, 1 << 20);
        const ssize_t got =
            ::recv(connection.fd, connection.body.data() + connection.bodyRead, size_t(wanted), 0);
        if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                forget(connection.fd);
            return;
        }
        connection.bodyRead += got;
        finishIfWhole(connection);
    }

    void finishIfWhole(Connection& connection) {
        if (connection.bodyRead < connection.body.size())
            return;
        Job job;
        job.fd = connection.fd;
        job.address = connection.address;
        job.head = std::move(connection.parsed);
        job.head.request.body = std::move(connection.body);
        job.heldBytes = connection.heldBytes;
        job.pipelined = std::move(connection.pipelined);
        connections.erase(connection.fd); // the worker owns the socket now
        {
            std::lock_guard lock(jobsMutex);
            jobs.push_back(std::move(job));
        }
        jobsReady.notify_one();
    }

    // Answers a refusal and closes once the client has stopped sending: closing
    // with unread bytes would reset the connection before the answer is read.
    void refuse(Connection& connection, HttpReply reply) {
        releaseBody(connection.heldBytes);
        connection.heldBytes = 0;
        connection.body.clear();
        const OutgoingBody body = outgoingBody(reply, {});
        if (!sendAtOnce(connection.fd, headOf(reply, body, false) + body.bytes))
            return forget(connection.fd);
        ::shutdown(connection.fd, SHUT_WR);
        connection.draining = true;
        connection.started = Clock::now();
    }

    void drain(Connection& connection) {
        char buffer[kReadChunk];
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            forget(connection.fd);
    }

    void expireLateConnections() {
        const auto now = Clock::now();
        std::vector<int> late;
        for (auto& [fd, connection] : connections) {
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - connection.started)
                    .count();
            if (connection.draining) {
                if (waited > 2000)
                    late.push_back(fd);
            } else if (connection.requestStarted) {
                if (waited > limits.requestDeadlineMs)
                    refuse(connection, plainReply(408, "The request did not arrive in time"));
            } else if (waited > limits.idleKeepAliveMs) {
                late.push_back(fd);
            }
        }
        for (int fd : late)
            forget(fd);
    }

    void forget(int fd) {
        const auto found = connections.find(fd);
        if (found == connections.end())
            return;
        releaseBody(found->second.heldBytes);
        if (--perAddress[found->second.address] <= 0)
            perAddress.erase(found->second.address);
        ::close(fd);
        connections.erase(found);
    }

    // A connection a worker has answered goes back to waiting for its next request.
    void takeBackConnections() {
        std::deque<Job> returned;
        {
            std::lock_guard lock(returnMutex);
            returned.swap(returnedConnections);
        }
        for (Job& job : returned) {
            Connection& connection = connections[job.fd];
            connection.fd = job.fd;
            connection.address = std::move(job.address);
            connection.started = Clock::now();
            if (!job.pipelined.isEmpty()) {
                connection.requestStarted = true;
                connection.head = std::move(job.pipelined);
                takeHead(connection);
            }
        }
        std::vector<std::string> closed;
        {
            std::lock_guard lock(returnMutex);
            closed.swap(closedAddresses);
        }
        for (const std::string& address : closed) {
            if (--perAddress[address] <= 0)
                perAddress.erase(address);
        }
    }

    // --- the held-bodies budget ---

    bool reserveBody(qint64 bytes) {
        qint64 held = heldBodyBytes.load();
        do {
            if (held + bytes > limits.maxHeldBodyBytes)
                return false;
        } while (!heldBodyBytes.compare_exchange_weak(held, held + bytes));
        return true;
    }

    void releaseBody(qint64 bytes) { heldBodyBytes -= bytes; }

    // --- the workers ---

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(jobsMutex);
                jobsReady.wait(lock, [this] { return workersStop || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                ++busyWorkers;
            }
            answer(job);
            {
                std::lock_guard lock(jobsMutex);
                --busyWorkers;
            }
            jobsDone.notify_all();
        }
    }

    void answer(Job& job) {
        const bool keepAlive = job.head.keepAlive && !stopping;
        const QByteArray acceptEncoding = job.head.request.acceptEncoding;
        HttpReply reply;
        try {
            reply = handle(std::move(job.head.request));
        } catch (const std::exception&) {
            reply = plainReply(500, "The call failed on the server");
        }
        releaseBody(job.heldBytes);
        const qsizetype sent = reply.answer ? reply.answer->size() : reply.body.size();
        bool delivered = false;
        try {
            delivered = sendReply(job.fd, reply, acceptEncoding, keepAlive);
        } catch (const std::exception&) {
            // Writing failed part-way (the database went away, memory ran
            // out): the answer is cut short and the connection closed.
        }
        reply = {};
        if (sent > kTrimAfterBytes)
            ::malloc_trim(0);
        if (delivered && keepAlive) {
            std::lock_guard lock(returnMutex);
            returnedConnections.push_back(std::move(job));
        } else {
            ::close(job.fd);
            std::lock_guard lock(returnMutex);
            closedAddresses.push_back(job.address);
        }
        ::eventfd_write(wakeFd, 1);
    }

    void stop() {
        stopping = true;
        ::eventfd_write(wakeFd, 1);
        std::unique_lock lock(jobsMutex);
        jobsDone.wait(lock, [this] { return jobs.empty() && busyWorkers == 0; });
    }

    HttpLimits limits;
    Screen screen;
    Handler handle;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping = false;
    std::atomic<qint64> heldBodyBytes = 0;

    // Owned by the reading thread.
    std::map<int, Connection> connections;
    std::map<std::string, int> perAddress;

    std::mutex jobsMutex;
    std::condition_variable jobsReady;
    std::condition_variable jobsDone;
    std::deque<Job> jobs;
    int busyWorkers = 0;
    bool workersStop = false;

    std::mutex returnMutex;
    std::deque<Job> returnedConnections;
    std::vector<std::string> closedAddresses;
};

HttpServer::HttpServer(HttpLimits limits, Screen screen, Handler handle)
    : m_impl(std::make_unique<Impl>(limits, std::move(screen), std::move(handle))) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
    return m_impl->bind(host, port);
}

bool HttpServer::run() {
    return m_impl->run();
}

void HttpServer::stop() {
    m_impl->stop();
}

} // namespace appserver
