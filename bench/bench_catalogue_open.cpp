// Opening a catalogue list of 1,000 layouts (templates totalling 100 MB)
// through the remote dataset against the stand-in server on loopback,
// compared with reading the same rows straight from the database in one
// process. Each side runs in a child process of its own so that its peak
// memory (VmHWM) is its own.
//
//   bench_catalogue_open            runs both sides and prints the figures
//   bench_catalogue_open --client URL TYPE | --direct DATABASE TYPE   one side
//   bench_catalogue_open --prepare DIR   only a data folder with the layouts,
//                                        for profiling by hand (type BENCH)
#include "directfetch.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "serverprocess.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLayouts = 1000;
constexpr qint64 kPayloadBytes = 100LL * 1024 * 1024;
const QString kType = u"BENCH"_s;

qint64 peakResidentKiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(uR"(VmHWM:\s+(\d+) kB)"_s);
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Processor seconds (user and system) this process has used so far.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One side's figures on one line: seconds, peak KiB, rows, blob bytes, and
// the processor seconds of the measured part.
int report(double seconds, qsizetype rows, qint64 bytes, double processor) {
    std::printf("%.3f %lld %lld %lld %.3f\n", seconds, static_cast<long long>(peakResidentKiB()),
                static_cast<long long>(rows), static_cast<long long>(bytes), processor);
    return 0;
}

int runClient(const QString& endpoint, const QString& type) {
    remotedata::SoapConnection connection;
    connection.setUrl(endpoint);
    remotedata::RemoteDataset list(u"CdsRelatorio"_s, &connection);
    list.setProviderName(u"DspCadRelatorios"_s);
    list.setCommandText(
        u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s);
    list.setParamValue(u"TIPO"_s, wire::Value::fromString(type), wire::ParamDataType::String);
    QElapsedTimer timer;
    const double processorBefore = processorSeconds();
    timer.start();
    list.open();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double processor = processorSeconds() - processorBefore;
    qint64 bytes = 0;
    const int file = list.fieldIndex(u"ARQUIVO"_s);
    for (int row = 0; row < list.rowCount(); ++row)
        bytes += list.value(row, file).toBytes().size();
    return report(seconds, list.rowCount(), bytes, processor);
}

int runDirect(const QString& database, const QString& type) {
    QElapsedTimer timer;
    const double processorBefore = processorSeconds();
    timer.start();
    const QList<bench::LayoutRow> rows = bench::fetchLayouts(database, type);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double processor = processorSeconds() - processorBefore;
    qint64 bytes = 0;
    for (const bench::LayoutRow& row : rows)
        bytes += row.file.size();
    return report(seconds, rows.size(), bytes, processor);
}

QStringList runSide(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QStringList figures = out.split(u' ');
    if (child.exitCode() != 0 || figures.size() != 5)
        throw std::runtime_error("a side failed: " + out.toStdString());
    return figures;
}

void printSide(const char* name, const QStringList& figures) {
    std::printf("%-32s %8.3f s %10.1f MiB peak  %5s rows  %8.1f MiB of templates  %6.3f s of "
                "processor\n",
                name, figures[0].toDouble(), figures[1].toDouble() / 1024, qPrintable(figures[2]),
                figures[3].toDouble() / (1024 * 1024), figures[4].toDouble());
}

// A data folder whose business database holds the benchmark's layouts.
QString prepareData(const QString& data) {
    { bench::ServerProcess createsTheDatabases(data); }
    const QString database = data + u"/brivola.fdb"_s;
    bench::insertLayouts(database, kType, kLayouts, static_cast<int>(kPayloadBytes / kLayouts));
    return database;
}

int runBoth() {
    QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    const QString database = prepareData(data);

    QStringList client;
    double serverIdle = 0;
    double serverPeak = 0;
    {
        bench::ServerProcess server(data);
        serverIdle = server.memoryMiB("VmRSS");
        client = runSide({u"--client"_s, server.endpoint(), kType});
        serverPeak = server.memoryMiB("VmHWM");
    }
    const QStringList direct = runSide({u"--direct"_s, database, kType});

    printSide("remote dataset over SOAP", client);
    printSide("direct Firebird fetch", direct);
    const double payloadMiB = client[3].toDouble() / (1024 * 1024);
    std::printf("time ratio %.2fx (target 2x); client peak / payload %.2fx (target 1.5x)\n",
                client[0].toDouble() / direct[0].toDouble(),
                client[1].toDouble() / 1024 / payloadMiB);
    std::printf("server: idle %.1f MiB, peak %.1f MiB while answering (%.1f MiB above idle; "
                "target 64)\n",
                serverIdle, serverPeak, serverPeak - serverIdle);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    try {
        if (arguments.size() == 4 && arguments[1] == u"--client"_s)
            return runClient(arguments[2], arguments[3]);
        if (arguments.size() == 4 && arguments[1] == u"--direct"_s)
            return runDirect(arguments[2], arguments[3]);
        if (arguments.size() == 3 && arguments[1] == u"--prepare"_s) {
            prepareData(arguments[2]);
            return 0;
        }
        return runBoth();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
