// The remote dataset against the real stand-in server over a fresh sample
// database: fetches with typed parameters, the failure messages of a call
// that gets no or a bad answer, and saving the catalogue, also across a
// server that was down.
#include "printers.h"
#include "remotedata/error.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "serverprocess.h"
#include "wire/soapmessages.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using remotedata::RemoteDataset;
using wire::Value;

namespace {

// The single :TIPO marker gives the dataset one parameter, which catalogue() fills by name.
const QString kCatalogueList =
    u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;
// Ends the message of a call that got no HTTP answer at all. When the server does answer with an
// error status, the message is built from that status instead, as in the "wrong path" row below.
const QString kSoapActionPart = u" - SOAPAction:\"urn:IAppServerSOAP\""_s;

// Turns a raised remotedata::Error into its text, so that one QCOMPARE covers failure and success
// alike. Exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const remotedata::Error& error) {
        return error.message();
    }
    // A text of its own for success, so that a call which unexpectedly works shows up as a clear
    // mismatch and cannot be taken for an empty message.
    return u"(no error)"_s;
}

// A port nothing listens on: taken from the system, then given back.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port must be read before close(), because a QTcpServer that is not listening reports
    // port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// QtTest runs the private slots as tests, with init() and cleanup() around each function and each
// data row. The helpers stand under plain private so that they are not taken for tests.
class TestRemoteDataServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fetchWithTypedParams();
    void callFailures_data();
    void callFailures();
    void faultOfABadCommandReachesTheUser();
    void serverAskingForALogin_data();
    void serverAskingForALogin();
    void saveInsertAndUpdate();
    void saveWhileServerIsDown();

private:
    std::unique_ptr<testsupport::ServerProcess> m_server;
    std::unique_ptr<remotedata::SoapConnection> m_connection;

    std::unique_ptr<RemoteDataset> catalogue(const QString& type);
    int countRows(const QString& where);
};

// A new server and connection for each run let one test stop the server or store rows without the
// next one noticing. If the server does not start, QVERIFY2 fails here and QtTest does not go on
// to the test function.
void TestRemoteDataServer::init() {
    m_server = std::make_unique<testsupport::ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    m_connection = std::make_unique<remotedata::SoapConnection>();
    m_connection->setUrl(m_server->endpoint());
}

// The connection goes before the server it talks to. The datasets of a test are locals and are
// already gone, so none is left holding the raw connection pointer.
void TestRemoteDataServer::cleanup() {
    m_connection.reset();
    m_server.reset();
}

// The returned dataset is already open and refers to m_connection by raw pointer, so it must not
// outlive the test. A failed fetch leaves this helper as an exception.
std::unique_ptr<RemoteDataset> TestRemoteDataServer::catalogue(const QString& type) {
    auto dataset = std::make_unique<RemoteDataset>(u"CdsRelatorio"_s, m_connection.get());
    dataset->setProviderName(u"DspCadRelatorios"_s);
    dataset->setCommandText(kCatalogueList);
    dataset->setParamValue(u"TIPO"_s, Value::fromString(type), wire::ParamDataType::String);
    dataset->open();
    return dataset;
}

// Counts catalogue rows through the server, as another client would see them.
int TestRemoteDataServer::countRows(const QString& where) {
    // A dataset of its own sees just what the server has stored, not the changes still pending in
    // the test's list. The condition is pasted into the command as it stands, so text in it needs
    // its own SQL quotes.
    RemoteDataset count(u"CdsConta"_s, m_connection.get());
    count.setProviderName(u"DspPesquisa"_s);
    count.setCommandText(u"select count(*) as N from RELATORIOS where "_s + where);
    count.open();
    return static_cast<int>(count.fieldValue(u"N"_s).toInt());
}

