/*
 * Sends the layouts' SQL commands as SOAP record requests to one server process and checks the
 * decoded packets against the sample data. commands_data() lists provider, command, parameters and
 * expected row count, and commands() runs each entry through fetch(), which throws on a fault or a
 * wrong record count. valuesOfTheSampleData() takes the same path but compares single cells
 * through valueOf(). initTestCase() has to start the server first; after that only record requests
 * are sent, so the tests can share it and do not build on one another.
 */
#include "plancommands.h"
#include "serverprocess.h"
#include "wire/datapacket.h"
#include "wire/soapmessages.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH carry the parameter lists inside a QVariant, which needs the type
// known to the meta-type system. The macro specialises a Qt template, so it has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(wire::ParamList)

namespace {

wire::Param integerParam(const QString& name, qint64 value) {
    return {name, wire::ParamDataType::Integer, wire::ParamKind::Input,
            wire::Value::fromInt(value)};
}

// The declared type is the caller's choice, not the column's: CODVENDA goes as a String in the
// sale master rows and as an Integer in the item rows, and both have to find their sale.
wire::Param textParam(const QString& name, const QString& value) {
    return {name, wire::ParamDataType::String, wire::ParamKind::Input,
            wire::Value::fromString(value)};
}

// The type stays Integer while the value is null, so the command still gets its parameter. The row
// that uses it expects an empty result, not a fault.
wire::Param nullParam(const QString& name) {
    return {name, wire::ParamDataType::Integer, wire::ParamKind::Input, wire::Value::null()};
}

using namespace plancommands;

// Items of the newest sample sale (1003), in the order the sample data
// gives them: one per product type, then two loose ones.
enum SaleItem { Porta = 19, Batente, Janela, M3, M2, MetroLinear, Unidade, Loose };

} // namespace

// Every command the layouts' data plans send runs on the sample data.
class ServerPlansTest : public QObject {
    Q_OBJECT

    testsupport::ServerProcess m_server;

    // QVERIFY and QCOMPARE return without a value, so they cannot stand in a function that returns
    // a packet. Failures leave as std::runtime_error instead.
    wire::DataPacket fetch(const QString& provider, const QString& command,
                           const wire::ParamList& params) {
        wire::GetRecordsRequest request;
        request.providerName = provider;
        request.commandText = command;
        // An empty list leaves request.params at its default instead of assigning a list without
        // entries.
        if (!params.isEmpty())
            request.params = params;
        const auto answer = testsupport::postRaw(m_server.endpoint(), wire::writeRequest(request));
        const auto response = wire::readGetRecordsResponse(answer.body);
        // The response is a variant of fault or records. The fault has to be ruled out first,
        // because std::get throws std::bad_variant_access when the other alternative is held, and
        // the server's message would be lost.
        if (const auto* fault = std::get_if<wire::Fault>(&response))
            throw std::runtime_error(fault->string.toStdString());
        const auto& records = std::get<wire::GetRecordsResponse>(response);
        const auto packet = wire::readDataPacket(records.packet);
        // The count announced beside the packet must equal the rows decoded from it, so each
        // command checks this as well as its own expected count.
        if (records.recsOut != packet.rows.size())
            throw std::runtime_error("RecsOut differs from the rows of the packet");
        return packet;
    }

    // An unknown field gives an invalid QVariant, which differs from any expected text, instead of
    // an index of -1. The row is not checked, so the caller must know that the packet has it.
    QVariant valueOf(const wire::DataPacket& packet, int row, const QString& field) {
        const int index = packet.fieldIndex(field);
        return index < 0 ? QVariant() : QVariant(packet.rows[row][index].toString());
    }

private Q_SLOTS:
    // When initTestCase() fails, Qt Test runs none of the test functions, so a server that did not
    // start is reported once, with its own error text.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    void commands_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("command");
        QTest::addColumn<wire::ParamList>("params");
        QTest::addColumn<int>("rows"); // -1: at least one

