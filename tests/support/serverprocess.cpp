/*
 * Runs the application server as a child process for a test and sends it single blocking HTTP
 * requests. start() first gets a folder of sample databases, built once per server executable,
 * copies them into the test's data folder and launches the server on that. It then reads standard
 * output until the address line appears and keeps the port found there, so a later start() asks
 * for the same port on the same data. Standard error stays with the QProcess until standardError()
 * or a failed start reads it.
 */
#include "serverprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

namespace {

// This limit also covers the run that builds the sample databases, since pristineDataFolder()
// waits through the same waitForListening().
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 15000;
const QStringList kDatabaseFiles = {QStringLiteral("brivola.fdb"), QStringLiteral("norvex.fdb")};

// Reads stdout until the server announces its address; answers the port,
// or 0 with the reason in `error`.
int waitForListening(QProcess& process, QString& error) {
    static const QRegularExpression listening(
        QStringLiteral(R"(^listening on http://(.+):(\d+)\s*$)"));
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < kStartTimeoutMs) {
        // Only whole lines are taken, so an announcement that has arrived in part stays buffered
        // until its newline comes.
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            seen += line;
            const auto match = listening.match(QString::fromUtf8(line));
            if (match.hasMatch())
                return match.captured(2).toInt();
        }
        // Looked at after the buffered lines are read, so complete lines printed by a server that
        // exits at once still reach the message.
        if (process.state() == QProcess::NotRunning) {
            // The two texts go in through one arg() call, so a "%1" or "%2" in the server's own
            // output is not taken for a placeholder.
            error = QStringLiteral("the server exited (code %1): %2%3")
                        .arg(process.exitCode())
                        .arg(QString::fromUtf8(seen),
                             QString::fromUtf8(process.readAllStandardError()));
            return 0;
        }
        // Short waits let the loop look at the deadline and the process state again; without an
        // event loop, this call is also what makes QProcess notice new output or an exit.
        process.waitForReadyRead(100);
    }
    error = QStringLiteral("the server did not announce its address in time: %1")
                .arg(QString::fromUtf8(seen + process.readAllStandardError()));
    return 0;
}

// Identifies the server build: the sample data are resources inside it.
QByteArray executableStamp() {
    // Size and modification time, as in "52000 1700000000000"; a change in either makes
    // pristineDataFolder() build the samples again.
    const QFileInfo info(ServerProcess::executablePath());
    return QByteArray::number(info.size()) + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

bool copyDatabases(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : kDatabaseFiles) {
        const QString target = QDir(to).filePath(name);
        // A database already in the folder is kept, so a folder handed in by the test loses
        // nothing and gets only what it lacks.
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(QDir(from).filePath(name), target))
            return false;
        // QFile::copy() carries the source's permissions over; the copy must be writable by the
        // server whatever those were.
        QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

// A data folder created once per server build, beside the executable;
// every test copies it instead of building the sample databases again.
// A lock file keeps parallel tests from building it twice.
QString pristineDataFolder(QString& error) {
    const QString folder = QFileInfo(ServerProcess::executablePath()).absolutePath() +
                           QStringLiteral("/pristine-data");
    // Held until the function returns, so a second test waits here and then finds the finished
    // folder with its stamp.
    QLockFile lock(folder + QStringLiteral(".lock"));
    if (!lock.lock()) {
        error = QStringLiteral("cannot lock %1").arg(folder);
        return {};
    }
    QFile stampFile(folder + QStringLiteral("/stamp"));
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == executableStamp())
        return folder;
    stampFile.close();
    QDir(folder).removeRecursively();
    // The build happens under another name and is renamed as the last step. An interrupted build
    // therefore leaves only the ".building" folder, which the next run removes before it starts.
    const QString building = folder + QStringLiteral(".building");
    QDir(building).removeRecursively();
    QProcess server;
    server.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    server.start(ServerProcess::executablePath(), {QStringLiteral("--data"), building});
    if (!server.waitForStarted() || waitForListening(server, error) == 0) {
        server.kill();
        server.waitForFinished();
        return {};
    }
    // The databases are taken over only after the server has ended by itself with code 0, not
    // while it may still be writing them.
    server.terminate();
    if (!server.waitForFinished(kStopTimeoutMs) || server.exitCode() != 0) {
        error = QStringLiteral("the server did not stop cleanly after building the sample data");
        server.kill();
        server.waitForFinished();
        return {};
    }
    // Written after the server has succeeded and closed before the rename, so the folder gets its
    // final name with the stamp already complete.
    QFile stamp(building + QStringLiteral("/stamp"));
    if (!stamp.open(QIODevice::WriteOnly) || stamp.write(executableStamp()) < 0) {
        error = QStringLiteral("cannot write %1").arg(stamp.fileName());
        return {};
    }
    stamp.close();
    if (!QDir().rename(building, folder)) {
        error = QStringLiteral("cannot rename %1").arg(building);
        return {};
    }
    return folder;
}

// The server writes \\, \t, \r and \n for those characters inside a field.
QString unescapeLogField(const QString& field) {
    // One pass from left to right keeps an escaped backslash apart from what follows: backslash,
    // backslash, t becomes backslash, t and not a tab. A lone backslash at the end stays, and an
    // unlisted escape gives the character itself.
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const QChar next = field[++i];
        text += next == u't'   ? QChar(u'\t')
                : next == u'r' ? QChar(u'\r')
                : next == u'n' ? QChar(u'\n')
                               : next;
    }
    return text;
}

