#pragma once

// A web server on 127.0.0.1 publishing files for the updater, on its own
// thread and an ephemeral port. A file is sent in pieces, with its length
// announced or in chunks without one, whole or stopping halfway (the
// connection closed, or held until release()); paths that were not published
// answer 404.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <string>
#include <thread>

class UpdateServer {
public:
    enum class Length { Announced, Unannounced };
    enum class Delivery { Whole, CutHalfway, HeldHalfway };

    UpdateServer() {
        m_server.Get(R"(/.*)", [this](const httplib::Request& request,
                                      httplib::Response& response) { answer(request, response); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing to a server that is not running yet, so a
        // test that never calls it would otherwise hang on the join.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~UpdateServer() {
        release();
        m_server.stop();
        m_thread.join();
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    void publish(const QString& path, const QByteArray& content, Length length = Length::Announced,
                 Delivery delivery = Delivery::Whole) {
        std::lock_guard lock(m_mutex);
        m_files[path.toStdString()] = {content.toStdString(), length, delivery};
    }

    // Whether a held file has been sent up to its half.
    bool halfSent() const { return m_halfSent; }

    // Ends the hold of held files: their connections close.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // A URL on a port where nothing listens: the connection is refused.
    static QUrl refusingUrl(const QString& path) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

private:
    struct Published {
        std::string content;
        Length length = Length::Announced;
        Delivery delivery = Delivery::Whole;
    };

    // Stops a file that is not sent whole at its half; answers false, which
    // closes the connection.
    bool stopHalfway(Delivery delivery) {
        if (delivery == Delivery::HeldHalfway) {
            m_halfSent = true;
            std::unique_lock lock(m_mutex);
            m_releasedChanged.wait(lock, [this] { return m_released; });
        }
        return false;
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        Published file;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_files.find(request.path);
            if (found == m_files.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            file = found->second;
        }
        // Several pieces with pauses between them, so that the client sees
        // the download in progress before its end.
        auto provider = [this, content = file.content,
                         delivery = file.delivery](size_t offset, httplib::DataSink& sink) {
            if (offset >= content.size()) {
                sink.done();
                return true;
            }
            if (delivery != Delivery::Whole && offset >= content.size() / 2)
                return stopHalfway(delivery);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const size_t piece = std::max<size_t>(content.size() / 4, 1);
            return sink.write(content.data() + offset, std::min(piece, content.size() - offset));
        };
        if (file.length == Length::Announced)
            response.set_content_provider(
                file.content.size(), "application/octet-stream",
                [provider](size_t offset, size_t, httplib::DataSink& sink) {
                    return provider(offset, sink);
                });
        else
            response.set_chunked_content_provider("application/octet-stream", provider);
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, Published> m_files;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::atomic<bool> m_halfSent = false;
};
