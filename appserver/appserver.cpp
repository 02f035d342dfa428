#include "appserver.h"

#include "databases.h"
#include "httphandlers.h"
#include "httpserver.h"
#include "requestlog.h"
#include "soapservice.h"
#include "wire/soapmessages.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <QProcessEnvironment>
#include <thread>
#include <unistd.h>

namespace appserver {

namespace {

HttpLimits limitsOf(const ServerOptions& options) {
    HttpLimits limits;
    limits.maxRequestBytes = options.maxRequestBytes;
    limits.maxHeldBodyBytes = options.maxHeldRequestBytes;
    limits.requestDeadlineMs = options.requestDeadlineMs;
    limits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    return limits;
}

HttpReply notFound() {
    HttpReply reply;
    reply.status = 404;
    reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    reply.body = QByteArrayLiteral("Not found\n");
    return reply;
}

} // namespace

struct AppServer::Impl {
    explicit Impl(const ServerOptions& options)
        : options(options),
          http(
              limitsOf(options), [this](const HttpRequest& request) { return refuse(request); },
              [this](HttpRequest request) { return route(std::move(request)); }),
          port(http.bind(options.host.toStdString(), options.port)),
          databases(Databases::openOrCreate(options.dataFolder, options.statementTimeoutMs)),
          service(databases) {
        if (!options.requestLog.isEmpty())
            log = std::make_unique<RequestLog>(options.requestLog);
        if (!options.user.isEmpty())
            authentication = std::make_unique<BasicAuthentication>(options.user, options.password);
        soap = std::make_unique<SoapHandler>(service, log.get());
    }

    // Credentials and the body's framing are checked before the body is read.
    std::optional<HttpReply> refuse(const HttpRequest& request) const {
        if (authentication) {
            if (auto refusal = authentication->refuse(request))
                return refusal;
        }
        return refuseUnboundedBody(request);
    }

    HttpReply route(HttpRequest request) {
        if (request.method == "POST" && request.path == wire::kEndpointPath)
            return soap->handle(std::move(request));
        if (request.method == "GET" && request.path == wire::kWsdlPath)
            return wsdl.handle(std::move(request));
        return notFound();
    }

    // The address is taken before the databases are opened: a second server
    // started on a port in use stops there, without touching the data.
    ServerOptions options;
    std::atomic<bool> stopping = false;
    HttpServer http;
    int port;
    Databases databases;
    SoapService service;
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<BasicAuthentication> authentication;
    std::unique_ptr<SoapHandler> soap;
    WsdlHandler wsdl;
};

AppServer::AppServer(const ServerOptions& options) : m_impl(std::make_unique<Impl>(options)) {}

AppServer::~AppServer() = default;

int AppServer::port() const {
    return m_impl->port;
}

void AppServer::start(std::function<void()> onEnd) {
    std::thread listener([this, onEnd = std::move(onEnd)] {
        const bool failed = !m_impl->http.run();
        if (failed && !m_impl->stopping && onEnd)
            onEnd();
    });
    // The listener is never joined: the process ends right after shutdown.
    listener.detach();
}

void AppServer::shutdown() {
    m_impl->stopping = true;
    m_impl->http.stop();
    m_impl->databases.business->close();
    m_impl->databases.product->close();
    db::shutdownEngine();
}

namespace {

// SIGINT and SIGTERM are blocked in every thread and taken by one waiting
// thread, which stops the server; no work happens in a signal handler.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Serves until SIGINT or SIGTERM, then shuts down and leaves the process at
// once, without waiting for idle kept-alive connections.
[[noreturn]] void serve(const ServerOptions& options) {
    AppServer server(options);
    const int port = server.port();
    std::atomic<bool> failed = false;
    server.start([&failed] {
        failed = true;
        kill(getpid(), SIGTERM);
    });
    const QString host = options.host.contains(u':') ? u'[' + options.host + u']' : options.host;
    std::printf("listening on http://%s:%d\n", host.toUtf8().constData(), port);
    std::fflush(stdout);
    const sigset_t signals = stopSignals();
    int received = 0;
    sigwait(&signals, &received);
    server.shutdown();
    if (failed)
        std::fprintf(stderr, "brivola-appserver: listening failed\n");
    std::fflush(nullptr);
    std::_Exit(failed ? 1 : 0);
}

} // namespace

int runAppServer(const QStringList& arguments) {
    // Each thread that allocates would otherwise get an allocator pool of its
    // own, kept after a large answer; two pools keep the resident size close
    // to what the calls in progress need.
    mallopt(M_ARENA_MAX, 2);
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const auto parsed = parseOptions(arguments, QProcessEnvironment::systemEnvironment());
    if (const auto* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "brivola-appserver: %s\n%s\n", error->toUtf8().constData(),
                     usage().toUtf8().constData());
        return 2;
    }
    try {
        serve(std::get<ServerOptions>(parsed));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "brivola-appserver: %s\n", error.what());
        return 1;
    }
}

} // namespace appserver
