#pragma once

// A small HTTP server on 127.0.0.1 for answers the stand-in server never
// gives (odd statuses, empty or broken packets) and for looking at exactly
// what the client sent. Runs cpp-httplib on its own thread.
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <QByteArray>
#include <QList>
#include <QString>
#include <thread>

struct FakeAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent this many bytes at a time, each on its own and in chunked
    // framing, when not 0.
    qsizetype pieceSize = 0;
    // The connection is dropped after this many bytes of the body, when set;
    // the head still declares the whole length.
    qsizetype cutAt = -1;
};

class FakeServer {
public:
    using Handler = std::function<FakeAnswer(const httplib::Request&)>;

    explicit FakeServer(Handler handler) : m_handler(std::move(handler)) {
        m_server.Post(R"(/.*)", [this](const httplib::Request& request,
                                       httplib::Response& response) { answer(request, response); });
        m_server.set_tcp_nodelay(true); // small pieces go out one by one
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing before the server runs, and the thread would
        // then wait for connections forever.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeServer() {
        m_server.stop();
        m_thread.join();
    }

    QString url(const QString& path = QStringLiteral("/brivola/quindar.dll/soap/IDmServer")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    QList<QByteArray> bodies() const {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    QList<httplib::Headers> headers() const {
        std::lock_guard lock(m_mutex);
        return m_headers;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(m_mutex);
            m_bodies.append(QByteArray::fromStdString(request.body));
            m_headers.append(request.headers);
        }
        const FakeAnswer answer = m_handler(request);
        response.status = answer.status;
        std::string contentType = "text/xml; charset=utf-8";
        for (const auto& [name, value] : answer.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                contentType = value.toStdString();
            else
                response.set_header(name.toStdString(), value.toStdString());
        }
        if (answer.pieceSize > 0 || answer.cutAt >= 0)
            sendInPieces(answer, contentType, response);
        else
            response.set_content(answer.body.toStdString(), contentType);
    }

    static void sendInPieces(const FakeAnswer& answer, const std::string& contentType,
                             httplib::Response& response) {
        auto body = std::make_shared<std::string>(answer.body.toStdString());
        const std::size_t piece = answer.pieceSize > 0 ? answer.pieceSize : body->size();
        const std::size_t cut = answer.cutAt >= 0 ? std::size_t(answer.cutAt) : body->size();
        const auto provide = [body, piece, cut](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= cut) {
                if (cut < body->size())
                    return false; // drops the connection
                sink.done();
                return true;
            }
            sink.write(body->data() + offset, std::min(piece, cut - offset));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return true;
        };
        // A whole answer in pieces goes chunked; a cut one declares its length.
        if (answer.cutAt < 0)
            response.set_chunked_content_provider(contentType, provide);
        else
            response.set_content_provider(
                body->size(), contentType,
                [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return provide(offset, sink);
                });
    }

    Handler m_handler;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_bodies;
    QList<httplib::Headers> m_headers;
};
