#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <QByteArray>
#include <QString>
#include <thread>

namespace testsupport {

// A TCP proxy on 127.0.0.1, on an ephemeral port, in front of a local server,
// that breaks one HTTP exchange on purpose. It runs on its own thread with
// plain sockets, so it goes on working while the test's thread is blocked in
// a client call. It reads just enough HTTP/1.1 to find where a request and
// its answer end (the headers, then Content-Length bytes), several of them
// per kept-alive connection; answers without a length are not understood.
//
// The fault hits the first request whose body contains the trigger text;
// every other request passes through untouched, as does that one when no
// fault is armed.
class FaultProxy {
public:
    enum class Fault {
        None,
        // Half the request reaches the server; the hook runs; the client's
        // side is closed.
        CutRequest,
        // The whole request reaches the server and its whole answer comes
        // back; the hook runs; the client's side is closed without any of it.
        LoseAnswer,
        // The answer's headers and half its body reach the client; then its
        // side is closed.
        CutAnswer,
        // The whole answer is held back for delayMs, then forwarded.
        DelayAnswer,
    };

    struct Plan {
        Fault fault = Fault::None;
        QByteArray trigger;
        std::function<void()> hook; // runs on the proxy's thread
        int delayMs = 0;
    };

    explicit FaultProxy(int serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    // Listens and starts the proxy's thread; false, with the reason in
    // errorText(), when it cannot listen.
    bool start();
    void arm(Plan plan); // replaces a plan that has not fired yet
    bool fired() const;  // the armed fault has hit a request

    int port() const;
    QString address() const;  // "127.0.0.1:PORT"
    QString endpoint() const; // the SOAP endpoint through the proxy
    QString errorText() const;

    // A hook that kills a process with SIGKILL and returns once it has exited,
    // its sockets closed; it does not reap it, so its owner still can.
    static std::function<void()> killProcess(qint64 pid);

private:
    struct Connection;

    void run();
    void acceptConnection();
    bool readFromClient(Connection& connection);
    bool exchange(Connection& connection, const QByteArray& request);
    bool readAnswer(int server, QByteArray& answer);
    bool waitReadable(int fd, int timeoutMs) const;
    Plan takePlanFor(const QByteArray& request);

    int m_serverPort;
    int m_port = 0;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    QString m_error;
    std::thread m_thread;
    std::mutex m_planMutex;
    Plan m_plan;
    std::atomic<bool> m_fired = false;
};

} // namespace testsupport
