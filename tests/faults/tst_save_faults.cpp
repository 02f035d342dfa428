// Saving the catalogue while the exchange with the server breaks at each of
// its steps: the server down before the request, killed while the request is
// on its way, killed after the commit before the answer left, the answer
// lost while the server lives on, the answer cut in the middle, and a slow
// answer. Whatever happens, the database holds each
// change exactly once or not at all, the dataset keeps an unsaved change
// pending, and saving again stores it exactly once.
#include "faultproxy.h"
#include "plancommands.h"
#include "remotedata/error.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "serverprocess.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using remotedata::RemoteDataset;
using testsupport::FaultProxy;
using wire::Value;

namespace {

const QString kNoAnswer = u"%2 - URL:%1 - SOAPAction:\"urn:IAppServerSOAP\""_s;
const QByteArray kSaveCall = QByteArrayLiteral("SAS_ApplyUpdates");
constexpr int kSlowAnswerMs = 1000;

enum class Step {
    ServerStopped,
    KilledInFlight,
    KilledAfterCommit,
    LostServerLives,
    CutMidAnswer,
    SlowServer
};
enum class Change { Insert, Alter, Retire };

// A catalogue row as the database holds it, or as the save should leave it.
struct Row {
    qint64 id = 0; // 0: a new row, whatever key the server gives it
    QString nome;
    QString tipo;
    QString status;
    QByteArray arquivo;
};

// One line per row, so that a failed comparison shows what differs.
QStringList describe(const QList<Row>& rows, bool withIds) {
    QStringList lines;
    for (const Row& row : rows) {
        const QByteArray digest =
            QCryptographicHash::hash(row.arquivo, QCryptographicHash::Sha1).toHex().left(12);
        lines << u"%1 | %2 | %3 | %4 | %5 bytes %6"_s.arg(
            withIds ? QString::number(row.id) : u"new"_s, row.nome, row.tipo, row.status,
            QString::number(row.arquivo.size()), QString::fromLatin1(digest));
    }
    return lines;
}

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const remotedata::Error& error) {
        return error.message();
    }
    return {};
}

Row currentRow(const RemoteDataset& list) {
    return {list.fieldValue(u"IDRELATORIO"_s).toInt(), list.fieldValue(u"NOME"_s).toString(),
            list.fieldValue(u"TIPO"_s).toString(), list.fieldValue(u"STATUS"_s).toString(),
            list.readBlob(u"ARQUIVO"_s)};
}

// Empty when every change was stored; else the error or the rejections.
QString saveAgain(RemoteDataset& list) {
    int rejected = 0;
    const QString error = errorOf([&] { rejected = list.applyUpdates(0); });
    return rejected == 0 ? error : u"%1 changes rejected"_s.arg(rejected);
}

QByteArray layoutBytes(char fill, qsizetype size) {
    return QByteArray(size, fill) + QByteArray("\0\xff\r\n", 4);
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Change)

class TestSaveFaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void faultDuringSave_data();
    void faultDuringSave();
    void editAfterALostAnswerIsANewSave_data();
    void editAfterALostAnswerIsANewSave();

private:
    std::unique_ptr<testsupport::ServerProcess> m_server;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<remotedata::SoapConnection> m_connection; // the one under test
    std::unique_ptr<remotedata::SoapConnection> m_direct;     // another client's

    std::unique_ptr<RemoteDataset> openCatalogue();
    Row makeChange(RemoteDataset& list, Change change, Row& original);
    QList<Row> storedRows(const QStringList& names);
    void arm(Step step);
};

void TestSaveFaults::init() {
    m_server = std::make_unique<testsupport::ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    m_proxy = std::make_unique<FaultProxy>(m_server->port());
    QVERIFY2(m_proxy->start(), qPrintable(m_proxy->errorText()));
    m_connection = std::make_unique<remotedata::SoapConnection>();
    m_connection->setUrl(m_proxy->endpoint());
    m_direct = std::make_unique<remotedata::SoapConnection>();
    m_direct->setUrl(m_server->endpoint());
}

void TestSaveFaults::cleanup() {
    m_connection.reset();
    m_direct.reset();
    m_proxy.reset();
    m_server.reset();
}

