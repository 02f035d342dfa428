#include "appserver/databases.h"
#include "db/firebird.h"
#include "designdata/datasetsource.h"
#include "designdata/designdata.h"
#include "plancommands.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "serverprocess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using designdata::Slot;

namespace {

using namespace plancommands;

const QString kPesquisa = u"DspPesquisa"_s;

// ---- What reached the server.

struct Fetch {
    QString provider;
    QString command;
    QString params; // as the request log writes them: NAME=value; NAME=<null>
    friend bool operator==(const Fetch&, const Fetch&) = default;
};

Fetch fetch(const QString& command, const QString& params = {}) {
    return {kPesquisa, command, params};
}

// ---- What a slot holds: its display name and its rows (-1: closed).

struct SlotState {
    QString displayName;
    int rows = -1;
    friend bool operator==(const SlotState&, const SlotState&) = default;
};
using SlotStates = QMap<Slot, SlotState>;

SlotStates statesOf(const designdata::DesignData& data) {
    SlotStates states;
    for (Slot slot : designdata::allSlots()) {
        const remotedata::RemoteDataset& dataset = data.dataset(slot);
        states[slot] = {data.pipeline(slot).displayName(),
                        dataset.isOpen() ? dataset.rowCount() : -1};
    }
    return states;
}

SlotStates initialStates() {
    SlotStates states;
    for (Slot slot : designdata::allSlots())
        states[slot] = {designdata::slotNames(slot).pipeline, -1};
    return states;
}

SlotStates with(SlotStates states, const SlotStates& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it)
        states[it.key()] = it.value();
    return states;
}

QString describe(const SlotStates& states) {
    QStringList lines;
    for (auto it = states.begin(); it != states.end(); ++it)
        lines << designdata::slotNames(it.key()).dataset + u' ' + it.value().displayName + u' ' +
                     QString::number(it.value().rows);
    return lines.join(u'\n');
}

// ---- The sample data's expectations (appserver/sql/brivola-data.sql): the
// newest sale is 1003, its items 19 (PORTA) to 25 (UNIDADE) and the loose
// items 26 and 27; the newest packing list 503 belongs to sale 1003.

struct PlanCase {
    QList<Fetch> fetches;
    SlotStates changes;
};

PlanCase vendaOf1003() {
    const auto typed = [](const QString& tipo) {
        return fetch(kTypedItems, u"CODVENDA=1003; TIPO="_s + tipo);
    };
    const auto items = [](const QString& command, int item) {
        return fetch(command, u"CODITEMVENDA=%1"_s.arg(item));
    };
    return {{fetch(kEmpresa), fetch(saleMaster(true, false)),
             fetch(kUntypedItems, u"CODVENDA=1003"_s), typed(u"PORTA"_s),
             items(kItemComposition, 19), typed(u"BATENTE"_s), items(kPrintableComposition, 20),
             typed(u"JANELA"_s), items(kItemComposition, 21), typed(u"M3"_s),
             items(kItemComposition, 22), typed(u"M2"_s), items(kItemComposition, 23),
             typed(u"METRO LINEAR"_s), items(kItemComposition, 24), typed(u"UNIDADE"_s),
             items(kPrintableComposition, 25), fetch(kDelivery, u"CODVENDA=1003"_s)},
            {{Slot::Empresa, {u"Empresa"_s, 1}},
             {Slot::Master, {u"Vendas"_s, 1}},
             {Slot::Q1, {u"Sem_Tipo"_s, 2}},
             {Slot::Q2, {u"PORTA"_s, 1}},
             {Slot::Id2, {u"PORTA_Itens"_s, 3}},
             {Slot::Q3, {u"BATENTE"_s, 1}},
             {Slot::Id3, {u"BATENTE_Itens"_s, 2}}, // the 'N' row is left out
             {Slot::Q4, {u"JANELA"_s, 1}},
             {Slot::Id4, {u"JANELA_Itens"_s, 2}},
             {Slot::Q5, {u"M3"_s, 1}},
             {Slot::Id5, {u"M3_Itens"_s, 1}},
             {Slot::Q6, {u"M2"_s, 1}},
             {Slot::Id6, {u"M2_Itens"_s, 2}},
             {Slot::Q7, {u"METRO_LINEAR"_s, 1}},
             {Slot::Id7, {u"METRO_LINEAR_Itens"_s, 1}},
             {Slot::Q9, {u"UNIDADE"_s, 1}},
             {Slot::Id9, {u"UNIDADE_Itens"_s, 1}},
             {Slot::Q8, {u"DADOS_ENTREGA"_s, 1}}}};
}

