// Sixteen users saving layouts at once against one stand-in server: all of
// them, once connected, get answers side by side, every save goes through,
// each user's list always shows exactly its own active layouts, and
// afterwards the catalogue holds exactly what the users expect, while the
// server stays quiet on its error output and within its memory bound.
// Prints the figures of the run (save rate, latencies, server memory).
//
// FOLHASTRO_LOAD_CYCLES sets the cycles per client (default: a short run),
// FOLHASTRO_LOAD_CLIENTS the number of clients (default 16; at most 99).
#include "loadclient.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "serverprocess.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using loadtest::LoadClient;
using loadtest::LoadPlan;
using loadtest::StartLine;
using wire::Value;

namespace {

constexpr int kDefaultClients = 16;
constexpr int kMaxClients = 99; // report types LOAD01..LOAD99
constexpr int kShortRunCycles = 6;

// The clients wait for one another after their first answer up to this
// long from the start: longer than a busy machine takes to connect sixteen
// clients, retries of refused connection attempts included (1 s, 2 s, 4 s),
// and shorter than the 30 s the server keeps an idle connection, so that a
// server serving fewer connections at once than there are clients is caught.
constexpr int kStartDeadlineMs = 20000;

// The server's resident peak may grow over its idle peak by at most this.
// What it legitimately holds on top: the database's page cache (2048 pages
// of 8 KiB, 16 MiB, filled as the catalogue grows), and per call in progress
// (at most one per client) one apply of a layout of up to 64 KiB (about
// 90 KiB as Base64 inside the XML) or one list of a few active layouts
// (under 0.5 MiB of XML), held a few times over while decoded and parsed:
// a few MiB per call, some 50 MiB for 16 clients. The final check reads one
// report type at a time, a few MiB of layouts even in the long run. The rest
// is slack for the allocator; a peak that keeps growing with the number of
// cycles breaches the bound in the long run.
constexpr qint64 kPeakGrowthBoundKiB = 128 * 1024;

struct Row {
    QString name;
    QString type;
    QString status;
    QByteArray checksum;

    QString line() const {
        return u"%1\t%2\t%3\t%4"_s.arg(name, type, status, QString::fromLatin1(checksum.toHex()));
    }
};

int clientCount() {
    const int clients = qEnvironmentVariableIntValue("FOLHASTRO_LOAD_CLIENTS");
    return clients > 0 ? std::min(clients, kMaxClients) : kDefaultClients;
}

int cyclesPerClient() {
    const int cycles = qEnvironmentVariableIntValue("FOLHASTRO_LOAD_CYCLES");
    return cycles > 0 ? cycles : kShortRunCycles;
}

QStringList expectedLines(const std::vector<std::unique_ptr<LoadClient>>& clients) {
    QStringList lines;
    for (const auto& client : clients) {
        const auto& expected = client->expected();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            lines.append(Row{it.key(), client->type(), it->status, it->checksum}.line());
    }
    lines.sort();
    return lines;
}

// Every row of the given types, retired ones included, read through a fresh
// connection and dataset as any other client would.
QStringList storedLines(const QString& endpoint, const QStringList& types) {
    remotedata::SoapConnection connection;
    connection.setUrl(endpoint);
    remotedata::RemoteDataset rows(u"CdsConferencia"_s, &connection);
    rows.setProviderName(u"DspPesquisa"_s);
    rows.setCommandText(u"select NOME, TIPO, STATUS, ARQUIVO from RELATORIOS where TIPO = :TIPO"_s);
    QStringList lines;
    for (const QString& type : types) {
        rows.setParamValue(u"TIPO"_s, Value::fromString(type), wire::ParamDataType::String);
        rows.open();
        for (int row = 0; row < rows.rowCount(); ++row) {
            rows.setCurrentRow(row);
            lines.append(Row{
                rows.fieldValue(u"NOME"_s).toString(), rows.fieldValue(u"TIPO"_s).toString(),
                rows.fieldValue(u"STATUS"_s).toString(),
                QCryptographicHash::hash(rows.readBlob(u"ARQUIVO"_s), QCryptographicHash::Sha256)}
                             .line());
        }
        rows.close();
    }
    lines.sort();
    return lines;
}

QByteArray digestOf(const QStringList& sortedLines) {
    return QCryptographicHash::hash(sortedLines.join(u'\n').toUtf8(), QCryptographicHash::Sha256)
        .toHex();
}

// The rows in one list and not (or fewer times) in the other, at most a
// screenful.
QString differences(const QStringList& expected, const QStringList& stored) {
    QString text = u"The catalogue differs from what the clients expect:"_s;
    for (const QString& line : expected) {
        if (!stored.contains(line))
            text += u"\n  missing on the server: "_s + line;
    }
    for (const QString& line : stored) {
        if (!expected.contains(line) || stored.count(line) > expected.count(line))
            text += u"\n  unexpected on the server: "_s + line;
    }
    constexpr int kMaxLines = 60;
    return text.split(u'\n').mid(0, kMaxLines).join(u'\n');
}

// The request log names every call; a line that is not an apply or a fetch
// of the two providers the clients use is a request the server could not
// read. Answers what is wrong, empty when nothing is.
QString requestLogProblems(const QStringList& log, qsizetype saves) {
    qsizetype applies = 0;
    QString problems;
    for (const QString& line : log) {
        const QStringList fields = line.split(u'\t');
        const QString operation = fields.value(0);
        const QString provider = fields.value(1);
        if (operation == u"SAS_ApplyUpdates"_s && provider == u"DspCadRelatorios"_s &&
            fields.value(2) == u"1"_s) {
            ++applies;
        } else if (operation != u"SAS_GetRecords"_s ||
                   (provider != u"DspCadRelatorios"_s && provider != u"DspPesquisa"_s)) {
            problems += u"\n  unexpected request: "_s + line;
        }
    }
    if (applies != saves)
        problems += u"\n  %1 applies of one change logged for %2 saves"_s.arg(applies).arg(saves);
    return problems;
}

qint64 percentile(QList<qint64> values, double fraction) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<qsizetype>(std::ceil(fraction * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

QString latencyFigures(const QList<qint64>& microseconds) {
    const auto ms = [](qint64 us) {
        return QString::number(double(us) / 1000.0, 'f', 1);
    };
    return u"p50 %1 ms, p99 %2 ms, max %3 ms"_s.arg(ms(percentile(microseconds, 0.50)),
                                                    ms(percentile(microseconds, 0.99)),
                                                    ms(percentile(microseconds, 1.0)));
}

QString seconds(qint64 milliseconds) {
    return QString::number(double(milliseconds) / 1000.0, 'f', 1);
}

QString mebibytes(qint64 kibibytes) {
    return QString::number(double(kibibytes) / 1024.0, 'f', 1);
}

} // namespace

class TestCatalogueLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concurrentClientsKeepTheCatalogueConsistent();
};

void TestCatalogueLoad::concurrentClientsKeepTheCatalogueConsistent() {
    testsupport::ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const qint64 idlePeakKiB = server.peakResidentKiB();
    QVERIFY(idlePeakKiB > 0);

    LoadPlan plan{server.endpoint(), cyclesPerClient(), {}, {}, StartLine(clientCount())};
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int number = 1; number <= clientCount(); ++number)
        clients.push_back(std::make_unique<LoadClient>(number, plan));
    plan.clock.start();
    plan.startDeadline.setRemainingTime(kStartDeadlineMs);
    for (const auto& client : clients)
        client->start();
    for (const auto& client : clients)
        client->wait();
    const qint64 loadMs = plan.clock.elapsed();
    const qint64 loadPeakKiB = server.peakResidentKiB();

