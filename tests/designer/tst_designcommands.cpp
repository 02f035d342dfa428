// Every edit of the designer is a command on the document: each is applied,
// undone and redone here over a real layout, comparing the whole template
// after each step.

#include "designfixtures.h"
#include "reportengine/designer/canvas/fielddrag.h"
#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/designer/document/rename.h"
#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/script/codemodule.h"

#include <QColor>

#include <QTest>

#include <functional>

using namespace reportengine;
using namespace reportengine::designer;
using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the edit table. apply has to change the template and leave exactly one step on the
// undo stack, because applyUndoRedo checks both. check reads only the report, so it can run after
// the edit and again after redo.
struct Edit {
    const char* name;
    std::function<void(DesignDocument&)> apply;
    // What must hold once applied (and again after redo).
    std::function<void(const Report&)> check;
};

// The name has to exist in the layout, as the item found is dereferenced directly.
ItemId idOf(const DesignDocument& document, const QString& name) {
    return findItem(document.report(), name)->id();
}

// Built on the first call and shared after that, so the index stored in a data row picks the same
// edit in the test. The lambdas capture nothing and look items up by name, which lets them work on
// whichever document init has just made.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> table = {
        {"caption",
         [](DesignDocument& d) {
             d.setValue({idOf(d, u"LabelTitulo"_s)}, "Caption", u"Orçamento"_s, u"Texto"_s);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"LabelTitulo"_s)->value("Caption").toString(), u"Orçamento"_s);
         }},
        {"move two components",
         [](DesignDocument& d) {
             // Both changes go into one call to form a single step, although they touch different
             // properties of items in different bands.
             d.changeValues({{idOf(d, u"LabelTitulo"_s), "mmLeft", {}, 15000},
                             {idOf(d, u"DBTextCodigo"_s), "mmTop", {}, 2000}},
                            u"Mover"_s);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"LabelTitulo"_s)->value("mmLeft").toInt(), 15000);
             QCOMPARE(findItem(r, u"DBTextCodigo"_s)->value("mmTop").toInt(), 2000);
         }},
        {"colour as number",
         [](DesignDocument& d) {
             // LabelTitulo has no Font.Color in the sample layout, so this edit adds a property,
             // and undo has to take it away again for the bytes to match.
             d.setValue({idOf(d, u"LabelTitulo"_s)}, "Font.Color", qint64(0x123456), u"Cor"_s);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"LabelTitulo"_s)->value("Font.Color").toLongLong(), 0x123456);
         }},
        {"insert component",
         [](DesignDocument& d) {
             // The vector owns the new shape and is moved into the call, so the check finds the
             // item again by name. ShapeMoldura does not occupy a number, which leaves Shape1
             // free.
             std::vector<std::unique_ptr<ReportItem>> items;
             items.push_back(createComponent(ComponentType::Shape, d.uniqueName(u"Shape"_s),
                                             QRect(0, 0, 10000, 5000)));
             d.insertItems(idOf(d, u"FooterBand1"_s), 0, std::move(items), u"Inserir"_s);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"Shape1"_s)->parent(), findItem(r, u"FooterBand1"_s));
         }},
        {"remove region with its child and a sibling",
         [](DesignDocument& d) {
             // LabelNaRegiao is listed together with its parent Region1, so it is reached twice,
             // yet undo has to bring it back once and in its old place. DetailBand1 has no other
             // direct children than Region1 and DBTextCodigo and ends up empty.
             d.removeItems(
                 {idOf(d, u"LabelNaRegiao"_s), idOf(d, u"Region1"_s), idOf(d, u"DBTextCodigo"_s)},
                 u"Excluir"_s);
         },
         [](const Report& r) {
             QVERIFY(!findItem(r, u"Region1"_s));
             QVERIFY(!findItem(r, u"LabelNaRegiao"_s));
             QVERIFY(findItem(r, u"DetailBand1"_s)->children().empty());
         }},
        {"paste copies under new names",
         [](DesignDocument& d) {
             // Copies are numbered from the first free name of their kind: LabelTitulo becomes
             // Label1, Region1 becomes Region2, and the label inside the region becomes Label2
             // because the paste has just used Label1.
             const QByteArray copied =
                 copyComponents(d, {idOf(d, u"LabelTitulo"_s), idOf(d, u"Region1"_s)});
             QVERIFY(pasteComponents(d, copied, idOf(d, u"FooterBand1"_s)));
         },
         [](const Report& r) {
             const ReportItem* label = findItem(r, u"Label1"_s);
             QVERIFY(label);
             QCOMPARE(label->value("Caption").toString(), u"Pedido"_s);
             // A property the engine does not know travels with the copy.
             QCOMPARE(label->value("Hint").toString(), u"dica de outra ferramenta"_s);
             const ReportItem* region = findItem(r, u"Region2"_s);
             QVERIFY(region);
             QCOMPARE(region->children().front()->objectName(), u"Label2"_s);
         }},
        {"align left and same width",
         [](DesignDocument& d) {
             // LabelTitulo, the first one listed, sets the measure: the other two end up with its
             // left edge of 5000 and its width of 60000.
             d.setSelection(
                 {idOf(d, u"LabelTitulo"_s), idOf(d, u"DBTextCodigo"_s), idOf(d, u"Region1"_s)});
             // The macro joins the two arrangements into one step; without it the stack would hold
             // more than the single step the test expects.
             d.undoStack().beginMacro(u"Alinhar"_s);
             arrange(d, Arrangement::AlignLeft);
             arrange(d, Arrangement::SameWidth);
             d.undoStack().endMacro();
         },
         [](const Report& r) {
             for (const char* name : {"DBTextCodigo", "Region1"}) {
                 const ReportItem* item = findItem(r, QString::fromLatin1(name));
                 QCOMPARE(item->value("mmLeft").toInt(), 5000);
                 QCOMPARE(item->value("mmWidth").toInt(), 60000);
             }
         }},
        {"field dropped on a band",
         [](DesignDocument& d) {
             // One drop creates two components, the field in this band and its caption in the
             // header, and both belong to the same undo step.
             dropField(d, idOf(d, u"DetailBand1"_s), QPoint(40000, 1000),
                       {u"PipeMaster"_s, u"CLIENTE"_s});
         },
         [](const Report& r) {
             const ReportItem* text = findItem(r, u"DBText1"_s);
             QVERIFY(text);
             QCOMPARE(text->value("DataField").toString(), u"CLIENTE"_s);
             QCOMPARE(text->dataPipelineName(), u"PipeMaster"_s);
             QVERIFY(text->pipeline()); // bound at once, so it shows data
             QCOMPARE(text->value("mmLeft").toInt(), 40000);
             // The caption goes to the bottom of the page header, right above the field.
             const ReportItem* label = findItem(r, u"Label1"_s);
             QCOMPARE(label->parent(), findItem(r, u"HeaderBand1"_s));
             QCOMPARE(label->value("Caption").toString(), u"CLIENTE"_s);
             QCOMPARE(label->value("mmLeft").toInt(), 40000);
             QCOMPARE(label->value("mmWidth").toInt(), text->value("mmWidth").toInt());
             // 25400 is the height of HeaderBand1, so the caption ends exactly on the band's lower
             // edge.
             QCOMPARE(label->value("mmTop").toInt() + label->value("mmHeight").toInt(), 25400);
         }},
        {"field dropped on the header",
         [](DesignDocument& d) {
             dropField(d, idOf(d, u"HeaderBand1"_s), QPoint(40000, 12000),
                       {u"PipeMaster"_s, u"VALOR"_s});
         },
         [](const Report& r) {
             const ReportItem* label = findItem(r, u"Label1"_s);
             const ReportItem* text = findItem(r, u"DBText1"_s);
             // Dropped on the header, the caption stays beside the field: it takes the drop height
             // of 12000, and the field starts to its right with a gap, as the strict comparison
             // demands.
             QCOMPARE(label->parent(), text->parent());
             QCOMPARE(label->value("mmTop").toInt(), 12000);
             QVERIFY(text->value("mmLeft").toInt() >
                     label->value("mmLeft").toInt() + label->value("mmWidth").toInt());
         }},
        {"move to another band",
         [](DesignDocument& d) {
             // Region1 takes its child along, but the child's position counts from the band, so
             // LabelNaRegiao needs its own new mmTop. Both move down by 10000: the region from 0
             // to 10000, the label from 1000 to 11000.
             d.moveToBand({idOf(d, u"Region1"_s), idOf(d, u"DBTextCodigo"_s)},
                          idOf(d, u"HeaderBand1"_s),
                          {{idOf(d, u"Region1"_s), "mmTop", {}, 10000},
                           {idOf(d, u"LabelNaRegiao"_s), "mmTop", {}, 11000}},
                          u"Mover"_s);
         },
         [](const Report& r) {
             const ReportItem* header = findItem(r, u"HeaderBand1"_s);
             QCOMPARE(header->children().size(), std::size_t(3));
             // The moved items follow LabelTitulo in the order they had in DetailBand1, not in the
             // order of the call, which names Region1 first.
             QCOMPARE(header->children()[1]->objectName(), u"DBTextCodigo"_s);
             QCOMPARE(header->children()[2]->objectName(), u"Region1"_s);
             QCOMPARE(findItem(r, u"LabelNaRegiao"_s)->value("mmTop").toInt(), 11000);
             QVERIFY(findItem(r, u"DetailBand1"_s)->children().empty());
         }},
        {"bring to front", [](DesignDocument& d) { d.restack({idOf(d, u"DBTextCodigo"_s)}, true); },
         [](const Report& r) {
             // The last child is the one in front. DBTextCodigo starts as the first of two, so the
             // order really changes.
             QCOMPARE(findItem(r, u"DetailBand1"_s)->children().back()->objectName(),
                      u"DBTextCodigo"_s);
         }},
        {"send to back, across two bands",
         [](DesignDocument& d) {
             // Each item goes to the back of its own band. LabelTitulo is alone in the header, so
             // the change in the template comes from Region1 only.
             d.restack({idOf(d, u"Region1"_s), idOf(d, u"LabelTitulo"_s)}, false);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"DetailBand1"_s)->children().front()->objectName(),
                      u"Region1"_s);
             QCOMPARE(findItem(r, u"HeaderBand1"_s)->children().front()->objectName(),
                      u"LabelTitulo"_s);
         }},
        {"distribute across",
         [](DesignDocument& d) {
             // The selection is deliberately not in page order. The result follows the left edges:
             // DBTextCodigo at 5000, Region1 at 100000, LabelNaRegiao at 101000.
             d.setSelection(
                 {idOf(d, u"LabelNaRegiao"_s), idOf(d, u"DBTextCodigo"_s), idOf(d, u"Region1"_s)});
             distribute(d, Qt::Horizontal);
         },
         [](const Report& r) {
             // 116 mm from the first left edge to the last right edge hold 100 mm
             // of components: two gaps of 8 mm; the outermost ones stay.
             QCOMPARE(findItem(r, u"DBTextCodigo"_s)->value("mmLeft").toInt(), 5000);
             // Region1 moves to 43000 and ends at 93000, which leaves 8000 before LabelNaRegiao at
             // 101000.
             QCOMPARE(findItem(r, u"Region1"_s)->value("mmLeft").toInt(), 5000 + 30000 + 8000);
             QCOMPARE(findItem(r, u"LabelNaRegiao"_s)->value("mmLeft").toInt(), 101000);
         }},
        {"band height",
         [](DesignDocument& d) {
             d.setValue({idOf(d, u"DetailBand1"_s)}, "mmHeight", 12000, u"Altura"_s);
         },
         [](const Report& r) {
             QCOMPARE(findItem(r, u"DetailBand1"_s)->value("mmHeight").toInt(), 12000);
         }},
    };
    return table;
}

} // namespace

class DesignCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void applyUndoRedo_data();
    void applyUndoRedo();
    void continuousEditsMergeAndVanish();
    void editThatChangesNothingIsNoStep();
    void namesAreUniqueAmongLayoutAndPipelines();
    void eventCodeKeepsWhatItDoesNotEdit();
    void colourStoredAsNameOrNumber_data();
    void colourStoredAsNameOrNumber();
    void backgroundAndBorderReachThePage();
    void renameUpdatesWhatNamesIt();
    void renameRefusesBadNames_data();
    void renameRefusesBadNames();

private:
    // The pipeline is built on the rows, and the document on the report and the pipeline. Members
    // are destroyed in reverse order, so the document goes first.
    std::unique_ptr<MemoryDataSource> m_rows;
    std::unique_ptr<Pipeline> m_pipeline;
    std::unique_ptr<Report> m_report;
    std::unique_ptr<DesignDocument> m_document;
};

// Qt Test calls this before each test function and again before each data row, so a test may
// change the layout without affecting the next one.
void DesignCommandsTest::init() {
    m_rows = sampleRows(3);
    // The name has to be PipeMaster, because the DataPipeline lines of the layout refer to it.
    m_pipeline = std::make_unique<Pipeline>(u"PipeMaster"_s, m_rows.get());
    m_report = std::make_unique<Report>();
    m_report->loadFromBytes(sampleTemplate());
    m_document = std::make_unique<DesignDocument>(*m_report, QList<Pipeline*>{m_pipeline.get()});
}

