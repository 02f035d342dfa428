// The list assistant over a small pipeline: the layout it builds is laid
// out by the page builder and its printed texts checked, and undoing it
// brings back the layout that was there.

#include "designfixtures.h"
#include "dialogdriver.h"

#include "reportengine/designer/designerwindow.h"
#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/listwizard.h"
#include "reportengine/designer/tppdesigner.h"
#include "reportengine/layout/page.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/namescope.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using namespace reportengine::designer;
using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed moment passed to every layout in this file, so the texts under test cannot vary with the
// clock of the machine.
const QDateTime printTime(QDate(2024, 3, 1), QTime(10, 0));

// Sales by client, already in client order as a grouped list needs them.
std::unique_ptr<MemoryDataSource> sales() {
    // The expected totals follow from these rows: Ana has 10.5 + 4.5 = 15, Bruno has 7.25, and the
    // grand total is 22.25.
    return clientRows({{1, u"Ana"_s, 10.5}, {2, u"Ana"_s, 4.5}, {3, u"Bruno"_s, 7.25}});
}

// The choices a user makes by clicking: every field, grouped by the text
// field, totals on the fractional numbers.
ListChoices clickedChoices(const Pipeline& pipeline) {
    // The pipeline is recorded by its component name, not by the display name a test may have
    // requested for it.
    ListChoices choices;
    choices.pipeline = pipeline.componentName();
    for (const DataField& field : pipeline.fields()) {
        choices.fields << field.name;
        // With several text fields the last one would win, since each match overwrites the one
        // before. These rows have a single text field, CLIENTE.
        if (field.type.id() == QMetaType::QString)
            choices.groupField = field.name;
        // The integer CODIGO is not a Double and so stays out of the totals, which leaves VALOR as
        // the one field to sum.
        if (field.type.id() == QMetaType::Double)
            choices.totalFields << field.name;
    }
    return choices;
}

// Every text the report prints, one after another, split by "|".
QString printedLine(const Report& report) {
    // Lays the report out afresh at each call, so the result reflects the layout as it stands at
    // that moment, after any build.
    return printedTexts(PageBuilder(report, printTime).build()).join(u'|');
}

// Expected texts written one band a line.
QString oneLine(QString bands) {
    // The argument is a copy, so replacing in place leaves the caller's string alone. "A|B\nC"
    // becomes "A|B|C": the comparison checks texts and their order, not which band printed them.
    return bands.replace(u'\n', u'|');
}

} // namespace

class ListWizardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsGroupedListWithTotalsAndPageNumbers();
    void listWithoutGroupOrTotals();
    void undoRestoresThePreviousLayout();
    void designerBuildsListFromTheAssistant();
};

// Builds over a loaded template. The expected texts hold nothing but the new list, so leftovers of
// the template that print would make the comparison fail.
void ListWizardTest::printsGroupedListWithTotalsAndPageNumbers() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    NameScope scope;
    scope.setReport(&report);
    scope.addPipeline(&pipeline);
    // This display name is what the title band prints. Without a name scope the title falls back
    // to the component name, as listWithoutGroupOrTotals shows.
    scope.requestDisplayName(pipeline, u"Vendas"_s);
    report.loadFromBytes(sampleTemplate(false, false));
    DesignDocument document(report, {&pipeline});

    buildList(document, clickedChoices(pipeline));
    // Replacing the old layout and adding all the new bands must count as a single undo step.
    QCOMPARE(document.undoStack().count(), 1);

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
    // Numbers are compared as printed, with a decimal comma and two places, so 10.5 has to come
    // out as "10,50".
    QCOMPARE(printedLine(report), oneLine(expected));

    // Columns stand side by side between the margins, in the order chosen.
    const PrinterSetup setup = report.printerSetup();
    // The width left for columns: paper width less both side margins, in the same unit as the
    // items' mmLeft and mmWidth.
    const int printable = setup.paperWidth - setup.marginLeft - setup.marginRight;
    // Starts below zero so that a first column placed at left 0 passes the strict comparison in
    // the loop.
    int previousRight = -1;
    for (const ReportItem* item : report.items()) {
        // Only data texts in the detail band are columns. Labels and totals lie in other bands and
        // would break the left-to-right check.
        if (item->componentType() != ComponentType::DBText ||
            enclosingBand(*item)->bandType() != BandType::Detail)
            continue;
        const int left = item->value("mmLeft").toInt();
        // The comparison is strict, so columns may neither overlap nor share an edge.
        QVERIFY(left > previousRight);
        previousRight = left + item->value("mmWidth").toInt();
        QVERIFY(previousRight <= printable);
    }
    // After the loop this is the right edge of the last column, which must pass nine tenths of the
    // width. It would still be -1 if no column had been found, so an empty detail band fails here
    // too.
    QVERIFY(previousRight > printable * 9 / 10);
}