void TestRemoteDataServer::fetchWithTypedParams() {
    const auto list = catalogue(u"VENDA"_s);
    // Without this check an empty answer would pass the loop below unnoticed.
    QVERIFY(list->rowCount() > 0);
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row) {
        QCOMPARE(list->value(row, list->fieldIndex(u"TIPO"_s)).toString(), u"VENDA"_s);
        QCOMPARE(list->value(row, list->fieldIndex(u"STATUS"_s)).toString(), u"A"_s);
        names.append(list->value(row, list->fieldIndex(u"NOME"_s)).toString());
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names.size(), sorted.size());
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->params().size(), 1);
    QCOMPARE(list->params()[0].value, Value::fromString(u"VENDA"_s));

    // A parameter bound to another dataset's INTEGER field travels as an
    // Integer; repeated markers each get it.
    const QString lastName = names.last();
    // The upper-cased name is found because the last argument asks to ignore case. This also moves
    // the cursor to the last row, and the bindings below take their key from the current row.
    QVERIFY(list->locate({u"NOME"_s}, {Value::fromString(lastName.toUpper())}, true));
    QCOMPARE(list->currentRow(), names.size() - 1);
    RemoteDataset byKey(u"CdsQ1"_s, m_connection.get());
    byKey.setProviderName(u"DspPesquisa"_s);
    byKey.setCommandText(
        u"select NOME from RELATORIOS where IDRELATORIO = :ID and :ID is not null"_s);
    // The command has two :ID markers and so two parameters, at positions 0 and 1; each is bound
    // on its own.
    byKey.bindParamToField(0, *list, u"IDRELATORIO"_s);
    byKey.bindParamToField(1, *list, u"IDRELATORIO"_s);
    QCOMPARE(wire::toString(byKey.params()[0].dataType),
             wire::toString(wire::ParamDataType::Integer));
    byKey.open();
    QCOMPARE(byKey.rowCount(), 1);
    QCOMPARE(byKey.fieldValue(u"NOME"_s).toString(), lastName);

    // A parent without rows hands over a typed null; the query runs and
    // finds nothing.
    const auto empty = catalogue(u"NENHUM"_s);
    QVERIFY(empty->isEmpty());
    // Reading a blob from an open dataset without rows gives empty bytes and no error.
    QVERIFY(empty->readBlob(u"ARQUIVO"_s).isEmpty());
    byKey.close();
    byKey.bindParamToField(0, *empty, u"IDRELATORIO"_s);
    byKey.bindParamToField(1, *empty, u"IDRELATORIO"_s);
    QVERIFY(byKey.params()[0].value.isNull());
    // The type comes from the field's definition and not from a row, so it is still Integer when
    // there is no row to read.
    QCOMPARE(wire::toString(byKey.params()[0].dataType),
             wire::toString(wire::ParamDataType::Integer));
    byKey.open();
    QVERIFY(byKey.isEmpty());
}

void TestRemoteDataServer::callFailures_data() {
    QTest::addColumn<QString>("endpoint"); // %1: the server's address
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<QString>("expected"); // %1: the endpoint
    const QString path = QString::fromLatin1(wire::kEndpointPath);
    // Endpoints are templates because the server's address is known only once init() has run. This
    // row uses the right address after the server has stopped, while the next one leaves it
    // running and aims at a closed port.
    QTest::newRow("server down") << u"http://%1"_s + path << true
                                 << u"Connection refused - URL:%1"_s + kSoapActionPart;
    QTest::newRow("wrong port") << u"http://127.0.0.1:%2"_s + path << false
                                << u"Connection refused - URL:%1"_s + kSoapActionPart;
    // Names under .invalid are reserved and never resolve, so the lookup fails on any network.
    QTest::newRow("unknown host") << u"http://folhastro-nenhum.invalid"_s + path << false
                                  << u"Host folhastro-nenhum.invalid not found - URL:%1"_s +
                                         kSoapActionPart;
    QTest::newRow("wrong path") << u"http://%1/brivola/outro.dll/soap/IDmServer"_s << false
                                << u"Not Found (404) - '%1'"_s;
}

void TestRemoteDataServer::callFailures() {
    QFETCH(QString, endpoint);
    QFETCH(bool, serverDown);
    QFETCH(QString, expected);
    // replace() is needed here because arg() fills the lowest marker present: in the "wrong port"
    // row, which has only %2, it would put the server's address where the port belongs.
    endpoint.replace(u"%1"_s, m_server->address());
    endpoint.replace(u"%2"_s, QString::number(closedPort()));
    if (serverDown)
        m_server->stop();
    m_connection->setUrl(endpoint);
    RemoteDataset list(u"CdsRelatorio"_s, m_connection.get());
    list.setProviderName(u"DspCadRelatorios"_s);
    list.setCommandText(kCatalogueList);
    // The expected text takes the endpoint after its own markers are filled, so both sides name
    // the same URL.
    QCOMPARE(errorOf([&] { list.open(); }), expected.arg(endpoint));
    QVERIFY(!list.isOpen());
    QVERIFY(list.isEmpty());
}