void DesignCommandsTest::applyUndoRedo_data() {
    QTest::addColumn<int>("edit");
    // A row carries only the index of its edit, so the functions themselves need no meta-type.
    for (std::size_t i = 0; i < edits().size(); ++i)
        QTest::newRow(edits()[i].name) << int(i);
}

void DesignCommandsTest::applyUndoRedo() {
    QFETCH(int, edit);
    const Edit& chosen = edits()[std::size_t(edit)];
    // Saving the whole template as text also catches side effects on properties that check does
    // not look at.
    auto bytes = [this] {
        return m_report->saveToBytes(TemplateForm::Text);
    };
    const QByteArray before = bytes();

    chosen.apply(*m_document);
    const QByteArray after = bytes();
    // Without this, an edit that did nothing would pass the undo comparison below.
    QVERIFY(after != before);
    QVERIFY(m_document->isModified());
    chosen.check(*m_report);
    QCOMPARE(m_document->undoStack().count(), 1);

    m_document->undoStack().undo();
    QCOMPARE(bytes(), before);
    QVERIFY(!m_document->isModified());

    m_document->undoStack().redo();
    QCOMPARE(bytes(), after);
    chosen.check(*m_report);
}

void DesignCommandsTest::continuousEditsMergeAndVanish() {
    const ItemId label = idOf(*m_document, u"LabelTitulo"_s);
    constexpr int key = 7;
    // The three calls share one key and merge into a single step from 14 to 17, so undo returns to
    // 14 and not to 16.
    for (int size : {15, 16, 17})
        m_document->setValue({label}, "Font.Size", size, u"Tamanho"_s, key);
    QCOMPARE(m_document->undoStack().count(), 1);
    m_document->undoStack().undo();
    QCOMPARE(findItem(*m_report, u"LabelTitulo"_s)->value("Font.Size").toInt(), 14);
    m_document->undoStack().redo();
    QCOMPARE(findItem(*m_report, u"LabelTitulo"_s)->value("Font.Size").toInt(), 17);

    // Back where it started: the step disappears.
    m_document->setValue({label}, "Font.Size", 14, u"Tamanho"_s, key);
    // The last call merged into the same step, which now led from 14 to 14 and was dropped from
    // the stack. An empty stack also makes the document unmodified again.
    QCOMPARE(m_document->undoStack().count(), 0);
    QVERIFY(!m_document->isModified());
}