PlanCase fabricacaoOf1003() {
    return {{fetch(kEmpresa), fetch(saleMaster(false, false)),
             fetch(kUntypedItems, u"CODVENDA=1003"_s),
             fetch(kItemComposition, u"CODITEMVENDA=26"_s),
             fetch(kRawMaterialHead + u"1003"_s + kRawMaterialTail),
             fetch(kDelivery, u"CODVENDA=1003"_s)},
            {{Slot::Empresa, {u"Empresa"_s, 1}},
             {Slot::Master, {u"Vendas"_s, 1}},
             {Slot::Q1, {u"Produtos"_s, 2}},
             {Slot::Id1, {u"Produtos_Itens"_s, 2}},
             {Slot::Q2, {u"MAT_PRIMA"_s, 16}}, // 18 parts, two pairs of them alike
             {Slot::Q3, {u"DADOS_ENTREGA"_s, 1}}}};
}

PlanCase romaneioOf503() {
    const QString list = u"CODROMANEIO=503"_s;
    return {{fetch(kEmpresa), fetch(kPackingListMaster), fetch(unitItems(u"ML"_s), list),
             fetch(unitItems(u"M2"_s), list), fetch(unitItems(u"M3"_s), list),
             fetch(unitItems(u"UN"_s), list), fetch(kUnitSummary, list), fetch(kAllItems, list),
             fetch(kPackingListSale, u"NRVENDA=1003"_s)},
            {{Slot::Empresa, {u"Empresa"_s, 1}},
             {Slot::Master, {u"Romaneio"_s, 1}},
             {Slot::Q1, {u"ItensML"_s, 3}},
             {Slot::Q2, {u"ItensM2"_s, 2}},
             {Slot::Q3, {u"ItensM3"_s, 2}},
             {Slot::Q4, {u"ItensUN"_s, 2}},
             {Slot::Q5, {u"ResumoUm"_s, 5}}, // ML, M2, M3, UN and KG
             {Slot::Q6, {u"ItensResumo"_s, 10}},
             {Slot::Q7, {u"DadosVenda_Cliente"_s, 1}}}};
}

PlanCase produtos() {
    return {{fetch(kEmpresa),
             {u"DspNorvex"_s, kProduct, QString()},
             fetch(kProductComposition, u"B1_COD=JNQ03001011"_s)},
            {{Slot::Empresa, {u"Empresa"_s, 1}},
             {Slot::Master, {u"Produtos"_s, 1}},
             {Slot::Q1, {u"ItensComposicao"_s, 4}}}};
}

// ---- Rows added to the sample data, written while no server holds the file:
// packing list 504, newer than the others, with items only in M3 and no
// sale; sale 1004 with a single BATENTE item whose parts are all marked 'N'.

void addChangedRows(const QString& dataFolder) {
    auto database = appserver::db::Connection::attach(
        dataFolder + u'/' + QLatin1String(appserver::kBusinessDatabaseFile));
    auto transaction = database->begin(appserver::db::Access::ReadWrite);
    const QString packingItem =
        u"INSERT INTO ITENSROMANEIO (CODITEMROMANEIO, CODROMANEIO, IDNORVEX, DESCRICAO, UM, "
        u"LOTE, PACOTE, COMPRIMENTO, LARGURA, ESPESSURA, QTD, TOTAL) VALUES %1"_s;
    const QString salePart =
        u"INSERT INTO ITENSCOMPOSICAOVENDA (CODITEMCOMPOSICAOVENDA, CODITEMVENDA, IDNORVEX, "
        u"DESCPROD, QTD, UM, IMPRIMIRORC) VALUES %1"_s;
    const QStringList statements{
        u"INSERT INTO ROMANEIOS (CODROMANEIO, NRVENDA, DATAROMANEIO, CODFILIAL) "
        u"VALUES (504, NULL, DATE '2026-12-15', 1)"_s,
        packingItem.arg(u"(16, 504, 'VIG', 'Viga', 'M3', 'L1', 'P1', 400, 12, 6, 10, 288000)"_s),
        packingItem.arg(u"(17, 504, 'PIL', 'Pilar', 'M3', 'L1', 'P2', 300, 15, 15, 4, 270000)"_s),
        u"INSERT INTO VENDAS (CODVENDA, DATAVENDA, CODFILIAL, CLIENTE) "
        u"VALUES (1004, DATE '2026-12-14', 1, 'Cliente de batentes')"_s,
        u"INSERT INTO ITENSVENDAS (CODITEMVENDA, CODVENDA, IDNORVEX, DESCRICAO, TIPOCOMPOSICAO, "
        u"UNIDADE, QTD) VALUES (28, 1004, 'BAT', 'Batente', 'BATENTE', 'JG', 1)"_s,
        salePart.arg(u"(55, 28, 'BAT-PER', 'Perna', 2, 'UN', 'N')"_s),
        salePart.arg(u"(56, 28, 'BAT-CAB', 'Cabeceira', 1, 'UN', 'N')"_s)};
    for (const QString& statement : statements)
        database->execute(transaction, statement);
    transaction.commit();
}