std::unique_ptr<RemoteDataset> TestSaveFaults::openCatalogue() {
    auto list = std::make_unique<RemoteDataset>(u"CdsRelatorio"_s, m_connection.get());
    list->setProviderName(u"DspCadRelatorios"_s);
    list->setCommandText(plancommands::kCatalogue);
    list->setParamValue(u"TIPO"_s, Value::fromString(u"ROMANEIO"_s), wire::ParamDataType::String);
    list->open();
    return list;
}

// Posts one change to the list and answers the row as it should be stored;
// `original` is the row before the change (an empty name for a new row).
Row TestSaveFaults::makeChange(RemoteDataset& list, Change change, Row& original) {
    const Row inserted{0, u"Romaneio Gravado na Falha"_s, u"ROMANEIO"_s, u"A"_s,
                       layoutBytes('n', 200000)};
    if (change == Change::Insert) {
        original = {};
        list.append();
        list.setFieldValue(u"IDRELATORIO"_s, Value::fromInt(0));
        list.setFieldValue(u"NOME"_s, Value::fromString(inserted.nome));
        list.setFieldValue(u"TIPO"_s, Value::fromString(inserted.tipo));
        list.setFieldValue(u"ARQUIVO"_s, Value::fromBytes(inserted.arquivo));
        list.setFieldValue(u"STATUS"_s, Value::fromString(inserted.status));
        list.post();
        return inserted;
    }
    const QString nome =
        change == Change::Alter ? u"Romaneio de Entrega"_s : u"Romaneio Resumido por Unidade"_s;
    if (!list.locate({u"NOME"_s}, {Value::fromString(nome)}, false))
        return {};
    original = currentRow(list);
    Row edited = original;
    if (change == Change::Alter) {
        edited.nome = u"Romaneio de Entrega Revisto"_s;
        edited.arquivo = layoutBytes('a', 150000);
    } else {
        edited.status = u"I"_s;
    }
    list.edit();
    list.setFieldValue(u"NOME"_s, Value::fromString(edited.nome));
    list.setFieldValue(u"ARQUIVO"_s, Value::fromBytes(edited.arquivo));
    list.setFieldValue(u"STATUS"_s, Value::fromString(edited.status));
    list.post();
    return edited;
}

// The rows under these names, oldest first, read by another client straight
// from the server.
QList<Row> TestSaveFaults::storedRows(const QStringList& names) {
    RemoteDataset check(u"CdsConferencia"_s, m_direct.get());
    check.setProviderName(u"DspPesquisa"_s);
    check.setCommandText(u"select IDRELATORIO, NOME, TIPO, STATUS, ARQUIVO from RELATORIOS"
                         " where NOME = :A or NOME = :B order by IDRELATORIO"_s);
    check.setParamValue(u"A"_s, Value::fromString(names.value(0)), wire::ParamDataType::String);
    check.setParamValue(u"B"_s, Value::fromString(names.value(names.size() - 1)),
                        wire::ParamDataType::String);
    check.open();
    QList<Row> rows;
    for (int row = 0; row < check.rowCount(); ++row) {
        check.setCurrentRow(row);
        rows.append(currentRow(check));
    }
    return rows;
}

void TestSaveFaults::arm(Step step) {
    const auto killServer = FaultProxy::killProcess(m_server->pid());
    switch (step) {
    case Step::ServerStopped:
        m_server->stop();
        m_connection->setUrl(m_server->endpoint()); // refused by the system, not the proxy
        break;
    case Step::KilledInFlight:
        m_proxy->arm({FaultProxy::Fault::CutRequest, kSaveCall, killServer});
        break;
    case Step::KilledAfterCommit:
        m_proxy->arm({FaultProxy::Fault::LoseAnswer, kSaveCall, killServer});
        break;
    case Step::LostServerLives:
        m_proxy->arm({FaultProxy::Fault::LoseAnswer, kSaveCall, {}});
        break;
    case Step::CutMidAnswer:
        m_proxy->arm({FaultProxy::Fault::CutAnswer, kSaveCall, {}});
        break;
    case Step::SlowServer:
        m_proxy->arm({FaultProxy::Fault::DelayAnswer, kSaveCall, {}, kSlowAnswerMs});
        break;
    }
}