void DesignCommandsTest::editThatChangesNothingIsNoStep() {
    // The caption is already Pedido and the list of items to remove is empty, so neither call may
    // leave a step.
    m_document->setValue({idOf(*m_document, u"LabelTitulo"_s)}, "Caption", u"Pedido"_s, u"Texto"_s);
    m_document->removeItems({}, u"Excluir"_s);
    QCOMPARE(m_document->undoStack().count(), 0);
    QVERIFY(!m_document->isModified());
}

void DesignCommandsTest::namesAreUniqueAmongLayoutAndPipelines() {
    // Region1 is taken by the layout, so the count goes on to 2.
    QCOMPARE(m_document->uniqueName(u"Region"_s), u"Region2"_s);
    QCOMPARE(m_document->uniqueName(u"pipemaster"_s), u"pipemaster1"_s);
    // The list adds names to treat as taken. Here label1 blocks Label1 despite its case, and the
    // result is Label2.
    QCOMPARE(m_document->uniqueName(u"Label"_s, {u"label1"_s}), u"Label2"_s);
}

void DesignCommandsTest::eventCodeKeepsWhatItDoesNotEdit() {
    // Starting from empty bytes makes a new stream, and the second call adds to it; the handlers
    // keep the order in which they were added.
    const QByteArray first = withEventCode({}, {u"LabelTitulo"_s, u"OnPrint"_s, u"x := 1;"_s});
    const QByteArray second = withEventCode(first, {u"Report"_s, u"BeforePrint"_s, u"y;"_s});
    auto code = readEventCode(second);
    QVERIFY(code);
    QCOMPARE(code->size(), 2);
    QCOMPARE(code->at(0).source, u"x := 1;"_s);

    // Editing one handler leaves the other's bytes alone; clearing removes it.
    const QByteArray edited = withEventCode(second, {u"labeltitulo"_s, u"onprint"_s, u"z;"_s});
    // Component and event are matched without regard to case, so this replaces the source of the
    // LabelTitulo handler instead of adding a third one.
    code = readEventCode(edited);
    QCOMPARE(code->at(0).source, u"z;"_s);
    QCOMPARE(code->at(1).source, u"y;"_s);
    // An empty source removes the handler, and the result equals the earlier stream byte for byte.
    QCOMPARE(withEventCode(second, {u"Report"_s, u"BeforePrint"_s, {}}), first);

    // A stream in another form is not read, so it cannot be rewritten.
    const QByteArray foreign = QByteArray::fromHex("0B0D0000007261456D707479");
    QVERIFY(!readEventCode(foreign));
    QVERIFY_THROWS_EXCEPTION(Error, withEventCode(foreign, {u"a"_s, u"b"_s, u"c"_s}));
}