// ---- Answering the prompt.

// A prompt that answers from a list and counts the questions.
struct ScriptedPrompt {
    QList<std::optional<QString>> answers;
    int asked = 0;

    designdata::SaleCodePrompt function() {
        return [this]() -> std::optional<QString> {
            ++asked;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

// Answers the program's real one-line prompt once it is open: records its
// caption and prompt line, types `text` and presses `button`.
struct PromptAnswer {
    QString text;
    QString button;
    QString caption;
    QString promptLine;
};

void answerNextModal(PromptAnswer& answer) {
    QTimer::singleShot(10, [&answer] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window)
            return answerNextModal(answer);
        answer.caption = window->windowTitle();
        if (auto* label = window->findChild<QLabel*>())
            answer.promptLine = label->text();
        window->findChild<QLineEdit*>()->setText(answer.text);
        for (auto* button : window->findChildren<QPushButton*>())
            if (button->text() == answer.button)
                return button->click();
        window->close();
    });
}

// ---- Reading rows.

QVariant firstValue(designdata::DesignData& data, Slot slot, const QString& field) {
    return data.pipeline(slot).value(0, field);
}

QList<QVariant> column(designdata::DesignData& data, Slot slot, const QString& field) {
    QList<QVariant> values;
    reportengine::Pipeline& pipeline = data.pipeline(slot);
    for (int row = 0; row < pipeline.rowCount(); ++row)
        values << pipeline.value(row, field);
    return values;
}

} // namespace

Q_DECLARE_METATYPE(QList<Fetch>)
Q_DECLARE_METATYPE(SlotStates)

namespace QTest {
template <> char* toString(const Fetch& fetch) {
    return qstrdup(qPrintable(fetch.provider + u" | "_s + fetch.command + u" | "_s + fetch.params));
}
} // namespace QTest

class PlansTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void planFillsItsSlots_data();
    void planFillsItsSlots();
    void realPromptChoosesTheSale_data();
    void realPromptChoosesTheSale();
    void saleCodeTravelsOnlyAsParameter_data();
    void saleCodeTravelsOnlyAsParameter();
    void emptyParentGivesNullParameters();
    void fabricacaoStopsAtRawMaterialWithoutSale();
    void missingParentFieldStopsTheFill();
    void packingListUnitsAndTotals();
    void logPackingListFollowsItsMaster();
    void packingListOnlyInM3WithoutSale();
    void saleWithoutMostItemTypes();
    void laterPlansSeeLeftovers_data();
    void laterPlansSeeLeftovers();
    void pipelinesShowTheSlotsRows();
    void sampleLayoutsPrintThePlansRows_data();
    void sampleLayoutsPrintThePlansRows();

private:
    QList<Fetch> fetchesSinceMark() const;
    void runPlans(const QStringList& tipos);

    testsupport::ServerProcess m_server;
    testsupport::ServerProcess m_changedServer; // the sample data and a few rows more
    qsizetype m_logMark = 0;
    std::unique_ptr<remotedata::SoapConnection> m_connection;
    ScriptedPrompt m_prompt;
    std::unique_ptr<designdata::DesignData> m_data;
};