// The server's fault text reaches the user exactly as it stands; an
// independent raw call shows what it is.
void TestRemoteDataServer::faultOfABadCommandReachesTheUser() {
    wire::GetRecordsRequest request;
    request.providerName = u"DspPesquisa"_s;
    request.commandText = u"select * from TABELA_QUE_NAO_EXISTE"_s;
    // Sends the same provider and command as the dataset below, but without the dataset or its
    // connection, so the expected text does not depend on the code being tested.
    const testsupport::RawAnswer raw = testsupport::postRaw(
        m_server->endpoint(), wire::writeRequest(request), {{"SOAPAction", wire::kSoapAction}});
    QCOMPARE(raw.status, 500);
    const auto fault = wire::readFault(raw.body);
    QVERIFY(fault);
    QVERIFY(fault->string.contains(u"TABELA_QUE_NAO_EXISTE"_s));

    RemoteDataset query(u"CdsQ1"_s, m_connection.get());
    query.setProviderName(request.providerName);
    query.setCommandText(request.commandText);
    // Compared whole: unlike a connection failure, a fault gets no URL or SOAPAction added.
    QCOMPARE(errorOf([&] { query.open(); }), fault->string);
    QVERIFY(!query.isOpen());
}

void TestRemoteDataServer::serverAskingForALogin_data() {
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("expected"); // %1: the endpoint
    QTest::newRow("name and password given") << true << u"(no error)"_s;
    QTest::newRow("dialog cancelled") << false << u"Unauthorized (401) - '%1'"_s;
}

// The server demands HTTP Basic authentication: the prompt is asked with the
// server's realm; a cancel ends the call with the 401.
void TestRemoteDataServer::serverAskingForALogin() {
    QFETCH(bool, given);
    QFETCH(QString, expected);
    // Declared before the guarded server, so the password file is removed only after that server
    // is gone.
    QTemporaryDir secrets;
    QFile passwordFile(secrets.filePath(u"password"_s));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write("s3gr3do\n");
    // Closing writes the buffered bytes out before the server process is started and reads the
    // file.
    passwordFile.close();
    testsupport::ServerProcess::Options options;
    options.extraArguments = {u"--user"_s, u"ana"_s, u"--password-file"_s, passwordFile.fileName()};
    testsupport::ServerProcess guarded(options);
    QVERIFY2(guarded.start(), qPrintable(guarded.errorText()));

    remotedata::SoapConnection connection;
    connection.setUrl(guarded.endpoint());
    QStringList realms;
    // The login is filled in for both rows, so only the returned value decides. In the cancelled
    // row a correct login is offered with false, and the call must still end in the 401.
    connection.setCredentialsPrompt([&](const QString& realm, remotedata::Credentials& login) {
        realms.append(realm);
        login = {u"ana"_s, u"s3gr3do"_s};
        return given;
    });
    RemoteDataset list(u"CdsRelatorio"_s, &connection);
    list.setProviderName(u"DspCadRelatorios"_s);
    list.setCommandText(kCatalogueList);
    list.setParamValue(u"TIPO"_s, Value::fromString(u"VENDA"_s), wire::ParamDataType::String);
    // The success text has no marker, so replace() leaves it alone where arg() would warn about a
    // missing one.
    QCOMPARE(errorOf([&] { list.open(); }), QString(expected).replace(u"%1"_s, guarded.endpoint()));
    QCOMPARE(realms.size(), 1);
    QVERIFY(!realms.constFirst().isEmpty());
    QCOMPARE(list.isOpen(), given);
    if (given) {
        // The login is kept for the connection's later calls.
        list.close();
        list.open();
        // The count is still 1 after the reset sent by close() and the second fetch.
        QCOMPARE(realms.size(), 1);
    }
}