void DesignCommandsTest::colourStoredAsNameOrNumber_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("valueType");
    QTest::newRow("named") << QColor(Qt::red) << QVariant(u"clRed"_s) << int(ValueType::Ident);
    QTest::newRow("navy") << QColor(0, 0, 128) << QVariant(u"clNavy"_s) << int(ValueType::Ident);
    // Red sits in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    QTest::newRow("any other, as 0x00BBGGRR")
        << QColor(0x12, 0x34, 0x56) << QVariant(qint64(0x563412)) << int(ValueType::Int32);
}

void DesignCommandsTest::colourStoredAsNameOrNumber() {
    QFETCH(QColor, color);
    QFETCH(QVariant, stored);
    QFETCH(int, valueType);
    QCOMPARE(storedColor(color), stored);
    ReportItem* label = findItem(*m_report, u"LabelTitulo"_s);
    m_document->setValue({label->id()}, "Font.Color", stored, u"Cor"_s);
    // The type is read from the saved form, because a colour name set as a plain string has to be
    // written as an identifier and not as quoted text.
    QCOMPARE(int(label->toStream().property("Font.Color")->value.type), valueType);
    // Closes the circle from colour to stored value and back. Black is not the colour of any row,
    // so a result that merely returned the second argument would fail.
    QCOMPARE(itemColor(label->value("Font.Color"), Qt::black), color);
}