void PlansTest::initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    QVERIFY2(m_changedServer.start(), qPrintable(m_changedServer.errorText()));
    m_changedServer.stop();
    addChangedRows(m_changedServer.dataFolder());
    QVERIFY2(m_changedServer.start(), qPrintable(m_changedServer.errorText()));
}

// A fresh main window's slots per test; the server's data is only read.
void PlansTest::init() {
    m_connection = std::make_unique<remotedata::SoapConnection>();
    m_connection->setUrl(m_server.endpoint());
    m_prompt = {};
    m_data = std::make_unique<designdata::DesignData>(m_connection.get(), m_prompt.function());
    m_logMark = m_server.requestLogEntries().size();
}

void PlansTest::cleanup() {
    m_data.reset();
    m_connection.reset();
}

// The reads since the test began, without the resets that closing sends.
QList<Fetch> PlansTest::fetchesSinceMark() const {
    QList<Fetch> fetches;
    const QList<QStringList> entries = m_server.requestLogEntries();
    for (qsizetype i = m_logMark; i < entries.size(); ++i) {
        const QStringList& entry = entries[i];
        if (entry.value(0) == u"SAS_GetRecords" && !entry.value(2).isEmpty())
            fetches << Fetch{entry.value(1), entry.value(2), entry.value(3)};
    }
    return fetches;
}

void PlansTest::runPlans(const QStringList& tipos) {
    for (const QString& tipo : tipos)
        m_data->preparar(tipo);
}

void PlansTest::planFillsItsSlots_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QList<Fetch>>("fetches");
    QTest::addColumn<SlotStates>("changes");
    const auto row = [](const char* tag, const QString& tipo, int questions, PlanCase plan) {
        QTest::newRow(tag) << tipo << questions << plan.fetches << plan.changes;
    };
    row("VENDA, prompt cancelled", u"VENDA"_s, 1, vendaOf1003());
    row("FABRICACAO, prompt cancelled", u"FABRICACAO"_s, 1, fabricacaoOf1003());
    row("ROMANEIO", u"ROMANEIO"_s, 0, romaneioOf503());
    row("PRODUTOS", u"PRODUTOS"_s, 0, produtos());
    row("unknown type runs nothing", u"OUTRO"_s, 0, PlanCase{});
}

// The commands and parameters that reach the server, in order, and what
// every one of the nineteen slots holds afterwards: the plan's own slots
// filled and named, every other slot as it was.
void PlansTest::planFillsItsSlots() {
    QFETCH(QString, tipo);
    QFETCH(int, questions);
    QFETCH(QList<Fetch>, fetches);
    QFETCH(SlotStates, changes);
    m_data->preparar(tipo);
    QCOMPARE(m_prompt.asked, questions);
    QCOMPARE(fetchesSinceMark(), fetches);
    const SlotStates expected = with(initialStates(), changes);
    const SlotStates actual = statesOf(*m_data);
    QVERIFY2(actual == expected, qPrintable(describe(actual)));
}

void PlansTest::realPromptChoosesTheSale_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Fetch>("masterFetch");
    QTest::addColumn<int>("sale");
    QTest::newRow("Cancel takes the newest sale")
        << u"Cancel"_s << u"1001"_s << fetch(saleMaster(true, false)) << 1003;
    QTest::newRow("OK takes the typed sale")
        << u"OK"_s << u"1001"_s << fetch(saleMaster(true, true), u"CODVENDA=1001"_s) << 1001;
}

// The program's own prompt, answered as a user would.
void PlansTest::realPromptChoosesTheSale() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(Fetch, masterFetch);
    QFETCH(int, sale);
    designdata::DesignData data(m_connection.get());
    PromptAnswer answer{typed, button, {}, {}};
    answerNextModal(answer);
    data.prepararVenda();
    QCOMPARE(answer.caption, u"Pesquisa pedido");
    QCOMPARE(answer.promptLine, u"Digite o codigo");
    QCOMPARE(fetchesSinceMark().value(1), masterFetch);
    QCOMPARE(data.pipeline(Slot::Master).value(0, u"CODVENDA"_s).toInt(), sale);
    QCOMPARE(data.pipeline(Slot::Q8).value(0, u"CODVENDA"_s).toInt(), sale);
}

