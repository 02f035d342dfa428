#include "appserver.h"

#include "compression.h"
#include "databases.h"
#include "httphandlers.h"
#include "requestlog.h"
#include "soapservice.h"
#include "wire/soapmessages.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <mutex>
#include <pthread.h>
#include <QProcessEnvironment>
#include <thread>
#include <unistd.h>
#include <vector>

namespace appserver {

namespace {

// A kept-alive connection holds its worker until it has been idle for the
// keep-alive time, so this is how many desktops can be connected at once; one
// more waits for a worker. Database work is serialised anyway, so an idle
// worker costs only its stack.
constexpr size_t kWorkerThreads = 64;

// Larger answers go out uncompressed even when the client accepts gzip:
// compressing 100 MB of Base64 templates takes seconds, longer than sending
// them over the loopback or a local network this server runs on.
constexpr qsizetype kLargestCompressedBody = 4 * 1024 * 1024;

// The request body is viewed, not copied: it lives until the handler returns.
HttpRequest toHttpRequest(const httplib::Request& request) {
    HttpRequest converted;
    converted.method = QByteArray::fromStdString(request.method);
    converted.path = QByteArray::fromStdString(request.path);
    converted.body =
        QByteArray::fromRawData(request.body.data(), static_cast<qsizetype>(request.body.size()));
    converted.authorization = QByteArray::fromStdString(request.get_header_value("Authorization"));
    converted.saveKey = QByteArray::fromStdString(request.get_header_value(wire::kSaveKeyHeader));
    converted.contentEncoding =
        QByteArray::fromStdString(request.get_header_value("Content-Encoding"));
    converted.transferEncoding =
        QByteArray::fromStdString(request.get_header_value("Transfer-Encoding"));
    return converted;
}

// A large SOAP answer goes out through a content provider that encodes the
// Base64 of its packet chunk by chunk as the socket takes it: the envelope
// text is never held whole.
void provideAnswer(wire::AnswerText answer, const QByteArray& contentType,
                   httplib::Response& response) {
    auto text = std::make_shared<const wire::AnswerText>(std::move(answer));
    response.set_content_provider(
        static_cast<size_t>(text->size()), contentType.toStdString(),
        [text, chunk = std::vector<char>()](size_t offset, size_t length,
                                            httplib::DataSink& sink) mutable {
            constexpr size_t kChunk = 1 << 20;
            chunk.resize(std::min(length, kChunk));
            const qsizetype read = text->read(static_cast<qsizetype>(offset), chunk.data(),
                                              static_cast<qsizetype>(chunk.size()));
            return read > 0 && sink.write(chunk.data(), static_cast<size_t>(read));
        });
}

// The body goes out from the reply's own buffer through a content provider:
// no second copy of a large answer, and the library leaves its coding alone
// (its own compressor would prefer brotli at its slowest setting).
void fillResponse(const httplib::Request& request, HttpReply reply, httplib::Response& response) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name.toStdString(), value.toStdString());
    if (reply.answer) {
        if (reply.answer->size() > kLargestCompressedBody) {
            provideAnswer(std::move(*reply.answer), reply.contentType, response);
            return;
        }
        reply.body = reply.answer->toByteArray();
    }
    if (!reply.body.isEmpty() && reply.body.size() <= kLargestCompressedBody &&
        acceptsGzip(QByteArray::fromStdString(request.get_header_value("Accept-Encoding")))) {
        reply.body = gzip(reply.body);
        response.set_header("Content-Encoding", "gzip");
        response.set_header("Vary", "Accept-Encoding");
    }
    if (reply.body.isEmpty()) {
        response.set_content(std::string(), reply.contentType.toStdString());
        return;
    }
    auto body = std::make_shared<const QByteArray>(std::move(reply.body));
    response.set_content_provider(
        static_cast<size_t>(body->size()), reply.contentType.toStdString(),
        [body](size_t offset, size_t length, httplib::DataSink& sink) {
            constexpr size_t kChunk = 1 << 20;
            return sink.write(body->constData() + offset, std::min(length, kChunk));
        });
}

} // namespace

