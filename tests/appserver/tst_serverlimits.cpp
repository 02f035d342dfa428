#include "serverprocess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// What one client can cost the stand-in server, and what the others see
// meanwhile: slow and unfinished requests, slow reads, bursts of connects,
// odd framing, more body bytes than the server holds at once.
namespace {

QByteArray getRecords(const QString& provider, const QString& command) {
    return (u"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<m:SAS_GetRecords xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>%1</ProviderName>"
            "<Count>-1</Count><Options>1</Options><CommandText>%2</CommandText><OwnerData/>"
            "</m:SAS_GetRecords></soap:Body></soap:Envelope>"_s.arg(provider,
                                                                    command.toHtmlEscaped()))
        .toUtf8();
}

const QByteArray kSmallRead = getRecords(u"DspPesquisa"_s, u"select 1 from rdb$database"_s);

// A read that takes many seconds: a count over a cross join of system tables.
const QByteArray kLongRead = getRecords(
    u"DspPesquisa"_s, u"select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d"_s);

QString elementText(const QByteArray& xml, const QString& name) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            return reader.readElementText();
    }
    return {};
}

// One raw connection, from a chosen local address: 127.0.0.0/8 is all
// loopback, so each address is another client to the server.
class RawClient {
public:
    explicit RawClient(int port, const QString& from = u"127.0.0.1"_s) {
        m_socket.bind(QHostAddress(from));
        m_socket.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(port));
    }
    bool connected() { return m_socket.waitForConnected(5000); }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QByteArray received() {
        m_received += m_socket.readAll();
        return m_received;
    }
    // The status of the answer, once its status line arrived; 0 before.
    int status() {
        const QByteArray text = received();
        if (!text.contains("\r\n"))
            return 0;
        return text.left(text.indexOf("\r\n")).split(' ').value(1).toInt();
    }
    // Waits for the status line of an answer.
    int waitForStatus(int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (status() == 0 && timer.elapsed() < milliseconds)
            m_socket.waitForReadyRead(100);
        return status();
    }
    bool waitForClosed(int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (open() && timer.elapsed() < milliseconds)
            m_socket.waitForReadyRead(100);
        received();
        return !open();
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

QByteArray postHead(qint64 length, const QByteArray& extraHeaders = {}) {
    return "POST /brivola/quindar.dll/soap/IDmServer HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n" + extraHeaders + "\r\n";
}

// A call in flight through Qt Network, each on a connection of its own.
struct PendingCall {
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = nullptr;
    int status() const {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

PendingCall startCall(const QString& endpoint, const QByteArray& body) {
    PendingCall call;
    QNetworkRequest request{QUrl(endpoint)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    call.reply = call.manager->post(request, body);
    return call;
}

// Runs the event loop until `done` holds; false on time-out.
// Asks `done` once per turn: a check that opens a connection must not be
// asked again after it said yes, as its own connection may still count.
template <typename Done> bool waitUntil(Done done, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

class ServerLimitsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::ServerProcess> m_server;

    bool start(const QStringList& arguments = {}) {
        m_server = std::make_unique<testsupport::ServerProcess>(
            testsupport::ServerProcess::Options{arguments, QString()});
        return m_server->start();
    }

private Q_SLOTS:
    void cleanup() { m_server.reset(); }

    // A hundred clients that send their request a header line at a time hold
    // no worker: another client's call is answered while all of them are
    // still connected, and each is cut off at the deadline with 408.
    void slowClientsDelayNoOne() {
        // The deadline leaves the other call room on a loaded machine.
        QVERIFY2(start({u"--request-deadline"_s, u"5"_s}), qPrintable(m_server->errorText()));
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < 100; ++i) {
            slow.push_back(
                std::make_unique<RawClient>(m_server->port(), u"127.0.0.%1"_s.arg(2 + i % 10)));
            QVERIFY(slow.back()->connected());
            slow.back()->send("POST /brivola/quindar.dll/soap/IDmServer HTTP/1.1\r\n");
        }
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            for (auto& client : slow)
                client->send("X-Slow: 1\r\n");
        });
        trickle.start(300);

        QElapsedTimer timer;
        timer.start();
        const auto answer = testsupport::postRaw(m_server->endpoint(), kSmallRead);
        const qint64 callMs = timer.elapsed();
        QCOMPARE(answer.status, 200);
        for (auto& client : slow)
            QVERIFY2(client->open() && client->status() == 0, "a slow client was cut too soon");
        qInfo("a call beside 100 slow clients: %lld ms", callMs);

        QVERIFY(waitUntil([&] {
            return std::all_of(slow.begin(), slow.end(), [](auto& c) { return !c->open(); });
        }));
        for (auto& client : slow)
            QCOMPARE(client->status(), 408);
    }

    // Past the cap of connections from one address, more are refused with 503
    // while other addresses are still served.
    void connectionsPerAddressCapped() {
        QVERIFY2(start({u"--max-connections-per-address"_s, u"4"_s}),
                 qPrintable(m_server->errorText()));
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawClient>(m_server->port(), u"127.0.0.7"_s));
            QVERIFY(held.back()->connected());
        }
        RawClient extra(m_server->port(), u"127.0.0.7"_s);
        QVERIFY(extra.connected());
        QCOMPARE(extra.waitForStatus(), 503);
        QCOMPARE(testsupport::postRaw(m_server->endpoint(), kSmallRead).status, 200);
        // A connection that closes makes room for another.
        held.pop_back();
        QVERIFY(waitUntil([&] {
            RawClient again(m_server->port(), u"127.0.0.7"_s);
            if (!again.connected())
                return false;
            again.send(postHead(kSmallRead.size()) + kSmallRead);
            return again.waitForStatus() == 200;
        }));
    }

    // A read of many seconds runs beside another client's small read, which is
    // answered first; past --statement-timeout the long one is cancelled with
    // a fault, and the server reads on.
    void slowReadDelaysNoOne() {
        QVERIFY2(start({u"--statement-timeout"_s, u"3"_s}), qPrintable(m_server->errorText()));
        PendingCall longRead = startCall(m_server->endpoint(), kLongRead);
        QTest::qWait(300); // the long read is running
        QElapsedTimer timer;
        timer.start();
        const auto small = testsupport::postRaw(m_server->endpoint(), kSmallRead);
        const qint64 smallMs = timer.elapsed();
        QCOMPARE(small.status, 200);
        QVERIFY2(!longRead.reply->isFinished(), "the long read ended before the small one");
        qInfo("a small read beside a long one: %lld ms", smallMs);

        QVERIFY(waitUntil([&] { return longRead.reply->isFinished(); }));
        const QByteArray fault = longRead.reply->readAll();
        QCOMPARE(longRead.status(), 500);
        QVERIFY2(elementText(fault, u"faultstring"_s).contains(u"cancelled"_s), fault.constData());
        qInfo("the long read was cancelled after %lld ms", timer.elapsed() + 300);
        QCOMPARE(testsupport::postRaw(m_server->endpoint(), kSmallRead).status, 200);
    }

    // A read runs under a user that may only read: stepping a sequence is
    // refused by the database, and the next layout gets the next key.
    void readsCannotStepSequences() {
        QVERIFY2(start(), qPrintable(m_server->errorText()));
        const auto stepped = testsupport::postRaw(
            m_server->endpoint(),
            getRecords(u"DspPesquisa"_s,
                       u"select gen_id(GEN_IDRELATORIO, 2147483000) from rdb$database"_s));
        QCOMPARE(stepped.status, 500);
        QVERIFY2(elementText(stepped.body, u"faultstring"_s).contains(u"GEN_IDRELATORIO"_s),
                 stepped.body.constData());
        const QString insert = QString::fromLatin1(
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\">"
                       "<METADATA><FIELDS><FIELD attrname=\"IDRELATORIO\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"NOME\" fieldtype=\"string\" WIDTH=\"50\"/>"
                       "<FIELD attrname=\"TIPO\" fieldtype=\"string\" WIDTH=\"15\"/>"
                       "<FIELD attrname=\"STATUS\" fieldtype=\"string\" WIDTH=\"1\"/></FIELDS>"
                       "<PARAMS DATASET_DELTA=\"1\"/></METADATA><ROWDATA><ROW RowState=\"4\" "
                       "IDRELATORIO=\"0\" NOME=\"Novo\" TIPO=\"VENDA\" STATUS=\"A\"/></ROWDATA>"
                       "</DATAPACKET>")
                .toBase64());
        const QByteArray apply =
            (u"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
             "<m:SAS_ApplyUpdates xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>DspCadRelatorios"
             "</ProviderName><Delta>%1</Delta><MaxErrors>0</MaxErrors><OwnerData/>"
             "</m:SAS_ApplyUpdates></soap:Body></soap:Envelope>"_s.arg(insert))
                .toUtf8();
        const auto saved = testsupport::postRaw(m_server->endpoint(), apply);
        QCOMPARE(elementText(saved.body, u"ErrorCount"_s), u"0"_s);
        const auto ids = testsupport::postRaw(
            m_server->endpoint(),
            getRecords(u"DspPesquisa"_s, u"select max(IDRELATORIO) from RELATORIOS"_s));
        const QByteArray packet =
            QByteArray::fromBase64(elementText(ids.body, u"return"_s).toLatin1());
        QVERIFY2(packet.contains("MAX=\"16\""), packet.constData());
    }

    // A second server on a port in use refuses to start, before it opens any
    // data.
    void portInUse() {
        QVERIFY2(start(), qPrintable(m_server->errorText()));
        testsupport::ServerProcess second({{u"--listen"_s, m_server->address()}, QString()});
        QVERIFY(!second.start());
        QVERIFY2(second.errorText().contains(u"address in use"_s), qPrintable(second.errorText()));
        QCOMPARE(testsupport::postRaw(m_server->endpoint(), kSmallRead).status, 200);
    }

    // 120 clients connecting in the same instant are all served.
    void burstOfConnects() {
        QVERIFY2(start(), qPrintable(m_server->errorText()));
        const QByteArray wsdl = "GET /brivola/quindar.dll/wsdl/IAppServerSOAP HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\n\r\n";
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 120; ++i)
            clients.push_back(std::make_unique<RawClient>(m_server->port()));
        for (auto& client : clients) {
            QVERIFY(client->connected());
            client->send(wsdl);
        }
        for (auto& client : clients)
            QCOMPARE(client->waitForStatus(), 200);
    }

    void framing_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray length = QByteArray::number(kSmallRead.size());
        QTest::newRow("one length") << postHead(kSmallRead.size()) << 200;
        QTest::newRow("the same length twice")
            << postHead(kSmallRead.size(), "Content-Length: " + length + "\r\n") << 200;
        QTest::newRow("two different lengths")
            << postHead(kSmallRead.size(), "Content-Length: 5\r\n") << 400;
        QTest::newRow("a list of lengths")
            << postHead(kSmallRead.size(), "Content-Length: " + length + ", 5\r\n") << 400;
        QTest::newRow("a folded header")
            << postHead(kSmallRead.size(), "X-Note: a\r\n b\r\n") << 400;
    }

    void framing() {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QVERIFY2(start(), qPrintable(m_server->errorText()));
        RawClient client(m_server->port());
        QVERIFY(client.connected());
        client.send(head + kSmallRead);
        QCOMPARE(client.waitForStatus(), status);
    }

    // Bodies held at once are bounded: while one large request is arriving, a
    // second that would pass the bound gets 503; once the first is answered
    // the second passes.
    void heldBodiesBounded() {
        QVERIFY2(start({u"--max-request-bytes"_s, u"100000"_s, u"--max-held-request-bytes"_s,
                        u"150000"_s}),
                 qPrintable(m_server->errorText()));
        QByteArray large = kSmallRead;
        large.insert(large.indexOf("</CommandText>"), QByteArray(90000 - large.size(), ' '));
        RawClient arriving(m_server->port());
        QVERIFY(arriving.connected());
        arriving.send(postHead(large.size()) + large.left(1000));
        QTest::qWait(200);
        QByteArray second = kSmallRead;
        second.insert(second.indexOf("</CommandText>"), QByteArray(70000 - second.size(), ' '));
        QCOMPARE(testsupport::postRaw(m_server->endpoint(), second).status, 503);
        arriving.send(large.mid(1000));
        QCOMPARE(arriving.waitForStatus(), 200);
        QCOMPARE(testsupport::postRaw(m_server->endpoint(), second).status, 200);
    }
};

QTEST_GUILESS_MAIN(ServerLimitsTest)
#include "tst_serverlimits.moc"