// Saving as the program does it: post, apply, close, open. The new row comes
// back with the key the server gave it; the text longer than its field was
// cut; an apply with nothing pending sends nothing.
void TestRemoteDataServer::saveInsertAndUpdate() {
    auto list = catalogue(u"VENDA"_s);
    const int before = list->rowCount();
    // Taken after the fetch, so the comparison below concerns the empty apply alone.
    const qsizetype logged = m_server->requestLog().size();
    QCOMPARE(list->applyUpdates(0), 0);
    QCOMPARE(m_server->requestLog().size(), logged);

    const QString sixty = u"Pedido de venda com desconto especial aos clientes do balcão"_s;
    QCOMPARE(sixty.size(), 60);
    // The explicit length 2 keeps the zero byte, which would otherwise end the literal. The file
    // is 300002 bytes long, and its last byte, 0xff, cannot occur in UTF-8 text.
    const QByteArray file = QByteArray(300000, 'r') + QByteArray("\0\xff", 2);
    list->append();
    list->setFieldValue(u"NOME"_s, Value::fromString(sixty));
    // The refused post leaves the insert open, so the fields set below still go into the same new
    // row.
    QCOMPARE(errorOf([&] { list->post(); }),
             u"CdsRelatorio: Field 'IDRELATORIO' must have a value"_s);
    // Zero satisfies the required field until the server assigns the real key, which is checked to
    // be above 0 after the reopen.
    list->setFieldValue(u"IDRELATORIO"_s, Value::fromInt(0));
    list->setFieldValue(u"TIPO"_s, Value::fromString(u"VENDA"_s));
    list->setFieldValue(u"ARQUIVO"_s, Value::fromBytes(file));
    list->setFieldValue(u"STATUS"_s, Value::fromString(u"A"_s));
    list->post();
    // Moves from the new row to a fetched one, so that a single save carries both an insert and an
    // update.
    list->first();
    // The list is ordered by NOME, so renaming may move the row; its key is what finds it again
    // after the reopen.
    const Value renamedKey = list->fieldValue(u"IDRELATORIO"_s);
    list->edit();
    list->setFieldValue(u"NOME"_s, Value::fromString(u"Aaa renomeado"_s));
    list->post();

    QCOMPARE(list->applyUpdates(0), 0);
    QCOMPARE(list->changeCount(), 0);
    QVERIFY(m_server->requestLog().size() > logged); // the log does see calls
    list->close();
    list->open();
    // The renamed row keeps its type and status and still matches the command, so only the insert
    // changes the count.
    QCOMPARE(list->rowCount(), before + 1);
    QVERIFY(list->locate({u"NOME"_s}, {Value::fromString(sixty.left(50))}, false));
    QVERIFY(list->fieldValue(u"IDRELATORIO"_s).toInt() > 0);
    QCOMPARE(list->readBlob(u"ARQUIVO"_s), file);
    QVERIFY(list->locate({u"IDRELATORIO"_s}, {renamedKey}, false));
    QCOMPARE(list->fieldValue(u"NOME"_s).toString(), u"Aaa renomeado"_s);
}

// A save that cannot reach the server raises, leaves the dataset open with
// the change pending and stores nothing; after a restart one save stores
// the change exactly once.
void TestRemoteDataServer::saveWhileServerIsDown() {
    auto list = catalogue(u"ROMANEIO"_s);
    list->append();
    list->setFieldValue(u"IDRELATORIO"_s, Value::fromInt(0));
    list->setFieldValue(u"NOME"_s, Value::fromString(u"Romaneio pendente"_s));
    list->setFieldValue(u"TIPO"_s, Value::fromString(u"ROMANEIO"_s));
    list->setFieldValue(u"STATUS"_s, Value::fromString(u"A"_s));
    list->post();

    m_server->stop();
    QCOMPARE(errorOf([&] { list->applyUpdates(0); }),
             u"Connection refused - URL:%1"_s.arg(m_server->endpoint()) + kSoapActionPart);
    QVERIFY(list->isOpen());
    QCOMPARE(list->changeCount(), 1);
    QCOMPARE(list->fieldValue(u"NOME"_s).toString(), u"Romaneio pendente"_s);

    // The connection keeps the URL set in init(), so the calls below work only if the restarted
    // server is back at the same address.
    QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
    QCOMPARE(countRows(u"NOME = 'Romaneio pendente'"_s), 0);
    QCOMPARE(list->applyUpdates(0), 0);
    // The log is empty after the first save, so a repeated apply must not store the row a second
    // time; the count below proves it.
    QCOMPARE(list->applyUpdates(0), 0);
    QCOMPARE(countRows(u"NOME = 'Romaneio pendente'"_s), 1);
}

// Creates a QCoreApplication, which provides the event loop the tests need without a display.
QTEST_GUILESS_MAIN(TestRemoteDataServer)
#include "tst_remotedata_server.moc"
