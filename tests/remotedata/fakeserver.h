#pragma once

// A small HTTP server on 127.0.0.1 for answers the stand-in server never
// gives (odd statuses, empty or broken packets) and for looking at exactly
// what the client sent. Runs cpp-httplib on its own thread.
#include <functional>
#include <httplib.h>
#include <mutex>
#include <QByteArray>
#include <QList>
#include <QString>
#include <thread>

struct FakeAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class FakeServer {
public:
    using Handler = std::function<FakeAnswer(const httplib::Request&)>;

    explicit FakeServer(Handler handler) : m_handler(std::move(handler)) {
        m_server.Post(R"(/.*)", [this](const httplib::Request& request,
                                       httplib::Response& response) { answer(request, response); });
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
        response.set_content(answer.body.toStdString(), contentType);
    }

    Handler m_handler;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_bodies;
    QList<httplib::Headers> m_headers;
};
