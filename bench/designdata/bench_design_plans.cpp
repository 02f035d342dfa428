// Each data plan end to end (company slot and every fill) through the remote
// datasets against the stand-in server on loopback, then the same commands
// straight against the database in this process: the per-call cost of SOAP,
// HTTP and data packets. "fresh" fills slots that were never filled (one
// call per fill); "again" repeats the plan over filled slots, so every fill
// also closes its slot (a second call, the reset). The prompt of the sale
// plans is answered with Cancel (the newest sale).
//
//   bench_design_plans [RUNS]     RUNS repetitions of each plan (default 30)
#include "appserver/databases.h"
#include "db/firebird.h"
#include "designdata/designdata.h"
#include "directplan.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using designdata::Slot;

namespace {

const QStringList kTipos{u"VENDA"_s, u"FABRICACAO"_s, u"ROMANEIO"_s, u"ROM_TORAS"_s, u"PRODUTOS"_s};

class Server {
public:
    // Every call the server takes is a line of `requestLog`.
    Server(const QString& dataFolder, const QString& requestLog) {
        m_process.setProgram(QString::fromUtf8(BRIVOLA_APPSERVER_PATH));
        m_process.setArguments({u"--data"_s, dataFolder, u"--listen"_s, u"127.0.0.1:0"_s,
                                u"--request-log"_s, requestLog});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        while (m_process.waitForReadyRead(60000)) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(u"listening on "_s)) {
                m_address = line.mid(13);
                return;
            }
        }
        throw std::runtime_error("the stand-in server did not start");
    }
    ~Server() {
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    QString endpoint() const { return m_address + u"/brivola/quindar.dll/soap/IDmServer"_s; }
    // Processor seconds (user and system) the server has used so far.
    double processorSeconds() const {
        QFile stat(u"/proc/%1/stat"_s.arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
        // After the name: state is field 1, utime 12 and stime 13.
        return (fields.value(12).toDouble() + fields.value(13).toDouble()) /
               double(sysconf(_SC_CLK_TCK));
    }
    int port() const { return m_address.section(u':', -1).toInt(); }

private:
    QProcess m_process;
    QString m_address;
};

// TCP connections to `port` seen on this machine, open or lately closed
// (TIME_WAIT), counted by their client-side port.
int connectionsTo(int port) {
    QSet<int> clientPorts;
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    table.readLine(); // header
    while (!table.atEnd()) {
        const QStringList columns = QString::fromLatin1(table.readLine()).simplified().split(u' ');
        if (columns.size() < 3)
            continue;
        const int local = columns[1].section(u':', 1).toInt(nullptr, 16);
        const int remote = columns[2].section(u':', 1).toInt(nullptr, 16);
        if (remote == port)
            clientPorts << local;
        else if (local == port && remote != 0)
            clientPorts << remote;
    }
    return int(clientPorts.size());
}

struct Timing {
    QList<double> ms;
    double median() const {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0 : sorted[sorted.size() / 2];
    }
};

QList<designdata::PlanStep> planSteps(const QString& tipo) {
    return QList<designdata::PlanStep>{designdata::empresaStep()} +
           designdata::stepsAfterEmpresa(tipo, std::nullopt);
}

// Rows per slot after a plan, to check that both sides read the same data.
using RowCounts = QMap<Slot, int>;

struct RemoteTimings {
    QHash<QString, Timing> fresh;    // slots never filled: every fill is one open
    QHash<QString, Timing> repeated; // the plan again: every fill is a close and an open
    QHash<QString, int> freshCalls;  // server calls of one plan
    QHash<QString, int> repeatedCalls;
};

// Processor seconds (user and system) this process has used so far.
double ownProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Lines of the server's request log: the calls it has taken so far. Only
// what was added since the last count is read.
int loggedCalls(const QString& requestLog) {
    static QHash<QString, QPair<qint64, int>> counted; // bytes read, lines in them
    QFile log(requestLog);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    auto& [read, lines] = counted[requestLog];
    log.seek(read);
    const QByteArray added = log.readAll();
    read += added.size();
    lines += int(added.count('\n'));
    return lines;
}

double timePlan(designdata::DesignData& data, const QString& tipo) {
    QElapsedTimer timer;
    timer.start();
    data.preparar(tipo);
    return timer.nsecsElapsed() / 1e6;
}

// One connection for the whole run, as the main window has: its HTTP
// connection is kept alive from call to call.
RemoteTimings timeRemote(const QString& endpoint, const QString& requestLog, int runs,
                         QHash<QString, RowCounts>& rows) {
    remotedata::SoapConnection connection;
    connection.setUrl(endpoint);
    const auto cancelPrompt = [] {
        return std::nullopt;
    };
    designdata::DesignData repeated(&connection, cancelPrompt);
    RemoteTimings timings;
    for (const QString& tipo : kTipos) {
        repeated.preparar(tipo); // warm-up
        for (int run = 0; run < runs; ++run) {
            designdata::DesignData fresh(&connection, cancelPrompt);
            const int before = loggedCalls(requestLog);
            timings.fresh[tipo].ms << timePlan(fresh, tipo);
            const int between = loggedCalls(requestLog);
            timings.repeated[tipo].ms << timePlan(repeated, tipo);
            timings.freshCalls[tipo] = between - before;
            timings.repeatedCalls[tipo] = loggedCalls(requestLog) - between;
        }
        for (const designdata::PlanStep& step : planSteps(tipo))
            rows[tipo][step.slot] = repeated.dataset(step.slot).rowCount();
    }
    return timings;
}

QHash<QString, Timing> timeDirect(const QString& dataFolder, int runs,
                                  QHash<QString, RowCounts>& rows) {
    auto business = appserver::db::Connection::attach(
        dataFolder + u'/' + QLatin1String(appserver::kBusinessDatabaseFile));
    auto product = appserver::db::Connection::attach(
        dataFolder + u'/' + QLatin1String(appserver::kProductDatabaseFile));
    QHash<QString, Timing> timings;
    for (const QString& tipo : kTipos) {
        const QList<designdata::PlanStep> steps = planSteps(tipo);
        bench::DirectPlan warmUp(*business, *product);
        warmUp.run(steps);
        for (const designdata::PlanStep& step : steps)
            rows[tipo][step.slot] = int(warmUp.rows(step.slot).rows.size());
        for (int run = 0; run < runs; ++run) {
            bench::DirectPlan plan(*business, *product);
            QElapsedTimer timer;
            timer.start();
            plan.run(steps);
            timings[tipo].ms << timer.nsecsElapsed() / 1e6;
        }
    }
    return timings;
}

int runBench(int runs) {
    QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    QHash<QString, RowCounts> remoteRows;
    QHash<QString, RowCounts> directRows;
    RemoteTimings remote;
    int connections = 0;
    double clientMsPerCall = 0;
    double serverMsPerCall = 0;
    {
        const QString requestLog = folder.filePath(u"requests.log"_s);
        Server server(data, requestLog);
        const int callsBefore = loggedCalls(requestLog);
        const double clientBefore = ownProcessorSeconds();
        const double serverBefore = server.processorSeconds();
        remote = timeRemote(server.endpoint(), requestLog, runs, remoteRows);
        const int calls = std::max(loggedCalls(requestLog) - callsBefore, 1);
        clientMsPerCall = (ownProcessorSeconds() - clientBefore) * 1000 / calls;
        serverMsPerCall = (server.processorSeconds() - serverBefore) * 1000 / calls;
        connections = connectionsTo(server.port());
    }
    const QHash<QString, Timing> direct = timeDirect(data, runs, directRows);
    appserver::db::shutdownEngine();

    std::printf("%-12s %5s %10s %10s %10s %7s %7s %6s %6s %8s %8s\n", "plan", "fills", "fresh ms",
                "again ms", "direct ms", "fresh", "again", "calls", "calls", "ms/call", "ms/call");
    for (const QString& tipo : kTipos) {
        const double fresh = remote.fresh[tipo].median();
        const double again = remote.repeated[tipo].median();
        const double baseline = direct[tipo].median();
        const int freshCalls = remote.freshCalls[tipo];
        const int againCalls = remote.repeatedCalls[tipo];
        std::printf("%-12s %5lld %10.2f %10.2f %10.2f %6.2fx %6.2fx %6d %6d %8.3f %8.3f%s\n",
                    qPrintable(tipo), static_cast<long long>(planSteps(tipo).size()), fresh, again,
                    baseline, fresh / baseline, again / baseline, freshCalls, againCalls,
                    fresh / std::max(freshCalls, 1), again / std::max(againCalls, 1),
                    remoteRows[tipo] == directRows[tipo] ? "" : "  (rows differ!)");
    }
    std::printf("medians of %d runs (calls: fresh, again; ms/call: the plan's median over its "
                "calls); targets: 0.5 ms a call, VENDA fresh 4x; HTTP connections to the "
                "server: %d\n",
                runs, connections);
    // Processor time is what the load of other work on the machine moves least.
    std::printf("processor time a call, all plans: "
                "client %.3f ms, server %.3f ms\n",
                clientMsPerCall, serverMsPerCall);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.size() > 1 ? arguments[1].toInt() : 30;
    try {
        return runBench(runs > 0 ? runs : 30);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