struct AppServer::Impl {
    explicit Impl(const ServerOptions& options)
        : options(options), databases(Databases::openOrCreate(options.dataFolder)),
          service(databases) {
        if (!options.requestLog.isEmpty())
            log = std::make_unique<RequestLog>(options.requestLog);
        if (!options.user.isEmpty())
            authentication = std::make_unique<BasicAuthentication>(options.user, options.password);
        soap = std::make_unique<SoapHandler>(service, log.get());
        configure();
    }

    void configure() {
        http.new_task_queue = [] {
            return new httplib::ThreadPool(kWorkerThreads);
        };
        http.set_payload_max_length(static_cast<size_t>(options.maxRequestBytes));
        // Answers leave in more than one write; without this each call waits out
        // the peer's delayed acknowledgement (tens of milliseconds on loopback).
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(1000);
        http.set_keep_alive_timeout(30);
        // Credentials and the body's framing are checked before the body is read.
        http.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                const auto refusal = refuse(toHttpRequest(request));
                if (!refusal)
                    return httplib::Server::HandlerResponse::Unhandled;
                fillResponse(request, *refusal, response);
                return httplib::Server::HandlerResponse::Handled;
            });
        route(wire::kEndpointPath, true, *soap);
        route(wire::kWsdlPath, false, wsdl);
    }

    std::optional<HttpReply> refuse(const HttpRequest& request) const {
        if (authentication) {
            if (auto refusal = authentication->refuse(request))
                return refusal;
        }
        return refuseUnboundedBody(request);
    }

    void route(const char* path, bool post, RequestHandler& handler) {
        const auto serve = [this, &handler](const httplib::Request& request,
                                            httplib::Response& response) {
            CallInProgress call(*this);
            if (stopping) {
                response.status = 503;
                response.set_header("Connection", "close");
                return;
            }
            fillResponse(request, handler.handle(toHttpRequest(request)), response);
        };
        if (post)
            http.Post(path, serve);
        else
            http.Get(path, serve);
    }

    // Counts the calls being answered, so that shutdown can wait for them.
    struct CallInProgress {
        explicit CallInProgress(Impl& impl) : impl(impl) {
            std::lock_guard lock(impl.callsMutex);
            ++impl.calls;
        }
        ~CallInProgress() {
            std::lock_guard lock(impl.callsMutex);
            if (--impl.calls == 0)
                impl.callsDone.notify_all();
        }
        Impl& impl;
    };

    void waitForCalls() {
        std::unique_lock lock(callsMutex);
        callsDone.wait(lock, [this] { return calls == 0; });
    }

    ServerOptions options;
    std::atomic<bool> stopping = false;
    std::mutex callsMutex;
    std::condition_variable callsDone;
    int calls = 0;
    std::thread listener;
    Databases databases;
    SoapService service;
    std::unique_ptr<RequestLog> log;
    std::unique_ptr<BasicAuthentication> authentication;
    std::unique_ptr<SoapHandler> soap;
    WsdlHandler wsdl;
    httplib::Server http;
};

AppServer::AppServer(const ServerOptions& options) : m_impl(std::make_unique<Impl>(options)) {}

AppServer::~AppServer() = default;

int AppServer::bind() {
    const std::string host = m_impl->options.host.toStdString();
    if (m_impl->options.port == 0) {
        const int port = m_impl->http.bind_to_any_port(host);
        if (port <= 0)
            throw std::runtime_error("cannot listen on " + host);
        return port;
    }
    if (!m_impl->http.bind_to_port(host, m_impl->options.port))
        throw std::runtime_error("cannot listen on " + host + ":" +
                                 std::to_string(m_impl->options.port));
    return m_impl->options.port;
}

void AppServer::start(std::function<void()> onEnd) {
    m_impl->listener = std::thread([this, onEnd = std::move(onEnd)] {
        m_impl->http.listen_after_bind();
        if (!m_impl->stopping && onEnd)
            onEnd();
    });
    // The listener is never joined: it ends only with the process, or after
    // its connections close.
    m_impl->listener.detach();
}

void AppServer::shutdown() {
    m_impl->stopping = true;
    m_impl->http.stop();
    m_impl->waitForCalls();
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
// once: the HTTP library would otherwise wait for every idle kept-alive
// connection to time out.
[[noreturn]] void serve(const ServerOptions& options) {
    AppServer server(options);
    const int port = server.bind();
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