RawAnswer waitForReply(QNetworkAccessManager& manager, QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // never end.
    if (!reply->isFinished())
        loop.exec();
    RawAnswer answer;
    // Without an HTTP response the attribute is invalid and toInt() gives 0, so status 0 means
    // that no answer came.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        answer.headers.append(pair);
    reply->deleteLater();
    Q_UNUSED(manager);
    return answer;
}

} // namespace

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

ServerProcess::ServerProcess(Options options) : m_options(std::move(options)) {}

ServerProcess::~ServerProcess() {
    // The members are destroyed after this body, so the server has ended before its temporary
    // folder is deleted.
    stop();
}

QString ServerProcess::executablePath() {
    return QStringLiteral(BRIVOLA_APPSERVER_PATH);
}

bool ServerProcess::start() {
    m_error.clear();
    if (!m_tempDir) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            m_error = QStringLiteral("cannot create a temporary folder");
            return false;
        }
    }
    // Done on the first start only; after a restart the server finds the databases as it left
    // them.
    if (m_dataFolder.isEmpty()) {
        m_dataFolder = m_options.dataFolder.isEmpty() ? m_tempDir->filePath(QStringLiteral("data"))
                                                      : m_options.dataFolder;
        const QString pristine = pristineDataFolder(m_error);
        if (pristine.isEmpty())
            return false;
        if (!copyDatabases(pristine, m_dataFolder)) {
            m_error = QStringLiteral("cannot copy the sample databases to %1").arg(m_dataFolder);
            return false;
        }
    }
    // m_port is 0 until a start has succeeded, which lets the system pick a free port; afterwards
    // the same number is asked for again.
    QStringList arguments{
        QStringLiteral("--data"),        m_dataFolder,
        QStringLiteral("--listen"),      QStringLiteral("%1:%2").arg(m_host).arg(m_port),
        QStringLiteral("--request-log"), requestLogPath()};
    arguments += m_options.extraArguments;
    m_standardError.clear();
    // Destroying the previous QProcess kills a server that still runs, so call stop() first when
    // it should end in an orderly way.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_options.environment);
    // A test that dies must not leave its server holding the port and files.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(executablePath(), arguments);
    if (!m_process->waitForStarted()) {
        m_error = m_process->errorString();
        return false;
    }
    const int port = waitForListening(*m_process, m_error);
    if (port == 0) {
        // After a timeout the server may still be running; if it has already exited, this does
        // nothing.
        kill();
        return false;
    }
    m_port = port;
    return true;
}

void ServerProcess::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(kStopTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

void ServerProcess::kill() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    // Waiting settles the state, so pid() gives 0 and exitCode() gives -1 right after the call.
    m_process->waitForFinished();
}

bool ServerProcess::restart() {
    stop();
    return start();
}

QString ServerProcess::address() const {
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

QString ServerProcess::endpoint() const {
    return QStringLiteral("http://%1/brivola/quindar.dll/soap/IDmServer").arg(address());
}

int ServerProcess::port() const {
    return m_port;
}

qint64 ServerProcess::pid() const {
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

qint64 ServerProcess::peakResidentKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    // With no server running, pid() is 0 and the file is not opened.
    if (pid() == 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    // Multiline mode lets ^ and $ match around one line of the file: "VmHWM:   51200 kB" gives
    // 51200.
    static const QRegularExpression peak(QStringLiteral("^VmHWM:\\s+(\\d+) kB$"),
                                         QRegularExpression::MultilineOption);
    const auto match = peak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QString ServerProcess::dataFolder() const {
    return m_dataFolder;
}

QString ServerProcess::requestLogPath() const {
    return m_tempDir ? m_tempDir->filePath(QStringLiteral("requests.log")) : QString();
}

QStringList ServerProcess::requestLog() const {
    QFile file(requestLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<QStringList> ServerProcess::requestLogEntries() const {
    QList<QStringList> entries;
    for (const QString& line : requestLog()) {
        // Split before unescaping: a tab inside a field is still written as an escape here, so it
        // cannot be mistaken for a separator.
        QStringList fields = line.split(u'\t');
        for (QString& field : fields)
            field = unescapeLogField(field);
        entries.append(fields);
    }
    return entries;
}

QString ServerProcess::errorText() const {
    return m_error;
}

QByteArray ServerProcess::standardError() const {
    // Reading empties the QProcess buffer, so the text is added to what earlier calls gathered and
    // each call returns all of it.
    if (m_process)
        m_standardError += m_process->readAllStandardError();
    return m_standardError;
}

int ServerProcess::exitCode() const {
    // A server ended by SIGKILL counts as a crash exit, so a stop() that had to fall back on
    // kill() also gives -1.
    if (!m_process || m_process->state() != QProcess::NotRunning ||
        m_process->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process->exitCode();
}

RawAnswer postRaw(const QString& url, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", "\"urn:IAppServerSOAP\"");
    // Set last, so a header given by the caller replaces the default of the same name.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return waitForReply(manager, manager.post(request, body));
}

RawAnswer getRaw(const QString& url) {
    QNetworkAccessManager manager;
    return waitForReply(manager, manager.get(QNetworkRequest{QUrl(url)}));
}

} // namespace testsupport
