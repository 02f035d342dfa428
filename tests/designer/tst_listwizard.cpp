// The list assistant over a small pipeline: the layout it builds is laid
// out by the page builder and its printed texts checked, and undoing it
// brings back the layout that was there.

#include "designfixtures.h"

#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/listwizard.h"
#include "reportengine/layout/page.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/namescope.h"

#include <QTest>

using namespace reportengine;
using namespace reportengine::designer;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime printTime(QDate(2024, 3, 1), QTime(10, 0));

// Sales by client, already in client order as a grouped list needs them.
std::unique_ptr<MemoryDataSource> sales() {
    return clientRows({{1, u"Ana"_s, 10.5}, {2, u"Ana"_s, 4.5}, {3, u"Bruno"_s, 7.25}});
}

// The choices a user makes by clicking: every field, grouped by the text
// field, totals on the fractional numbers.
ListChoices clickedChoices(const Pipeline& pipeline) {
    ListChoices choices;
    choices.pipeline = pipeline.componentName();
    for (const DataField& field : pipeline.fields()) {
        choices.fields << field.name;
        if (field.type.id() == QMetaType::QString)
            choices.groupField = field.name;
        if (field.type.id() == QMetaType::Double)
            choices.totalFields << field.name;
    }
    return choices;
}

} // namespace

class ListWizardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsGroupedListWithTotalsAndPageNumbers();
    void listWithoutGroupOrTotals();
    void undoRestoresThePreviousLayout();
};

void ListWizardTest::printsGroupedListWithTotalsAndPageNumbers() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    NameScope scope;
    scope.setReport(&report);
    scope.addPipeline(&pipeline);
    scope.requestDisplayName(pipeline, u"Vendas"_s);
    report.loadFromBytes(sampleTemplate(false, false));
    DesignDocument document(report, {&pipeline});

    buildList(document, clickedChoices(pipeline));
    QCOMPARE(document.undoStack().count(), 1);

    const QStringList texts = printedTexts(PageBuilder(report, printTime).build());
    // One band's texts a line: page header, title, group header, rows,
    // group footer, ..., summary, page footer.
    const QString expected = u"CODIGO|CLIENTE|VALOR\n"
                             u"Vendas\n"
                             u"Ana\n"
                             u"1|Ana|10,50\n"
                             u"2|Ana|4,50\n"
                             u"15,00\n"
                             u"Bruno\n"
                             u"3|Bruno|7,25\n"
                             u"7,25\n"
                             u"Total geral|22,25\n"
                             u"Página 1 de 1"_s;
    QCOMPARE(texts.join(u'|'), QString(expected).replace(u'\n', u'|'));

    // Columns stand side by side between the margins, in the order chosen.
    const PrinterSetup setup = report.printerSetup();
    const int printable = setup.paperWidth - setup.marginLeft - setup.marginRight;
    int previousRight = -1;
    for (const ReportItem* item : report.items()) {
        if (item->componentType() != ComponentType::DBText ||
            enclosingBand(*item)->bandType() != BandType::Detail)
            continue;
        const int left = item->value("mmLeft").toInt();
        QVERIFY(left > previousRight);
        previousRight = left + item->value("mmWidth").toInt();
        QVERIFY(previousRight <= printable);
    }
    QVERIFY(previousRight > printable * 9 / 10);
}

void ListWizardTest::listWithoutGroupOrTotals() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    DesignDocument document(report, {&pipeline});
    ListChoices choices = clickedChoices(pipeline);
    choices.groupField.clear();
    choices.totalFields.clear();
    choices.fields = {pipeline.fields().last().name, pipeline.fields().first().name};

    buildList(document, choices);

    const QStringList texts = printedTexts(PageBuilder(report, printTime).build());
    QCOMPARE(texts, (QStringList{u"VALOR"_s, u"CODIGO"_s, u"PipeVendas"_s, u"10,50"_s, u"1"_s,
                                 u"4,50"_s, u"2"_s, u"7,25"_s, u"3"_s, u"Página 1 de 1"_s}));
}

void ListWizardTest::undoRestoresThePreviousLayout() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    report.loadFromBytes(sampleTemplate(false, false));
    DesignDocument document(report, {&pipeline});
    const QByteArray before = report.saveToBytes(TemplateForm::Text);

    buildList(document, clickedChoices(pipeline));
    const QByteArray built = report.saveToBytes(TemplateForm::Text);
    QVERIFY(built != before);
    document.undoStack().undo();
    QCOMPARE(report.saveToBytes(TemplateForm::Text), before);
    document.undoStack().redo();
    QCOMPARE(report.saveToBytes(TemplateForm::Text), built);
}

QTEST_MAIN(ListWizardTest)
#include "tst_listwizard.moc"