        const QString pesquisa = u"DspPesquisa"_s;
        QTest::newRow("company") << pesquisa << u"select  * from empresas"_s << wire::ParamList{}
                                 << 1;
        // The two flags select the form of the master command: (true, false) takes no parameter
        // and gives the newest sale, (true, true) takes a typed CODVENDA, and (false, true) is the
        // manufacturing form.
        QTest::newRow("sale master, newest")
            << pesquisa << saleMaster(true, false) << wire::ParamList{} << 1;
        QTest::newRow("sale master, typed code")
            << pesquisa << saleMaster(true, true)
            << wire::ParamList{textParam(u"CODVENDA"_s, u"1002"_s)} << 1;
        QTest::newRow("manufacturing master")
            << pesquisa << saleMaster(false, true)
            << wire::ParamList{textParam(u"CODVENDA"_s, u"1001"_s)} << 1;
        QTest::newRow("sale master, unknown code")
            << pesquisa << saleMaster(true, true)
            << wire::ParamList{textParam(u"CODVENDA"_s, u"99"_s)} << 0;
        QTest::newRow("untyped items")
            << pesquisa << kUntypedItems << wire::ParamList{integerParam(u"CODVENDA"_s, 1003)} << 2;
        QTest::newRow("untyped items of no sale")
            << pesquisa << kUntypedItems << wire::ParamList{nullParam(u"CODVENDA"_s)} << 0;
        // Sale 1003 is split without overlap: each of these seven types finds 1 item and the
        // untyped command above finds the other 2, nine items in all.
        for (const QString& type : {u"PORTA"_s, u"BATENTE"_s, u"JANELA"_s, u"M3"_s, u"M2"_s,
                                    u"METRO LINEAR"_s, u"UNIDADE"_s}) {
            QTest::addRow("typed items %s", qPrintable(type))
                << pesquisa << kTypedItems
                << wire::ParamList{integerParam(u"CODVENDA"_s, 1003), textParam(u"TIPO"_s, type)}
                << 1;
        }
        // The enumerators count up from 19, so Porta is sent as 19, Batente as 20, Unidade as 25
        // and Loose as 26. Inserting one in the middle would shift the item codes after it.
        QTest::newRow("composition")
            << pesquisa << kItemComposition
            << wire::ParamList{integerParam(u"CODITEMVENDA"_s, Porta)} << 3;
        QTest::newRow("printable composition of a BATENTE")
            << pesquisa << kPrintableComposition
            << wire::ParamList{integerParam(u"CODITEMVENDA"_s, Batente)} << 2;
        QTest::newRow("printable composition of a UNIDADE")
            << pesquisa << kPrintableComposition
            << wire::ParamList{integerParam(u"CODITEMVENDA"_s, Unidade)} << 1;
        QTest::newRow("composition of a loose item")
            << pesquisa << kItemComposition
            << wire::ParamList{integerParam(u"CODITEMVENDA"_s, Loose)} << 2;
        QTest::newRow("delivery") << pesquisa << kDelivery
                                  << wire::ParamList{integerParam(u"CODVENDA"_s, 1003)} << 1;
        // The sale number is part of the command text here, between head and tail, so the
        // parameter list is empty. The -1 asks only for a result that is not empty.
        QTest::newRow("raw material") << pesquisa << kRawMaterialHead + u"1003"_s + kRawMaterialTail
                                      << wire::ParamList{} << -1;
        QTest::newRow("packing list master")
            << pesquisa << kPackingListMaster << wire::ParamList{} << 1;
        // These counts add up to 9, one less than the 10 of the "all items" row, and the unit
        // summary gives 5 rows against the 4 units listed here.
        for (const auto& [unit, rows] :
             {std::pair{u"ML"_s, 3}, {u"M2"_s, 2}, {u"M3"_s, 2}, {u"UN"_s, 2}}) {
            QTest::addRow("packing list items %s", qPrintable(unit))
                << pesquisa << unitItems(unit)
                << wire::ParamList{integerParam(u"CODROMANEIO"_s, 503)} << rows;
        }
        QTest::newRow("packing list of M3 only, ML items")
            << pesquisa << unitItems(u"ML"_s)
            << wire::ParamList{integerParam(u"CODROMANEIO"_s, 501)} << 0;
        QTest::newRow("packing list of M3 only, M3 items")
            << pesquisa << unitItems(u"M3"_s)
            << wire::ParamList{integerParam(u"CODROMANEIO"_s, 501)} << 3;
        QTest::newRow("unit summary") << pesquisa << kUnitSummary
                                      << wire::ParamList{integerParam(u"CODROMANEIO"_s, 503)} << 5;
        QTest::newRow("all items")
            << pesquisa << kAllItems << wire::ParamList{integerParam(u"CODROMANEIO"_s, 503)} << 10;
        QTest::newRow("packing list sale")
            << pesquisa << kPackingListSale << wire::ParamList{integerParam(u"NRVENDA"_s, 1003)}
            << 1;
        QTest::newRow("log list master") << pesquisa << kLogListMaster << wire::ParamList{} << 1;
        QTest::newRow("log list items")
            << pesquisa << kLogListItems << wire::ParamList{integerParam(u"CODROMANEIO"_s, 701)}
            << 4;
        QTest::newRow("product") << u"DspNorvex"_s << kProduct << wire::ParamList{} << 1;
        QTest::newRow("product composition")
            << pesquisa << kProductComposition
            << wire::ParamList{textParam(u"B1_COD"_s, u"JNQ03001011"_s)} << 4;
        for (const QString& type :
             {u"VENDA"_s, u"ROMANEIO"_s, u"FABRICACAO"_s, u"PRODUTOS"_s, u"ROM_TORAS"_s}) {
            QTest::addRow("catalogue %s", qPrintable(type))
                << u"DspCadRelatorios"_s << kCatalogue
                << wire::ParamList{textParam(u"TIPO"_s, type)} << 2;
        }
    }

    void commands() {
        QFETCH(QString, provider);
        QFETCH(QString, command);
        QFETCH(wire::ParamList, params);
        QFETCH(int, rows);
        // An exception that left the slot would end the whole run. Caught here, its text becomes
        // the failure message of this data row and the following rows still run.
        try {
            const auto packet = fetch(provider, command, params);
            if (rows < 0)
                QVERIFY(!packet.rows.isEmpty());
            else
                QCOMPARE(packet.rows.size(), rows);
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
    }

    // The figures the layouts print come out of the commands as a business
    // reads them.
    void valuesOfTheSampleData() {
        const auto newest = fetch(u"DspPesquisa"_s, saleMaster(true, false), {});
        QCOMPARE(valueOf(newest, 0, u"CODVENDA"_s), QVariant(u"1003"_s));
        QCOMPARE(valueOf(newest, 0, u"EMAILFUNC"_s), QVariant(u"joao.silva@serraazul.com.br"_s));
        QCOMPARE(valueOf(newest, 0, u"TIPO"_s), QVariant(u"Venda"_s));

        const auto summary =
            fetch(u"DspPesquisa"_s, kUnitSummary, {integerParam(u"CODROMANEIO"_s, 503)});
        // Keyed by the unit, so the order of the summary rows does not matter. The first of each
        // pair is SUM, the second TOTALDIVIDIDO.
        QMap<QString, QPair<QString, QString>> byUnit;
        for (int row = 0; row < summary.rows.size(); ++row)
            byUnit[valueOf(summary, row, u"UM"_s).toString()] = {
                valueOf(summary, row, u"SUM"_s).toString(),
                valueOf(summary, row, u"TOTALDIVIDIDO"_s).toString()};
        // KG is expected undivided, while ML is divided by 100 (79500 gives 795) and M3 by 1000000
        // (1674000 gives 1.674). The values are compared as text, so the four decimals count too.
        QCOMPARE(byUnit[u"KG"_s].second, byUnit[u"KG"_s].first);
        QCOMPARE(byUnit[u"ML"_s].second, u"795.0000"_s); // (300*150 + 250*90 + 300*40) cm / 100
        QCOMPARE(byUnit[u"M3"_s].second, u"1.6740"_s);   // 400*12*6*30 + 300*15*15*12 cm3

        const auto product = fetch(u"DspNorvex"_s, kProduct, {});
        QCOMPARE(valueOf(product, 0, u"B1_COD"_s), QVariant(u"JNQ03001011"_s));
        const auto company = fetch(u"DspPesquisa"_s, u"select  * from empresas"_s, {});
        const int logo = company.fieldIndex(u"LOGO"_s);
        // The hex escape ends at the P, which is no hex digit, so the literal is the byte 0x89 and
        // then PNG, the start of a PNG file. It matches only if the packet's binary field was
        // decoded to raw bytes.
        QVERIFY(company.rows[0][logo].toBytes().startsWith("\x89PNG"));
    }
};

QTEST_GUILESS_MAIN(ServerPlansTest)
#include "tst_serverplans.moc"