void TestSaveFaults::faultDuringSave_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("systemText"); // empty: the save succeeds
    QTest::addColumn<bool>("storedByTheFault");
    struct StepCase {
        const char* name;
        Step step;
        QString systemText;
        bool stored;
    };
    const StepCase steps[] = {
        {"server stopped", Step::ServerStopped, u"Connection refused"_s, false},
        {"killed in flight", Step::KilledInFlight, u"Connection closed"_s, false},
        {"killed after the commit", Step::KilledAfterCommit, u"Connection closed"_s, true},
        // The HTTP layer sends a request again by itself when a kept-alive
        // connection closes before any answer; the server answers the second.
        {"answer lost, server lives on", Step::LostServerLives, QString(), true},
        {"cut mid-answer", Step::CutMidAnswer, u"Connection closed"_s, true},
        {"slow server", Step::SlowServer, QString(), true},
    };
    const std::pair<const char*, Change> changes[] = {
        {"inserted row", Change::Insert},
        {"altered row", Change::Alter},
        {"retired row", Change::Retire},
    };
    for (const StepCase& step : steps)
        for (const auto& [changeName, change] : changes)
            QTest::addRow("%s, %s", step.name, changeName)
                << step.step << change << step.systemText << step.stored;
}

// Each change is saved once while the exchange breaks, checked, and saved
// again on the same dataset after the server is back.
void TestSaveFaults::faultDuringSave() {
    QFETCH(Step, step);
    QFETCH(Change, change);
    QFETCH(QString, systemText);
    QFETCH(bool, storedByTheFault);
    auto list = openCatalogue();
    Row original;
    const Row edited = makeChange(*list, change, original);
    QVERIFY(!edited.nome.isEmpty());
    const bool isNew = change == Change::Insert;
    const QStringList names{original.nome.isEmpty() ? edited.nome : original.nome, edited.nome};
    const QStringList unchanged = describe(isNew ? QList<Row>{} : QList<Row>{original}, !isNew);
    const QStringList stored = describe({edited}, !isNew);
    arm(step);
    const QString endpoint = m_connection->url();

    QElapsedTimer timer;
    timer.start();
    const QString error = errorOf([&] { list->applyUpdates(0); });

    QCOMPARE(error, systemText.isEmpty() ? QString() : kNoAnswer.arg(endpoint, systemText));
    QVERIFY(step == Step::ServerStopped || m_proxy->fired());
    QVERIFY(list->isOpen());
    QCOMPARE(list->state(), RemoteDataset::State::Browse);
    QCOMPARE(describe({currentRow(*list)}, !isNew), stored);
    QCOMPARE(list->changeCount(), systemText.isEmpty() ? 0 : 1);
    if (step == Step::SlowServer)
        QVERIFY(timer.elapsed() >= kSlowAnswerMs);

    if (step == Step::ServerStopped || step == Step::KilledInFlight ||
        step == Step::KilledAfterCommit)
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    QCOMPARE(describe(storedRows(names), !isNew), storedByTheFault ? stored : unchanged);

    QCOMPARE(saveAgain(*list), QString());
    QCOMPARE(list->changeCount(), 0);
    QCOMPARE(describe(storedRows(names), !isNew), stored);
}

void TestSaveFaults::editAfterALostAnswerIsANewSave_data() {
    QTest::addColumn<Change>("change");
    QTest::newRow("inserted row") << Change::Insert;
    QTest::newRow("altered row") << Change::Alter;
}

// The answer to a save is lost after the commit; the row is edited again
// before the next save. Those are different changes, and the server must
// store them rather than take them for the save it has already stored.
void TestSaveFaults::editAfterALostAnswerIsANewSave() {
    QFETCH(Change, change);
    auto list = openCatalogue();
    Row original;
    const Row edited = makeChange(*list, change, original);
    QVERIFY(!edited.nome.isEmpty());
    arm(Step::KilledAfterCommit);
    QVERIFY(!errorOf([&] { list->applyUpdates(0); }).isEmpty());
    QVERIFY(m_proxy->fired());
    QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));

    Row again = edited;
    again.nome = edited.nome + u" Outra Vez"_s;
    again.arquivo = layoutBytes('o', 1000);
    list->edit();
    list->setFieldValue(u"NOME"_s, Value::fromString(again.nome));
    list->setFieldValue(u"ARQUIVO"_s, Value::fromBytes(again.arquivo));
    QCOMPARE(saveAgain(*list), QString());

    const bool isNew = change == Change::Insert;
    QCOMPARE(describe(storedRows({again.nome}), !isNew), describe({again}, !isNew));
    if (!isNew)
        QCOMPARE(storedRows({original.nome, edited.nome}).size(), 0);
}

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_save_faults.moc"
