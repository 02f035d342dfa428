#pragma once

#include <QProcess>
#include <QString>

namespace bench {

// The stand-in server over a data folder, started on a free loopback port
// and stopped when this goes; BENCH_APPSERVER names another build of it to
// measure a baseline against.
class ServerProcess {
public:
    explicit ServerProcess(const QString& dataFolder);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    quint16 port() const { return m_port; }
    QString endpoint() const; // the SOAP endpoint's URL
    // The server's VmRSS or VmHWM, in MiB; -1 when it cannot be read.
    double memoryMiB(const char* field) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace bench