    QStringList failures;
    QStringList types;
    QList<qint64> saves;
    QList<qint64> reopens;
    qint64 lastFirstAnswerMs = 0;
    for (const auto& client : clients) {
        lastFirstAnswerMs = std::max(lastFirstAnswerMs, client->firstAnswerMs());
        if (!client->failure().isEmpty())
            failures.append(client->failure());
        types.append(client->type());
        saves += client->saveMicroseconds();
        reopens += client->reopenMicroseconds();
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));

    const QStringList expected = expectedLines(clients);
    const QStringList stored = storedLines(server.endpoint(), types);
    const QString logProblems = requestLogProblems(server.requestLog(), saves.size());
    const qint64 peakKiB = server.peakResidentKiB();
    server.stop();
    const bool stoppedCleanly = server.exitCode() == 0;

    // The rate counts from the moment every client had its first answer.
    const qint64 savingMs = std::max<qint64>(1, loadMs - lastFirstAnswerMs);
    qInfo().noquote() << u"%1 clients x %2 cycles: %3 saves in %4 s, %5 saves/s; every client "
                         "had its first answer after %6 s"_s.arg(clients.size())
                             .arg(plan.cycles)
                             .arg(saves.size())
                             .arg(seconds(savingMs))
                             .arg(double(saves.size()) * 1000.0 / double(savingMs), 0, 'f', 1)
                             .arg(seconds(lastFirstAnswerMs));
    qInfo().noquote() << u"save (apply) latency: "_s + latencyFigures(saves);
    qInfo().noquote() << u"reopen (open after close) latency: "_s + latencyFigures(reopens);
    qInfo().noquote() << u"server peak memory (VmHWM): idle %1 MiB, after the load %2 MiB, "
                         "after the final read %3 MiB; total %4 s"_s
                             .arg(mebibytes(idlePeakKiB), mebibytes(loadPeakKiB),
                                  mebibytes(peakKiB))
                             .arg(seconds(plan.clock.elapsed()));

    if (digestOf(stored) != digestOf(expected))
        qWarning().noquote() << differences(expected, stored);
    QCOMPARE(digestOf(stored), digestOf(expected));
    QVERIFY2(logProblems.isEmpty(), qPrintable(logProblems));
    QVERIFY(stoppedCleanly);
    QCOMPARE(server.standardError(), QByteArray());
    QVERIFY(peakKiB > 0);
#ifndef FOLHASTRO_SANITIZED_SERVER
    QVERIFY2(peakKiB - idlePeakKiB < kPeakGrowthBoundKiB,
             qPrintable(u"the server's peak grew by %1 KiB"_s.arg(peakKiB - idlePeakKiB)));
#endif
}

QTEST_GUILESS_MAIN(TestCatalogueLoad)
#include "tst_catalogueload.moc"
