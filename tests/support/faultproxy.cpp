#include "faultproxy.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// How long the server may take over one answer before the proxy gives up on
// it; far above any answer of the tests, so only a hung server reaches it.
constexpr int kAnswerTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 10000;

void closeSocket(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    int failed = fd;
    closeSocket(failed);
    return -1;
}

bool sendAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t sent =
            ::send(fd, bytes.data(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes = bytes.sliced(sent);
    }
    return true;
}

// Appends what one recv() brings; false when the peer closed or failed.
bool receiveInto(int fd, QByteArray& buffer) {
    char chunk[65536];
    ssize_t received = 0;
    do {
        received = ::recv(fd, chunk, sizeof chunk, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0)
        return false;
    buffer.append(chunk, received);
    return true;
}

qsizetype headerEnd(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    return end < 0 ? -1 : end + 4;
}

// The length of the first whole message in `buffer`, once it is all there.
std::optional<qsizetype> messageLength(const QByteArray& buffer) {
    const qsizetype bodyStart = headerEnd(buffer);
    if (bodyStart < 0)
        return std::nullopt;
    qsizetype bodyLength = 0;
    for (const QByteArray& line : buffer.left(bodyStart).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
            bodyLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = bodyStart + bodyLength;
    return buffer.size() >= total ? std::optional(total) : std::nullopt;
}

bool asksToClose(const QByteArray& answer) {
    const QByteArray headers = answer.left(headerEnd(answer)).toLower();
    return headers.contains("\r\nconnection: close");
}

// Exited means a zombie or gone: its sockets are closed by then.
bool hasExited(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || line.mid(nameEnd + 2, 1) == "Z";
}

} // namespace

// One client connection and, once a request has come, its own connection to
// the server.
struct FaultProxy::Connection {
    int client = -1;
    int server = -1;
    QByteArray pending; // bytes from the client not yet forwarded

    void close() {
        closeSocket(client);
        closeSocket(server);
    }
};

FaultProxy::FaultProxy(int serverPort) : m_serverPort(serverPort) {}

FaultProxy::~FaultProxy() {
    if (m_thread.joinable()) {
        const char stop = 's';
        while (::write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    closeSocket(m_listener);
    closeSocket(m_wakeRead);
    closeSocket(m_wakeWrite);
}

bool FaultProxy::start() {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot create a pipe");
        return false;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, SOMAXCONN) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1: %1")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

void FaultProxy::arm(Plan plan) {
    std::lock_guard lock(m_planMutex);
    m_plan = std::move(plan);
    m_fired = false;
}

bool FaultProxy::fired() const {
    return m_fired;
}

int FaultProxy::port() const {
    return m_port;
}

QString FaultProxy::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString FaultProxy::endpoint() const {
    return QStringLiteral("http://%1/brivola/quindar.dll/soap/IDmServer").arg(address());
}

QString FaultProxy::errorText() const {
    return m_error;
}

std::function<void()> FaultProxy::killProcess(qint64 pid) {
    return [pid] {
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
            return;
        const QDeadlineTimer deadline(kExitTimeoutMs);
        while (!hasExited(pid) && !deadline.hasExpired())
            QThread::msleep(5);
    };
}

// Waits on the listener, the wake-up pipe and every connection; a request
// that has come whole is handled at once, to its end: the client under test
// sends one request at a time.
void FaultProxy::run() {
    std::list<Connection> connections;
    std::vector<pollfd> watched;
    for (;;) {
        watched = {{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& connection : connections) {
            watched.push_back({connection.client, POLLIN, 0});
            watched.push_back({connection.server, POLLIN, 0}); // -1 is skipped
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0)
            break;
        size_t index = 2;
        for (auto it = connections.begin(); it != connections.end(); index += 2) {
            // An idle server connection only ever becomes readable when the
            // server closes it; the next request opens another.
            if (watched[index + 1].revents != 0)
                closeSocket(it->server);
            if (watched[index].revents != 0 && !readFromClient(*it)) {
                it->close();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        // Accepted last: the entries of `watched` are those of the connections
        // that were there when it was filled.
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                connections.push_back({client, -1, {}});
        }
    }
    for (Connection& connection : connections)
        connection.close();
}

bool FaultProxy::readFromClient(Connection& connection) {
    if (!receiveInto(connection.client, connection.pending))
        return false;
    while (const auto length = messageLength(connection.pending)) {
        const QByteArray request = connection.pending.left(*length);
        connection.pending.remove(0, *length);
        if (!exchange(connection, request))
            return false;
    }
    return true;
}

// Forwards one request and its answer, breaking them as the plan says.
// False closes the client's side.
bool FaultProxy::exchange(Connection& connection, const QByteArray& request) {
    if (connection.server < 0)
        connection.server = connectTo(m_serverPort);
    if (connection.server < 0)
        return false;
    const Plan plan = takePlanFor(request);
    if (plan.fault == Fault::CutRequest) {
        sendAll(connection.server, QByteArrayView(request).first(request.size() / 2));
        if (plan.hook)
            plan.hook();
        return false;
    }
    QByteArray answer;
    if (!sendAll(connection.server, request) || !readAnswer(connection.server, answer)) {
        // The server went away: the client gets what came, as without a proxy.
        sendAll(connection.client, answer);
        return false;
    }
    switch (plan.fault) {
    case Fault::LoseAnswer:
        if (plan.hook)
            plan.hook();
        return false;
    case Fault::CutAnswer: {
        const qsizetype bodyStart = headerEnd(answer);
        sendAll(connection.client,
                QByteArrayView(answer).first(bodyStart + (answer.size() - bodyStart) / 2));
        return false;
    }
    case Fault::DelayAnswer:
        if (waitReadable(m_wakeRead, plan.delayMs))
            return false; // the proxy is stopping
        break;
    case Fault::None:
    case Fault::CutRequest:
        break;
    }
    return sendAll(connection.client, answer) && !asksToClose(answer);
}

bool FaultProxy::readAnswer(int server, QByteArray& answer) {
    while (!messageLength(answer)) {
        if (!waitReadable(server, kAnswerTimeoutMs) || !receiveInto(server, answer))
            return false;
    }
    return true;
}

// False on time-out, and when the proxy is asked to stop.
bool FaultProxy::waitReadable(int fd, int timeoutMs) const {
    pollfd watched[] = {{fd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const nfds_t count = fd == m_wakeRead ? 1 : 2;
    int ready = 0;
    do {
        ready = ::poll(watched, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && watched[0].revents != 0 && (count == 1 || watched[1].revents == 0);
}

FaultProxy::Plan FaultProxy::takePlanFor(const QByteArray& request) {
    std::lock_guard lock(m_planMutex);
    if (m_plan.fault == Fault::None || m_fired ||
        !request.sliced(headerEnd(request)).contains(m_plan.trigger))
        return {};
    m_fired = true;
    return m_plan;
}

} // namespace testsupport