void PlansTest::saleCodeTravelsOnlyAsParameter_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("fails");
    QTest::newRow("a sale") << u"1002"_s << false;
    QTest::newRow("quote breaking out") << u"1001' OR '1'='1"_s << true;
    QTest::newRow("condition") << u"0 OR 1=1"_s << true;
    QTest::newRow("second statement") << u"1001; DELETE FROM VENDAS"_s << true;
    QTest::newRow("comment") << u"1001 --"_s << true;
    QTest::newRow("empty text") << QString() << true;
}

// Whatever is typed reaches the server as the parameter's value, never as
// command text; a code the server cannot compare stops the plan at the
// sale master with the server's message.
void PlansTest::saleCodeTravelsOnlyAsParameter() {
    QFETCH(QString, code);
    QFETCH(bool, fails);
    m_prompt.answers = {code};
    QString error;
    try {
        m_data->prepararVenda();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    const QList<Fetch> fetches = fetchesSinceMark();
    QCOMPARE(fetches.value(1), fetch(saleMaster(true, true), u"CODVENDA="_s + code));
    QCOMPARE(m_data->dataset(Slot::Master).params().value(0).value.toString(), code);
    QCOMPARE(wire::toString(m_data->dataset(Slot::Master).params().value(0).dataType), u"String");
    if (fails) {
        QVERIFY2(error.contains(u"conversion error"_s), qPrintable(error));
        QCOMPARE(fetches.size(), 2);
        QCOMPARE(statesOf(*m_data).value(Slot::Q1), (SlotState{u"Pipe1"_s, -1}));
    } else {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(firstValue(*m_data, Slot::Master, u"CODVENDA"_s).toInt(), code.toInt());
        QCOMPARE(fetches.size(), 18);
    }
    QCOMPARE(m_data->pipeline(Slot::Empresa).rowCount(), 1);
}

// A sale code that matches nothing: every parameter bound to the master is a
// null of the field's type, the children come back empty and the plan ends.
void PlansTest::emptyParentGivesNullParameters() {
    m_prompt.answers = {u"999999"_s};
    m_data->prepararVenda();
    const QList<Fetch> fetches = fetchesSinceMark();
    QCOMPARE(fetches.size(), 18);
    QCOMPARE(fetches[3], fetch(kTypedItems, u"CODVENDA=<null>; TIPO=PORTA"_s));
    QCOMPARE(fetches[4], fetch(kItemComposition, u"CODITEMVENDA=<null>"_s));
    QCOMPARE(fetches[17], fetch(kDelivery, u"CODVENDA=<null>"_s));
    const wire::Param bound = m_data->dataset(Slot::Q2).params().value(0);
    QVERIFY(bound.value.isNull());
    QCOMPARE(wire::toString(bound.dataType), u"Integer");
    for (Slot slot : {Slot::Master, Slot::Q1, Slot::Q2, Slot::Id2, Slot::Q9, Slot::Id9, Slot::Q8})
        QCOMPARE(statesOf(*m_data).value(slot).rows, 0);
    QCOMPARE(m_data->pipeline(Slot::Q8).displayName(), u"DADOS_ENTREGA");
}

// Without a sale the joined raw-material command ends in "CODVENDA= GROUP
// BY": the server refuses it, the plan stops there with the server's
// message, and the slots filled before stay filled.
void PlansTest::fabricacaoStopsAtRawMaterialWithoutSale() {
    m_prompt.answers = {u"999999"_s};
    QString error;
    try {
        m_data->prepararFabricacao();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    QVERIFY2(error.contains(u"Token unknown"_s), qPrintable(error));
    const QList<Fetch> fetches = fetchesSinceMark();
    QCOMPARE(fetches.size(), 5);
    QCOMPARE(fetches.last(), fetch(kRawMaterialHead + kRawMaterialTail));
    QVERIFY(fetches.last().command.contains(u"WHERE CODVENDA= GROUP BY"_s));
    const SlotStates expected = with(initialStates(), {{Slot::Empresa, {u"Empresa"_s, 1}},
                                                       {Slot::Master, {u"Vendas"_s, 0}},
                                                       {Slot::Q1, {u"Produtos"_s, 0}},
                                                       {Slot::Id1, {u"Produtos_Itens"_s, 0}},
                                                       {Slot::Q2, {u"MAT_PRIMA"_s, -1}}});
    QVERIFY2(statesOf(*m_data) == expected, qPrintable(describe(statesOf(*m_data))));
}

// A binding to a field the parent's rows lack fails before the slot is
// named or opened; the parent stays as it was.
void PlansTest::missingParentFieldStopsTheFill() {
    m_data->prepararEmpresa();
    designdata::PlanStep step;
    step.slot = Slot::Q1;
    step.displayName = u"Sem_Tipo"_s;
    step.command = kUntypedItems;
    step.bindings = {designdata::Binding::field(Slot::Empresa, u"CODVENDA"_s)};
    QString error;
    try {
        m_data->preencherSlot(step);
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    QCOMPARE(error, u"CdsEmpresa: Field 'CODVENDA' not found");
    QCOMPARE(fetchesSinceMark(), QList<Fetch>{fetch(kEmpresa)});
    const SlotStates expected = with(initialStates(), {{Slot::Empresa, {u"Empresa"_s, 1}}});
    QVERIFY2(statesOf(*m_data) == expected, qPrintable(describe(statesOf(*m_data))));
}

// Packing list 503 has items in every unit and one in KG: the KG item shows
// only in the summaries, with its total undivided; the others are divided
// by their unit's factor.
void PlansTest::packingListUnitsAndTotals() {
    m_data->prepararRomaneio();
    QCOMPARE(firstValue(*m_data, Slot::Master, u"CODROMANEIO"_s).toInt(), 503);
    for (Slot unitSlot : {Slot::Q1, Slot::Q2, Slot::Q3, Slot::Q4})
        QVERIFY(!column(*m_data, unitSlot, u"UM"_s).contains(u"KG"_s));
    QHash<QString, double> summary;
    const QList<QVariant> units = column(*m_data, Slot::Q5, u"UM"_s);
    const QList<QVariant> totals = column(*m_data, Slot::Q5, u"TOTALDIVIDIDO"_s);
    for (qsizetype i = 0; i < units.size(); ++i)
        summary[units[i].toString()] = totals[i].toDouble();
    QCOMPARE(summary.value(u"KG"_s), 15.0);
    QCOMPARE(summary.value(u"ML"_s), 795.0); // 79500 cm
    QCOMPARE(summary.value(u"M2"_s), 67.4);  // 674000 cm2
    QCOMPARE(summary.value(u"M3"_s), 1.674); // 1674000 cm3
    QCOMPARE(summary.value(u"UN"_s), 27.0);
    const QList<QVariant> allUnits = column(*m_data, Slot::Q6, u"UM"_s);
    const qsizetype kg = allUnits.indexOf(u"KG"_s);
    QVERIFY(kg >= 0);
    QCOMPARE(m_data->pipeline(Slot::Q6).value(int(kg), u"TOTALDIVIDIDO"_s).toDouble(), 15.0);
    QCOMPARE(firstValue(*m_data, Slot::Q7, u"CLIENTE"_s), u"Pousada Rio Machado"_s);
}

// The log packing list's master has no order: its items are those of
// whichever list came first.
void PlansTest::logPackingListFollowsItsMaster() {
    m_data->prepararRomaneioToras();
    const int list = firstValue(*m_data, Slot::Master, u"CODROMANEIO"_s).toInt();
    const QList<Fetch> expected{fetch(kEmpresa), fetch(kLogListMaster),
                                fetch(kLogListItems, u"CODROMANEIO=%1"_s.arg(list))};
    QCOMPARE(fetchesSinceMark(), expected);
    const QList<QVariant> lists = column(*m_data, Slot::Q1, u"CODROMANEIO"_s);
    QCOMPARE(lists.size(), list == 701 ? 4 : 2);
    QCOMPARE(lists.count(QVariant(list)), lists.size());
    QVERIFY(!firstValue(*m_data, Slot::Q1, u"ESPECIE"_s).toString().isEmpty());
    QCOMPARE(m_data->pipeline(Slot::Q1).displayName(), u"ItensML");
    QCOMPARE(m_data->pipeline(Slot::Master).displayName(), u"Romaneio");
}

// A newest packing list with items only in M3 and no sale: the other unit
// slots and the sale slot are empty, the summaries are not.
void PlansTest::packingListOnlyInM3WithoutSale() {
    remotedata::SoapConnection connection;
    connection.setUrl(m_changedServer.endpoint());
    designdata::DesignData data(&connection, [] { return std::nullopt; });
    data.prepararRomaneio();
    QCOMPARE(firstValue(data, Slot::Master, u"CODROMANEIO"_s).toInt(), 504);
    const SlotStates expected = with(initialStates(), {{Slot::Empresa, {u"Empresa"_s, 1}},
                                                       {Slot::Master, {u"Romaneio"_s, 1}},
                                                       {Slot::Q1, {u"ItensML"_s, 0}},
                                                       {Slot::Q2, {u"ItensM2"_s, 0}},
                                                       {Slot::Q3, {u"ItensM3"_s, 2}},
                                                       {Slot::Q4, {u"ItensUN"_s, 0}},
                                                       {Slot::Q5, {u"ResumoUm"_s, 1}},
                                                       {Slot::Q6, {u"ItensResumo"_s, 2}},
                                                       {Slot::Q7, {u"DadosVenda_Cliente"_s, 0}}});
    QVERIFY2(statesOf(data) == expected, qPrintable(describe(statesOf(data))));
    QCOMPARE(firstValue(data, Slot::Q5, u"TOTALDIVIDIDO"_s).toDouble(), 0.558);
    QCOMPARE(m_changedServer.requestLogEntries().last().value(3), u"NRVENDA=<null>");
}

// A sale with one BATENTE item, none of its parts printable, and nothing
// else: the empty item types and compositions are empty pipelines, named as
// usual, and the plan runs to its end.
void PlansTest::saleWithoutMostItemTypes() {
    remotedata::SoapConnection connection;
    connection.setUrl(m_changedServer.endpoint());
    designdata::DesignData data(&connection, [] { return u"1004"_s; });
    data.prepararVenda();
    SlotStates changes = vendaOf1003().changes;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        it.value().rows =
            it.key() == Slot::Empresa || it.key() == Slot::Master || it.key() == Slot::Q3 ? 1 : 0;
    const SlotStates expected = with(initialStates(), changes);
    QVERIFY2(statesOf(data) == expected, qPrintable(describe(statesOf(data))));
    QCOMPARE(firstValue(data, Slot::Q3, u"CODITEMVENDA"_s).toInt(), 28);
}

void PlansTest::laterPlansSeeLeftovers_data() {
    QTest::addColumn<QStringList>("tipos");
    QTest::addColumn<SlotStates>("changes");
    QTest::addColumn<QString>("masterProvider");

    // ROMANEIO renames its own slots; the sale's Q8, Q9, Id2 to Id7 and Id9
    // keep their rows and names.
    SlotStates afterRomaneio = with(vendaOf1003().changes, romaneioOf503().changes);
    QTest::newRow("VENDA then ROMANEIO")
        << QStringList{u"VENDA"_s, u"ROMANEIO"_s} << afterRomaneio << kPesquisa;

    // Pipe1 still holds "Produtos" when the master asks for it.
    SlotStates afterProdutos = with(fabricacaoOf1003().changes, produtos().changes);
    afterProdutos[Slot::Master].displayName = u"Produtos1"_s;
    QTest::newRow("FABRICACAO then PRODUTOS")
        << QStringList{u"FABRICACAO"_s, u"PRODUTOS"_s} << afterProdutos << u"DspNorvex"_s;

    // Pipe8 holds "DADOS_ENTREGA" for the rest of the run.
    SlotStates afterFabricacao = with(vendaOf1003().changes, fabricacaoOf1003().changes);
    afterFabricacao[Slot::Q3].displayName = u"DADOS_ENTREGA1"_s;
    QTest::newRow("VENDA then FABRICACAO")
        << QStringList{u"VENDA"_s, u"FABRICACAO"_s} << afterFabricacao << kPesquisa;

    // The sale plan sets the master's provider back from the product database.
    SlotStates produtosThenVenda = with(produtos().changes, vendaOf1003().changes);
    QTest::newRow("PRODUTOS then VENDA")
        << QStringList{u"PRODUTOS"_s, u"VENDA"_s} << produtosThenVenda << kPesquisa;
}

void PlansTest::laterPlansSeeLeftovers() {
    QFETCH(QStringList, tipos);
    QFETCH(SlotStates, changes);
    QFETCH(QString, masterProvider);
    runPlans(tipos);
    const SlotStates expected = with(initialStates(), changes);
    QVERIFY2(statesOf(*m_data) == expected, qPrintable(describe(statesOf(*m_data))));
    QCOMPARE(m_data->dataset(Slot::Master).providerName(), masterProvider);
    QCOMPARE(fetchesSinceMark().last().provider, kPesquisa);
}

// The engine sees each slot's fields while its dataset is open, typed as
// the dataset's; a closed slot is opened when the engine needs its rows.
void PlansTest::pipelinesShowTheSlotsRows() {
    m_data->prepararRomaneio();
    reportengine::Pipeline& master = m_data->pipeline(Slot::Master);
    const QList<reportengine::DataField> fields = master.fields();
    QVERIFY(master.fieldIndex(u"CODROMANEIO"_s) >= 0);
    QCOMPARE(fields.at(master.fieldIndex(u"CODROMANEIO"_s)).type, QMetaType::fromType<int>());
    QCOMPARE(fields.at(master.fieldIndex(u"CLIENTE"_s)).size, 80);
    QCOMPARE(master.value(0, u"DATAROMANEIO"_s), QVariant(QDate(2026, 12, 8)));
    QCOMPARE(master.value(0, u"PESOBRUTO"_s), QVariant(5320.75));
    const QVariant noSaleColumn = m_data->pipeline(Slot::Q7).value(0, u"OBSERVACAO"_s);
    QCOMPARE(noSaleColumn.metaType(), QMetaType::fromType<QString>());

    m_data->dataset(Slot::Master).close();
    QVERIFY(master.fields().isEmpty());
    QCOMPARE(master.rowCount(), 1); // opened again on demand
    QCOMPARE(master.value(0, u"CODROMANEIO"_s), QVariant(503));
    QVERIFY(!master.fields().isEmpty());
}

void PlansTest::sampleLayoutsPrintThePlansRows_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<QPair<Slot, QString>>>("printed");
    using Printed = QList<QPair<Slot, QString>>;
    QTest::newRow("VENDA") << u"VENDA"_s << u"venda.txt"_s
                           << Printed{{Slot::Master, u"CLIENTE"_s},
                                      {Slot::Empresa, u"RAZAOSOCIAL"_s}};
    QTest::newRow("FABRICACAO") << u"FABRICACAO"_s << u"fabricacao.txt"_s
                                << Printed{{Slot::Master, u"CLIENTE"_s},
                                           {Slot::Q3, u"RESPONSAVEL"_s}};
    QTest::newRow("ROMANEIO") << u"ROMANEIO"_s << u"romaneio.txt"_s
                              << Printed{{Slot::Master, u"MOTORISTA"_s}, {Slot::Q1, u"LOTE"_s}};
    QTest::newRow("PRODUTOS") << u"PRODUTOS"_s << u"produtos.txt"_s
                              << Printed{{Slot::Master, u"B1_UM"_s}, {Slot::Q1, u"IDNORVEX"_s}};
    QTest::newRow("ROM_TORAS") << u"ROM_TORAS"_s << u"rom_toras.txt"_s
                               << Printed{{Slot::Master, u"FORNECEDOR"_s},
                                          {Slot::Q1, u"NUMEROTORA"_s}};
}

// The sample layouts, printed by the engine over the rows a plan filled,
// show the chosen sale, packing list or product.
void PlansTest::sampleLayoutsPrintThePlansRows() {
    QFETCH(QString, tipo);
    QFETCH(QString, layout);
    using Printed = QList<QPair<Slot, QString>>;
    QFETCH(Printed, printed);
    m_data->preparar(tipo);
    reportengine::Report report;
    report.loadFromFile(QStringLiteral(SAMPLE_LAYOUTS_DIR) + u'/' + layout);
    report.bindPipelines(m_data->pipelines());
    const QString pages = reportengine::dumpPages(
        reportengine::PageBuilder(report, QDateTime(QDate(2026, 12, 16), QTime(12, 0))).build());
    for (const auto& [slot, field] : printed) {
        const QString value = firstValue(*m_data, slot, field).toString().trimmed();
        QVERIFY(!value.isEmpty());
        QVERIFY2(pages.contains(value), qPrintable(field + u": "_s + value));
    }
}

QTEST_MAIN(PlansTest)
#include "tst_plans.moc"
