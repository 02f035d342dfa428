#pragma once

#include "httphandlers.h"

#include <functional>
#include <memory>
#include <string>

namespace appserver {

// What one client may cost the server before it is turned away.
struct HttpLimits {
    qint64 maxRequestBytes = 256LL * 1024 * 1024;  // one body; larger gets 413
    qint64 maxHeldBodyBytes = 512LL * 1024 * 1024; // bodies held at once; past it 503
    int requestDeadlineMs = 30000; // a request must arrive whole within this; else 408
    int idleKeepAliveMs = 30000;   // an idle kept-alive connection is closed after this
    int maxConnectionsPerAddress = 128;
    int workers = 16; // calls answered at once
};

// An HTTP/1.1 server for the stand-in server's few kinds of request.
//
// One thread reads every connection without blocking until its request is
// whole (headers and Content-Length body), so a client that sends slowly
// holds no worker and is cut off at the deadline; only whole requests reach
// the workers, which answer them and hand the connection back. Refusals
// that need no body (limits, codings, credentials) are answered from the
// headers alone.
class HttpServer {
public:
    // `screen` looks at a request whose body has not been read and answers a
    // refusal or nothing; `handle` answers a whole request. Both run on
    // server threads, several at once.
    using Screen = std::function<std::optional<HttpReply>(const HttpRequest&)>;
    using Handler = std::function<HttpReply(HttpRequest)>; // the request is consumed

    HttpServer(HttpLimits limits, Screen screen, Handler handle);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on HOST:PORT (port 0: a free one); answers the port. Throws with
    // "address in use" when another socket holds it.
    int bind(const std::string& host, int port);

    // Serves until stop(); answers false when the listening socket failed.
    bool run();

    // Accepts and reads no more requests; returns once the calls being
    // answered are done. Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The reply's body as it goes out: gzipped when small and the client takes
// gzip; large SOAP answers stay plain and are encoded as they are sent.
struct OutgoingBody {
    QByteArray bytes;
    std::shared_ptr<AnswerBody> answer; // in place of bytes
    bool gzipped = false;
    qsizetype size() const { return answer ? answer->size() : bytes.size(); }
};
OutgoingBody outgoingBody(HttpReply& reply, const QByteArray& acceptEncoding);

} // namespace appserver