void ListWizardTest::listWithoutGroupOrTotals() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    // The document starts from an empty report, with no template loaded and no name scope, so the
    // assistant must also work from nothing.
    DesignDocument document(report, {&pipeline});
    ListChoices choices = clickedChoices(pipeline);
    choices.groupField.clear();
    choices.totalFields.clear();
    // The last field comes before the first and the middle one is left out, which shows that
    // column order follows the choices and not the pipeline.
    choices.fields = {pipeline.fields().last().name, pipeline.fields().first().name};

    buildList(document, choices);

    QCOMPARE(printedLine(report), oneLine(u"VALOR|CODIGO\n"
                                          u"PipeVendas\n"
                                          u"10,50|1\n"
                                          u"4,50|2\n"
                                          u"7,25|3\n"
                                          u"Página 1 de 1"_s));
}

void ListWizardTest::undoRestoresThePreviousLayout() {
    auto rows = sales();
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Report report;
    report.loadFromBytes(sampleTemplate(false, false));
    DesignDocument document(report, {&pipeline});
    // The layout is compared as saved text, so a change to anything the template stores shows up,
    // not just what prints.
    const QByteArray before = report.saveToBytes(TemplateForm::Text);

    buildList(document, clickedChoices(pipeline));
    const QByteArray built = report.saveToBytes(TemplateForm::Text);
    // Guards the check after the undo, which a build that changed nothing would pass as well.
    QVERIFY(built != before);
    document.undoStack().undo();
    QCOMPARE(report.saveToBytes(TemplateForm::Text), before);
    document.undoStack().redo();
    QCOMPARE(report.saveToBytes(TemplateForm::Text), built);
}

// The window's assistant, answered by clicks: a second pipeline is offered
// too, the first field unticked, the text field grouped, the last numeric
// field totalled. Cancelling first leaves the layout alone.
void ListWizardTest::designerBuildsListFromTheAssistant() {
    QTemporaryDir dir;
    auto rows = sales();
    auto others = sampleRows(2);
    Pipeline pipeline(u"PipeVendas"_s, rows.get());
    Pipeline other(u"PipeOutros"_s, others.get());
    Report report;
    NameScope scope;
    scope.setReport(&report);
    scope.addPipeline(&other);
    scope.addPipeline(&pipeline);
    scope.requestDisplayName(other, u"Outros"_s);
    scope.requestDisplayName(pipeline, u"Vendas"_s);
    report.loadFromBytes(sampleTemplate(false, false));
    report.bindPipelines({&other, &pipeline});
    // The settings path lies inside the temporary folder, so what is written there goes away with
    // it.
    TppDesigner designer(report, {&other, &pipeline}, nullptr,
                         dir.filePath(u"RBuilder/RBuilder.ini"_s));
    DesignerWindow* window = designer.ensureWindow();
    window->prepare();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAction* assistant = window->findChild<QAction*>(u"actionNewList"_s);
    QVERIFY(assistant);
    const QByteArray before = report.saveToBytes(TemplateForm::Text);

    // The pipeline is chosen first, because the item positions used afterwards are those of its
    // fields.
    auto answer = [](QWidget* dialog) {
        auto* pipelines = dialog->findChild<QComboBox*>(u"pipelineBox"_s);
        pipelines->setCurrentIndex(pipelines->findText(u"Vendas"_s));
        auto* fields = dialog->findChild<QListWidget*>(u"fieldList"_s);
        fields->item(0)->setCheckState(Qt::Unchecked);
        auto* group = dialog->findChild<QComboBox*>(u"groupBox"_s);
        // Unticking the first field does not take it out of the list, so item 1 is still CLIENTE.
        group->setCurrentIndex(group->findText(fields->item(1)->text()));
        auto* totals = dialog->findChild<QListWidget*>(u"totalList"_s);
        totals->item(totals->count() - 1)->setCheckState(Qt::Checked);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    auto cancel = [](QWidget* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    };
    // The answers are used in order: the first opening of the assistant is cancelled, the second
    // filled in and accepted.
    DialogDriver driver({cancel, answer});
    assistant->trigger();
    QCOMPARE(report.saveToBytes(TemplateForm::Text), before);
    assistant->trigger();
    QVERIFY(driver.finished());
    QVERIFY(driver.unexpected().isEmpty());
    // One step in all, so the cancelled round must not have left an empty step on the undo stack.
    QCOMPARE(window->document().undoStack().count(), 1);

    const QString expected = u"CLIENTE|VALOR\n"
                             u"Vendas\n"
                             u"Ana\n"
                             u"Ana|10,50\n"
                             u"Ana|4,50\n"
                             u"15,00\n"
                             u"Bruno\n"
                             u"Bruno|7,25\n"
                             u"7,25\n"
                             u"Total geral|22,25\n"
                             u"Página 1 de 1"_s;
    QCOMPARE(printedLine(report), oneLine(expected));
}

QTEST_MAIN(ListWizardTest)
#include "tst_listwizard.moc"