// A chosen background and border sides print, and only when chosen, so
// layouts without them lay out as before.
void DesignCommandsTest::backgroundAndBorderReachThePage() {
    ReportItem* label = findItem(*m_report, u"LabelTitulo"_s);
    // Lays out the report anew on each call, so the counts before and after the edit can be
    // compared.
    auto commandsOf = [this] {
        std::vector<Page> pages = PageBuilder(*m_report).build();
        return pages.front().commands;
    };
    const std::size_t plain = commandsOf().size();
    m_document->changeValues(
        {{label->id(), "Color", {}, u"clYellow"_s},
         {label->id(), "Border.Visible", {}, true},
         {label->id(), "Border.BorderPositions", {}, QStringList{u"bpBottom"_s}}},
        u"Moldura"_s);
    const auto commands = commandsOf();
    // One fill for the background and one line for the single side chosen; a full frame would add
    // more.
    QCOMPARE(commands.size(), plain + 2);
    const QRect box(6350 + 5000, 6350 + 5000, 60000, 6350); // inside the margins
    auto fill = std::find_if(commands.begin(), commands.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Rect && c.brush.color == QColor(Qt::yellow);
    });
    QVERIFY(fill != commands.end());
    QCOMPARE(fill->rect, box);
    auto line = std::find_if(commands.begin(), commands.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Line;
    });
    QVERIFY(line != commands.end());
    // QRect's right() and bottom() lie one unit inside the edge, hence the added 1. The line runs
    // along the lower edge from 11350 to 71350 at a height of 11350 + 6350 = 17700.
    QCOMPARE(line->line, QLine(box.left(), box.bottom() + 1, box.right() + 1, box.bottom() + 1));
}

namespace {

// The grouped list with its total reset by the group, and calculation code:
// the total's own handler and a band handler that names the total.
QByteArray groupedTemplateWithCode() {
    QByteArray code = withEventCode({}, {u"CalcTotal"_s, u"OnCalc"_s, u"Value := Value + 1;"_s});
    // The name occurs four times: as an identifier, in a comment, in a string and as the end of
    // the longer MyCalcTotal. Only the first is a use that a rename has to follow.
    code = withEventCode(code, {u"GroupFooterBand1"_s, u"BeforePrint"_s,
                                u"CalcTotal.Visible := True; { CalcTotal } "
                                u"ShowMessage('CalcTotal'); MyCalcTotal := 1;"_s});
    QByteArray text = groupedTemplate();
    // Only CalcTotal has a DisplayFormat line, so the reset group is added to that object alone.
    text.replace("DisplayFormat = '#,0.00'",
                 "DisplayFormat = '#,0.00'\n        ResetGroup = GroupCliente");
    text.chop(4); // the report's "end"
    // The code is written as hex digits in braces, the form ProgramStream has in the sample
    // layout, and the end cut off above is put back after it.
    text += "  object raCodeModule1: TraCodeModule\n    ProgramStream = {" +
            code.toHex().toUpper() + "}\n  end\nend\n";
    return text;
}

} // namespace

