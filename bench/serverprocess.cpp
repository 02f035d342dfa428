/*
 * Runs the server as a child process for the life of the object. The constructor blocks until the
 * server announces its address and keeps the port, from which endpoint() builds the URL. The
 * child's process id leads memoryMiB() to its status file under /proc.
 */
#include "serverprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace bench {

ServerProcess::ServerProcess(const QString& dataFolder) {
    const QString other = qEnvironmentVariable("BENCH_APPSERVER");
    m_process.setProgram(other.isEmpty() ? QString::fromUtf8(BRIVOLA_APPSERVER_PATH) : other);
    m_process.setArguments({u"--data"_s, dataFolder, u"--listen"_s, u"127.0.0.1:0"_s});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // The 60 seconds bound each wait for output, not the whole start. When the constructor throws,
    // this class's destructor does not run, and QProcess's own kills the child.
    while (m_process.waitForReadyRead(60000)) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(u"listening on http://"_s)) {
            // Listening on port 0 lets the system choose, so the port is known only from this
            // line: the text after its last colon.
            m_port = static_cast<quint16>(line.section(u':', -1).toUInt());
            return;
        }
    }
    throw std::runtime_error("the stand-in server did not start");
}

ServerProcess::~ServerProcess() {
    m_process.terminate();
    m_process.waitForFinished(30000);
}

QString ServerProcess::endpoint() const {
    return u"http://127.0.0.1:%1/brivola/quindar.dll/soap/IDmServer"_s.arg(m_port);
}

double ServerProcess::memoryMiB(const char* field) const {
    QFile status(u"/proc/%1/status"_s.arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QString::fromLatin1(field) + uR"(:\s+(\d+) kB)"_s);
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : -1;
}

} // namespace bench