// Renaming a group changes the reset groups that name it; renaming a total
// moves its handlers and rewrites the code that uses its name, leaving
// strings and comments alone. Each rename is one step.
void DesignCommandsTest::renameUpdatesWhatNamesIt() {
    // Replaces the layout loaded by init, so a new document is made on the new content.
    m_report->loadFromBytes(groupedTemplateWithCode());
    m_document = std::make_unique<DesignDocument>(*m_report, QList<Pipeline*>{m_pipeline.get()});
    const QByteArray before = m_report->saveToBytes(TemplateForm::Text);

    RenameOutcome outcome =
        renameItem(*m_document, idOf(*m_document, u"GroupCliente"_s), u"GrupoCliente"_s);
    QVERIFY(outcome.refusal.isEmpty());
    QCOMPARE(outcome.updated, QStringList{u"CalcTotal.ResetGroup"_s});
    QVERIFY(!findItem(*m_report, u"GroupCliente"_s));
    QCOMPARE(findItem(*m_report, u"CalcTotal"_s)->value("ResetGroup").toString(),
             u"GrupoCliente"_s);

    outcome = renameItem(*m_document, idOf(*m_document, u"CalcTotal"_s), u"TotalCliente"_s);
    QVERIFY(outcome.refusal.isEmpty());
    QCOMPARE(outcome.updated.size(), 2);
    // Reads the code back from the layout itself, so the check does not depend on what the outcome
    // reports.
    const auto code = readEventCode(
        findItem(*m_report, u"raCodeModule1"_s)->value("ProgramStream").toByteArray());
    QVERIFY(code);
    QCOMPARE(code->size(), 2);
    // Keyed by component and event, so the order of the handlers does not matter. A missing
    // handler gives an empty string and fails the comparison.
    QMap<QString, QString> sources;
    for (const EventCode& handler : *code)
        sources[handler.component + u'.' + handler.event] = handler.source;
    QCOMPARE(sources.value(u"TotalCliente.OnCalc"_s), u"Value := Value + 1;"_s);
    QCOMPARE(sources.value(u"GroupFooterBand1.BeforePrint"_s),
             u"TotalCliente.Visible := True; { CalcTotal } ShowMessage('CalcTotal'); "
             u"MyCalcTotal := 1;"_s);
    // The second rename changes the item's name and the code module, yet it adds just one step.
    QCOMPARE(m_document->undoStack().count(), 2);

    // Steps are undone one at a time, the latest first: the total gets its old name back while the
    // group still has the new one.
    m_document->undoStack().undo();
    QVERIFY(findItem(*m_report, u"CalcTotal"_s));
    m_document->undoStack().undo();
    QCOMPARE(m_report->saveToBytes(TemplateForm::Text), before);
    m_document->undoStack().redo();
    m_document->undoStack().redo();
    // The renamed total still points to the renamed group, so redo has restored both steps in
    // order.
    QCOMPARE(findItem(*m_report, u"TotalCliente"_s)->value("ResetGroup").toString(),
             u"GrupoCliente"_s);
}

void DesignCommandsTest::renameRefusesBadNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    // The second column is only a part of the expected message, which the test looks for with
    // contains.
    QTest::newRow("starts with a digit") << u"1Total"_s << u"não é um nome válido"_s;
    QTest::newRow("blank inside") << u"Total Geral"_s << u"não é um nome válido"_s;
    QTest::newRow("empty") << QString() << u"não é um nome válido"_s;
    // The layout spells it DBTextValor, so names that differ only in case count as the same.
    QTest::newRow("another object, other case") << u"dbtextvalor"_s << u"Já existe"_s;
    // PipeMaster is not an object of the layout; it is taken because the document was given that
    // pipeline.
    QTest::newRow("a pipeline") << u"PIPEMASTER"_s << u"Já existe"_s;
}

void DesignCommandsTest::renameRefusesBadNames() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    m_report->loadFromBytes(groupedTemplate());
    m_document = std::make_unique<DesignDocument>(*m_report, QList<Pipeline*>{m_pipeline.get()});
    const RenameOutcome outcome = renameItem(*m_document, idOf(*m_document, u"CalcTotal"_s), name);
    // On failure the actual refusal is printed, which is empty if the name was accepted.
    QVERIFY2(outcome.refusal.contains(refusal), qPrintable(outcome.refusal));
    // A refused rename leaves the item under its old name and adds no step.
    QVERIFY(findItem(*m_report, u"CalcTotal"_s));
    QCOMPARE(m_document->undoStack().count(), 0);
}

QTEST_MAIN(DesignCommandsTest) // the page layout measures text with real fonts
#include "tst_designcommands.moc"
