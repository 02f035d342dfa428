// The designer's window driven on the offscreen platform: real widgets,
// real template files in a temporary folder, real dialogs answered as a
// person would.

#include "designfixtures.h"
#include "dialogdriver.h"
#include "pagedrun.h"
#include "reportengine/designer/canvas/componentlook.h"
#include "reportengine/designer/canvas/designcanvas.h"
#include "reportengine/designer/designerwindow.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/panels/calcpage.h"
#include "reportengine/designer/panels/datatree.h"
#include "reportengine/designer/panels/propertyeditor.h"
#include "reportengine/designer/preview/previewpage.h"
#include "reportengine/designer/tppdesigner.h"
#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/layout/printevents.h"
#include "reportengine/model/namescope.h"
#include "reportengine/script/codemodule.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace reportengine;
using namespace reportengine::designer;
using namespace Qt::Literals::StringLiterals;

// Drives the report designer's window as a person would and checks the outcome in the report
// object, on the canvas, in the undo stack and in the template file. Qt Test calls init() before
// and cleanup() after each test row, so a row starts with a new report, pipeline and designer and
// an empty folder. Most tests then call loadAndShow(), which writes and loads a template and sets
// m_window; action(), centreOf() and pixelsFor() read m_window and need it set first. Mouse
// positions come from the canvas's own geometry, so they follow its zoom and resolution.
class DesignerWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fileCommandCaptions_data();
    void fileCommandCaptions();
    void designAndSaveRoundTrip();
    void keyboardAndRubberBand_data();
    void keyboardAndRubberBand();
    void saveAsChangesFileName();
    void newReportEmptiesReportAndFileName_data();
    void newReportEmptiesReportAndFileName();
    void closingWithSettingOffWritesNothing();
    void closingWithSettingOnAsks_data();
    void closingWithSettingOnAsks();
    void previewShowsEnginePages();
    void calculationCodeEditedAndSaved();
    void compileFindsErrorsAndPlacesCursor();
    void previewRunsCodeAndShowsItsError();
    void previewRunStopsForEditsAndClosing();
    void showModalKeepsOneWindow();
    void subreportDesignedOnItsOwn();
    void propertyRows_data();
    void propertyRows();
    void paletteClipboardAndBands();
    void pictureLoadedFromFile();
    void autoSizeFollowsCaption();
    void resetGroupChosenInPanelPrintsPerGroup();
    void sectionsShowWhatTheSelectionHas();
    void pasteBesideOrAtTheMouse();
    void renameInPanelTellsWhatChanged();
    void canvasDrawsWhatPrints();
    void previewBarsShowRunMessagesAndErrors();
    void toolbarsShowIconsAndShortcuts();
    void guidesLineUpWhileDragging();
    void zoomByWheelAndKeys();

private:
    void loadAndShow(const QByteArray& templateText);
    QAction* action(const char* name) const;
    // Searches the report anew at each call, so the answer follows renames, deletions and undo. It
    // is null when no component has the name, which several tests use to check that something is
    // gone.
    ReportItem* item(const QString& name) const { return findItem(*m_report, name); }
    QPoint centreOf(const QString& name) const;
    QPoint pixelsFor(int micrometres) const;

    // One folder serves the whole run; cleanup() empties it between tests.
    QTemporaryDir m_dir;
    QString m_path;
    // The pipeline holds a plain pointer to these rows, so a test that replaces them must call
    // setSource() before anything reads the pipeline again. Declared ahead of m_pipeline, they
    // also outlive it on destruction.
    std::unique_ptr<MemoryDataSource> m_rows;
    std::unique_ptr<Pipeline> m_pipeline;
    std::unique_ptr<Report> m_report;
    // Takes the report by reference and the pipeline by pointer; declared after both, it is
    // destroyed before them.
    std::unique_ptr<TppDesigner> m_designer;
    // Borrowed from m_designer and null until a test asks for the window.
    DesignerWindow* m_window = nullptr;
};

// Builds the chain from rows to pipeline to report to designer, in that order because each later
// object refers to the earlier ones. The pipeline ends up with two names: templates store its
// object name "PipeMaster", while the data tree and the panels show its display name "Dados".
// Tests check for one or the other depending on which side they look at.
void DesignerWindowTest::init() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(u"modelo.rtm"_s);
    m_rows = sampleRows();
    m_pipeline = std::make_unique<Pipeline>(u"PipeMaster"_s, m_rows.get());
    m_report = std::make_unique<Report>();
    NameScope scope;
    scope.setReport(m_report.get());
    scope.addPipeline(m_pipeline.get());
    scope.requestDisplayName(*m_pipeline, u"Dados"_s);
    m_report->bindPipelines({m_pipeline.get()});
    // The settings file lies in the temporary folder, so a window placement saved by one test goes
    // away in cleanup() and the settings of the person running the tests are left alone.
    m_designer = std::make_unique<TppDesigner>(*m_report, QList<Pipeline*>{m_pipeline.get()},
                                               nullptr, m_dir.filePath(u"RBuilder/RBuilder.ini"_s));
}

// Drops the designer first, while the report, pipeline and files it works on still exist, then
// clears the window pointer that came from it.
void DesignerWindowTest::cleanup() {
    m_designer.reset();
    m_window = nullptr;
    // This removes the folder itself as well, so it is made again at the same path, which m_dir
    // keeps for the next test. closingWithSettingOffWritesNothing() counts on finding nothing
    // there but its own template.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
}

// The template as another tool wrote it (binary), loaded into the report as
// the program does before opening the designer.
void DesignerWindowTest::loadAndShow(const QByteArray& templateText) {
    // The sample is text; it is parsed and written out in binary form by the engine's own writer,
    // which is what lets later tests compare saved files with this one byte for byte.
    writeFile(m_path, formatFor(TemplateForm::Binary).write(readTemplate(templateText)));
    // This is the name that later tests expect to be kept, changed by "Salvar Como" or emptied by
    // a new report.
    m_report->templateSettings().fileName = m_path;
    m_report->loadFromFile(m_path);
    m_window = m_designer->ensureWindow();
    m_window->prepare();
    m_window->show();
    // Mouse positions and canvas grabs need a window that is laid out and on screen, hence the
    // wait.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Looks an action up by its Qt object name, not its caption. The result is null for an unknown
// name and callers use it unchecked, so the names in the tests must match those the window sets.
QAction* DesignerWindowTest::action(const char* name) const {
    return m_window->findChild<QAction*>(QString::fromLatin1(name));
}

// The middle of a component in canvas pixels, where a press takes hold of the component and not of
// its handles. The component must exist and belong to the layout on show, since itemRect() gives a
// null rectangle for one of another layout.
QPoint DesignerWindowTest::centreOf(const QString& name) const {
    return m_window->canvas()->itemRect(*item(name)).center().toPoint();
}

// Gives the same distance on both axes, so callers pick x() or y(). It is rounded to whole pixels:
// at 96 pixels an inch, 10000 micrometres make 37.8, hence 38 pixels, which are 10054 micrometres
// when turned back. That is why tests work out the expected position from the pixels moved and not
// from the millimetres asked for.
QPoint DesignerWindowTest::pixelsFor(int micrometres) const {
    const int pixels = int(std::lround(micrometres * m_window->canvas()->pixelsPerMicrometre()));
    return QPoint(pixels, pixels);
}

// The texts are compared with their ampersands, so the mnemonic letters are checked too. An empty
// key sequence means that the command must have no shortcut.
void DesignerWindowTest::fileCommandCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("save") << u"actionSave"_s << u"&Salvar"_s << QKeySequence(u"Ctrl+S"_s);
    QTest::newRow("save as") << u"actionSaveAs"_s << u"Salvar &Como..."_s << QKeySequence();
    QTest::newRow("open") << u"actionOpen"_s << u"&Abrir..."_s << QKeySequence(u"Ctrl+O"_s);
    QTest::newRow("new report") << u"actionNewReport"_s << u"Novo &Relatório"_s << QKeySequence();
    QTest::newRow("new") << u"actionNew"_s << u"&Novo..."_s << QKeySequence(u"Ctrl+N"_s);
}

// The window is created but not shown: title, captions and shortcuts have to be in place as soon
// as ensureWindow() returns.
void DesignerWindowTest::fileCommandCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    m_window = m_designer->ensureWindow();
    QCOMPARE(m_window->windowTitle(), u"ReportBuilder"_s);
    const auto* found = m_window->findChild<QAction*>(name);
    QVERIFY(found);
    QCOMPARE(found->text(), text);
    QCOMPARE(found->shortcut(), shortcut);
    // Reading the tabs by position checks their order along with their captions.
    const QStringList pages{m_window->pages()->tabText(0), m_window->pages()->tabText(1),
                            m_window->pages()->tabText(2)};
    QCOMPARE(pages, (QStringList{u"Cálculo"_s, u"Desenho"_s, u"Visualizar Impressão"_s}));
}

// One session from opening a template to reading the saved file back. Each part builds on the one
// before: the label stays selected from the mouse work to the caption row, and left, width and
// originalCode are kept for the comparison at the end. It does without loadAndShow() because the
// template has to arrive through the Open dialog.
void DesignerWindowTest::designAndSaveRoundTrip() {
    // Open the template with Ctrl+O into an empty report.
    m_window = m_designer->ensureWindow();
    writeFile(m_path, formatFor(TemplateForm::Binary).write(readTemplate(sampleTemplate())));
    m_window->prepare();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    DesignCanvas* canvas = m_window->canvas();
    {
        // The dialog runs inside keyClick(), which returns only once it is answered, so the answer
        // must be queued beforehand.
        DialogDriver driver({chooseFile(m_path)});
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(driver.finished());
        QVERIFY(driver.unexpected().isEmpty());
    }
    QCOMPARE(m_report->templateSettings().fileName, m_path);
    QVERIFY(item(u"LabelTitulo"_s));
    // Kept to show at the end that editing and saving leave the calculation code untouched.
    const QByteArray originalCode = item(u"raCodeModule1"_s)->value("ProgramStream").toByteArray();

    // Move the label 10 mm right and 5 mm down with the mouse.
    const QPoint start = centreOf(u"LabelTitulo"_s);
    // Takes 10 mm from the x side and 5 mm from the y side of two square distances.
    const QPoint step(pixelsFor(10000).x(), pixelsFor(5000).y());
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + step / 2);
    QTest::mouseMove(canvas, start + step);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + step);
    // The label starts at 5000, 5000. The whole pixels moved are turned back into micrometres and
    // snapped to the grid: at 96 pixels an inch, 38 pixels are 10054, and 15054 snaps to 15000,
    // the value checked three lines further down.
    const int left = canvas->snap(5000 + canvas->toMicrometres(step.x()));
    const int top = canvas->snap(5000 + canvas->toMicrometres(step.y()));
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmLeft").toInt(), left);
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmTop").toInt(), top);
    QCOMPARE(left, 15000);

    // Resize it from its bottom right handle.
    const QPoint corner = canvas->itemRect(*item(u"LabelTitulo"_s)).bottomRight().toPoint();
    // A single distance for both axes, as the corner is pulled the same way right and down.
    const QPoint grow = pixelsFor(5000);
    QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
    QTest::mouseMove(canvas, corner + grow);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, corner + grow);
    // The far edge is snapped, not the width: the old right edge, left + 60000, grows by the
    // pixels moved, goes to the grid, and left is taken off again. The height follows the same
    // rule from 6350, so it need not stay an odd 350 off the grid.
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmWidth").toInt(),
             canvas->snap(left + 60000 + canvas->toMicrometres(grow.x())) - left);
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmHeight").toInt(),
             canvas->snap(top + 6350 + canvas->toMicrometres(grow.y())) - top);
    const int width = item(u"LabelTitulo"_s)->value("mmWidth").toInt();

    // Type a caption in the property editor: one undo step for the typing.
    auto* caption = qobject_cast<QLineEdit*>(m_window->propertyEditor()->editorFor("Caption"));
    QVERIFY(caption && caption->isVisibleTo(m_window));
    QCOMPARE(caption->text(), u"Pedido"_s);
    // The move and the resize are on the stack already, so the typing is counted from here.
    const int steps = m_window->document().undoStack().count();
    caption->selectAll();
    // Six key presses, each of which changes the caption at once; they must merge into a single
    // step.
    QTest::keyClicks(caption, u"Resumo"_s);
    QCOMPARE(item(u"LabelTitulo"_s)->value("Caption").toString(), u"Resumo"_s);
    QCOMPARE(m_window->document().undoStack().count(), steps + 1);

    // The first undo takes back the whole typing, in the report and in the row that shows it. The
    // second takes back the resize only, so the width is 60000 again while the label stays where
    // it was moved.
    action("actionUndo")->trigger();
    QCOMPARE(item(u"LabelTitulo"_s)->value("Caption").toString(), u"Pedido"_s);
    QCOMPARE(caption->text(), u"Pedido"_s);
    action("actionUndo")->trigger();
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmWidth").toInt(), 60000);
    // Two redos match the two undos and restore the state that is saved below.
    action("actionRedo")->trigger();
    action("actionRedo")->trigger();
    QCOMPARE(item(u"LabelTitulo"_s)->value("Caption").toString(), u"Resumo"_s);
    QCOMPARE(item(u"LabelTitulo"_s)->value("mmWidth").toInt(), width);

    // Drag the field CLIENTE from the data tree onto the detail band.
    DataTree* tree = m_window->dataTree();
    QCOMPARE(tree->topLevelItem(0)->text(0), u"Dados"_s);
    QTreeWidgetItem* field = nullptr;
    // Finds the field by its text, so the order of the pipeline's fields does not matter.
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) {
        if (tree->topLevelItem(0)->child(i)->text(0) == u"CLIENTE")
            field = tree->topLevelItem(0)->child(i);
    }
    QVERIFY(field);
    // The tree's own model makes the drag data, so the canvas gets what a real drag would carry. A
    // real QDrag would block in its own event loop. The caller owns the object that mimeData()
    // returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> dragged(tree->model()->mimeData({tree->indexFromItem(field)}));
    QVERIFY(dragged);
    const BandSlot detail = *canvas->slotOf(item(u"DetailBand1"_s));
    // 40 mm in from the band's left edge and 2 pixels below its top, so the drop falls on the
    // detail band whatever the zoom.
    const QPointF dropPoint = detail.area.topLeft() + QPointF(pixelsFor(40000).x(), 2);
    QDragEnterEvent enter(dropPoint.toPoint(), Qt::CopyAction, dragged.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    // The entry has to be accepted as well as the drop: in a real drag, Qt delivers no drop to a
    // widget that refused the entry.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(dropPoint, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    QVERIFY(drop.isAccepted());

    // Ctrl+S writes the template file; reading it again finds every change.
    // (The offscreen platform activates no window after a dialog closes.)
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!m_report->isModified());
    const QByteArray saved = readFile(m_path);
    // The template was opened in binary form and must be saved in that form again, not as text.
    QVERIFY(saved.startsWith("TPF0"));
    // A separate report reads the file, so the checks see what was written and not what the
    // designer holds in memory.
    Report reloaded;
    reloaded.loadFromFile(m_path);
    const ReportItem* label = findItem(reloaded, u"LabelTitulo"_s);
    QCOMPARE(label->value("Caption").toString(), u"Resumo"_s);
    QCOMPARE(label->value("mmLeft").toInt(), left);
    QCOMPARE(label->value("mmWidth").toInt(), width);
    // Read through the stream form, which shows the property as it would be written to a file.
    QCOMPARE(label->toStream().property("Hint")->value.toText(), u"dica de outra ferramenta"_s);
    const ReportItem* text = findItem(reloaded, u"DBText1"_s);
    QVERIFY(text);
    QCOMPARE(text->parent()->objectName(), u"DetailBand1"_s);
    QCOMPARE(text->value("DataField").toString(), u"CLIENTE"_s);
    QCOMPARE(text->dataPipelineName(), u"PipeMaster"_s);
    // The drop made a second component besides DBText1: a label captioned with the field's name.
    QCOMPARE(findItem(reloaded, u"Label1"_s)->value("Caption").toString(), u"CLIENTE"_s);
    // What the designer does not edit comes back as it was.
    QVERIFY(findItem(reloaded, u"Marca1"_s));
    QCOMPARE(findItem(reloaded, u"raCodeModule1"_s)->value("ProgramStream").toByteArray(),
             originalCode);
    // The newest file comes first in the list and is kept with its absolute path.
    QCOMPARE(m_window->settings().recentFiles().value(0), QFileInfo(m_path).absoluteFilePath());
}

// The change is what one key press does, in micrometres: 1000 is 1 mm. Key and modifiers travel as
// plain integers and are cast back when the keys are sent.
void DesignerWindowTest::keyboardAndRubberBand_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("change");
    QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::NoModifier) << "mmLeft"_ba << 1000;
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << "mmTop"_ba << -1000;
    QTest::newRow("shift right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << "mmWidth"_ba
                                 << 1000;
    QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "mmHeight"_ba
                                << 1000;
}

// A rubber band over both components of the detail band selects them; an
// arrow key then moves (Shift: resizes) both, held down as one undo step.
void DesignerWindowTest::keyboardAndRubberBand() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, property);
    QFETCH(int, change);
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();
    const BandSlot detail = *canvas->slotOf(item(u"DetailBand1"_s));
    // Starts just inside the band's corner, left of and above DBTextCodigo, which begins 5 mm in
    // and 1 mm down. A press on a component would drag it instead of opening a rubber band.
    const QPoint from = detail.area.topLeft().toPoint() + QPoint(2, 1);
    // Ends in the middle of Region1, so the test also shows that a component need only be touched,
    // not enclosed, to be selected.
    const QPoint to = canvas->itemRect(*item(u"Region1"_s)).center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    const QList<ReportItem*> selected = m_window->document().selectedItems();
    QCOMPARE(selected.size(), 3); // the text, the region and the label inside it
    QVERIFY(!selected.contains(item(u"LabelTitulo"_s)));

    // Each component has its own starting value, so the expected one is worked out for each.
    QMap<ReportItem*, int> before;
    for (ReportItem* each : selected)
        before[each] = each->value(property).toInt();
    // Three presses in a row stand for a key held down.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(canvas, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Positions stop at zero: DBTextCodigo starts 1000 down, and three presses of Up would give
    // -2000, so 0 is expected. The label inside the region is selected along with it and must move
    // by 3000 once, not a second time because its region moves too.
    for (ReportItem* each : selected)
        QCOMPARE(each->value(property).toInt(), std::max(0, before[each] + 3 * change));
    QCOMPARE(m_window->document().undoStack().count(), 1);

    // A Shift click takes one back out of the selection.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, centreOf(u"DBTextCodigo"_s));
    QCOMPARE(m_window->document().selectedItems().size(), 2);

    // Dragged onto another band, a component goes into it.
    m_window->document().setSelection({});
    const QPoint from2 = centreOf(u"DBTextCodigo"_s);
    const BandSlot footer = *canvas->slotOf(item(u"FooterBand1"_s));
    // Straight down, to 4 pixels below the top of the footer.
    const QPoint to2(from2.x(), int(footer.area.top()) + 4);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from2);
    QTest::mouseMove(canvas, to2);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to2);
    QCOMPARE(item(u"DBTextCodigo"_s)->parent(), item(u"FooterBand1"_s));
    // The top is now counted from the footer. The component is 5 mm high and its middle was
    // dropped close to the footer's upper edge, so its top must come out near zero; a value still
    // measured from the old band would be larger.
    QVERIFY(item(u"DBTextCodigo"_s)->value("mmTop").toInt() < 2000);
    action("actionUndo")->trigger();
    QCOMPARE(item(u"DBTextCodigo"_s)->parent(), item(u"DetailBand1"_s));

    // Moving a region alone carries the label inside it.
    m_window->document().setSelection({item(u"Region1"_s)->id()});
    const int inside = item(u"LabelNaRegiao"_s)->value("mmLeft").toInt();
    QTest::keyClick(canvas, Qt::Key_Left);
    QCOMPARE(item(u"LabelNaRegiao"_s)->value("mmLeft").toInt(), inside - 1000);
}

// Saves once without an edit, then edits and saves under another name. The second save has to
// write the new file, switch the report over to it and leave the first file as it was.
void DesignerWindowTest::saveAsChangesFileName() {
    loadAndShow(sampleTemplate());
    const QByteArray original = readFile(m_path);
    // Saved without an edit, a template from another tool comes back byte for byte.
    QVERIFY(m_window->save());
    QCOMPARE(readFile(m_path), original);
    m_window->document().setValue({item(u"LabelTitulo"_s)->id()}, "Caption", u"Outro"_s,
                                  u"Texto"_s);
    const QString other = m_dir.filePath(u"outra pasta/copia.rtm"_s);
    // The folder is made first, as the test is about the file's name and not about creating
    // folders.
    QDir().mkpath(QFileInfo(other).absolutePath());
    QString title;
    DialogDriver driver({chooseFile(other, &title)});
    action("actionSaveAs")->trigger();
    QVERIFY(driver.finished());
    QCOMPARE(title, u"Salvar Como"_s);
    QCOMPARE(m_report->templateSettings().fileName, other);
    // The edit went to the copy only.
    QCOMPARE(readFile(m_path), original);
    Report reloaded;
    reloaded.loadFromFile(other);
    QCOMPARE(findItem(reloaded, u"LabelTitulo"_s)->value("Caption").toString(), u"Outro"_s);
    // After "Salvar Como" the document counts as saved, so closing would have nothing to ask.
    QVERIFY(!m_window->document().isModified());
}

// The rows tell two commands apart: "Novo Relatório" is triggered directly, while "Novo..." is
// reached through its shortcut. Both must end in the same state.
void DesignerWindowTest::newReportEmptiesReportAndFileName_data() {
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("Novo Relatório") << false;
    QTest::newRow("Novo... by Ctrl+N") << true;
}

void DesignerWindowTest::newReportEmptiesReportAndFileName() {
    QFETCH(bool, byShortcut);
    loadAndShow(sampleTemplate());
    // Gives the window a selection that the new report has to drop, since the selected label is
    // about to disappear.
    m_window->document().setSelection({item(u"LabelTitulo"_s)->id()});
    if (byShortcut) {
        m_window->canvas()->setFocus();
        QTest::keyClick(m_window->canvas(), Qt::Key_N, Qt::ControlModifier);
    } else {
        action("actionNewReport")->trigger();
    }
    QVERIFY(m_report->templateSettings().fileName.isEmpty());
    // Bands alone may remain. The check after the loop makes sure there are some, as the loop
    // would pass on an empty list.
    for (const ReportItem* each : m_report->items())
        QCOMPARE(each->kind(), ItemKind::Band);
    QVERIFY(!m_report->items().isEmpty());
    // The new report is tied to the pipeline the designer was given, so its data is at hand at
    // once.
    QCOMPARE(m_report->mainPipelineName(), u"PipeMaster"_s);
    QVERIFY(m_window->document().selection().isEmpty());
    // A new report starts its own history; undo must not lead back into the old layout.
    QVERIFY(!m_window->document().undoStack().canUndo());
    // The command changes the report in memory and leaves the template on disk alone. Both sides
    // are parsed, so contents are compared and not bytes.
    QCOMPARE(readTemplate(readFile(m_path)),
             readTemplate(formatFor(TemplateForm::Binary).write(readTemplate(sampleTemplate()))));
}

// With the template's setting off, an edit must neither raise a question nor reach the disk when
// the window closes.
void DesignerWindowTest::closingWithSettingOffWritesNothing() {
    loadAndShow(sampleTemplate(false));
    const QByteArray original = readFile(m_path);
    m_window->document().setValue({item(u"LabelTitulo"_s)->id()}, "Caption", u"Mudou"_s,
                                  u"Texto"_s);
    QVERIFY(m_window->closeQuestion().isEmpty());
    // A driver without steps counts any dialog that appears as unexpected.
    DialogDriver driver;
    QVERIFY(m_window->close());
    // Gives a dialog opened from the event loop time to appear before the driver is asked.
    QTest::qWait(50);
    QVERIFY(driver.unexpected().isEmpty());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(readFile(m_path), original);
    // The exact list shows that no backup or temporary file was left either. The settings lie in a
    // subfolder, which this listing of files does not cover.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"modelo.rtm"_s});
    // The edit stays in the report object, which the program owns.
    QCOMPARE(item(u"LabelTitulo"_s)->value("Caption").toString(), u"Mudou"_s);
}

// An answer of -1 stands for no question at all. The last column tells whether the template on
// disk has to differ afterwards.
void DesignerWindowTest::closingWithSettingOnAsks_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes saves and closes") << true << int(QMessageBox::Yes) << false << true;
    QTest::newRow("no closes") << true << int(QMessageBox::No) << false << false;
    QTest::newRow("cancel stays") << true << int(QMessageBox::Cancel) << true << false;
    QTest::newRow("unchanged asks nothing") << false << -1 << false << false;
}

void DesignerWindowTest::closingWithSettingOnAsks() {
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, staysOpen);
    QFETCH(bool, written);
    loadAndShow(sampleTemplate(true));
    const QByteArray original = readFile(m_path);
    if (change)
        m_window->document().setValue({item(u"LabelTitulo"_s)->id()}, "Caption", u"Mudou"_s,
                                      u"Texto"_s);
    QString text;
    QString title;
    // Without an expected question the driver gets no steps, so a dialog would count as
    // unexpected; otherwise it presses the row's button and hands back the box's text and title.
    DialogDriver driver(answer < 0 ? QList<DialogDriver::Step>()
                                   : QList<DialogDriver::Step>{answerBox(
                                         QMessageBox::StandardButton(answer), &text, &title)});
    // The result is not checked here, since "Cancel" makes close() refuse; visibility is compared
    // below instead.
    m_window->close();
    QTest::qWait(50);
    QVERIFY(driver.finished());
    QVERIFY(driver.unexpected().isEmpty());
    if (answer >= 0) {
        // The question names the main layout, its pipeline by display name, and the file.
        QCOMPARE(text, u"Salvar as alterações em Principal: Dados: %1 ?"_s.arg(m_path));
        QCOMPARE(title, u"ReportBuilder"_s);
    }
    QCOMPARE(m_window->isVisible(), staysOpen);
    // One comparison covers both directions: the file must change after "Yes" and must stay byte
    // for byte the same in the other rows.
    QCOMPARE(readFile(m_path) != original, written);
    if (written) {
        Report reloaded;
        reloaded.loadFromFile(m_path);
        QCOMPARE(findItem(reloaded, u"LabelTitulo"_s)->value("Caption").toString(), u"Mudou"_s);
    }
}

void DesignerWindowTest::previewShowsEnginePages() {
    loadAndShow(sampleTemplate());
    // The engine lays the report out on its own first, so the test does not depend on a fixed page
    // count. More than two pages are needed for the paging buttons to have a page that is neither
    // first nor last.
    const std::size_t expected = PageBuilder(*m_report).build().size();
    QVERIFY(expected > 2);
    // Showing the page starts the run, and its pages are complete when this call returns.
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    PreviewPage* preview = m_window->previewPage();
    QCOMPARE(std::size_t(preview->pageCount()), expected);
    const QString last = QString::number(expected);
    // Looks the label up at each call and so reads the text as it is at that moment.
    auto status = [&] {
        return preview->findChild<QLabel*>(u"pageStatus"_s)->text();
    };
    auto click = [&](const char* name) {
        preview->findChild<QToolButton*>(QString::fromLatin1(name))->click();
    };
    QCOMPARE(status(), u"Página 1 de %1"_s.arg(last));
    QVERIFY(!preview->findChild<QToolButton*>(u"previousPage"_s)->isEnabled());
    click("nextPage");
    QCOMPARE(status(), u"Página 2 de %1"_s.arg(last));
    click("lastPage");
    QCOMPARE(status(), u"Página %1 de %1"_s.arg(last));
    QVERIFY(!preview->findChild<QToolButton*>(u"nextPage"_s)->isEnabled());
    click("previousPage");
    // The page index counts from 0 and the label from 1: with 5 pages, the last is index 4, so one
    // back is 3, which is expected - 2.
    QCOMPARE(preview->currentPage(), int(expected) - 2);
    click("firstPage");
    QCOMPARE(preview->currentPage(), 0);

    // The preview follows the rows the pipeline holds when it is shown again.
    m_rows = sampleRows(2);
    m_pipeline->setSource(m_rows.get());
    // The page is already on show, so the test goes away and comes back to make it lay out the new
    // rows. Two rows fit on one page.
    m_window->pages()->setCurrentIndex(DesignerWindow::DesignPageIndex);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    QCOMPARE(preview->pageCount(), 1);

    // Ctrl+plus zooms what the shown page holds: the preview here, the canvas
    // there; the preview's keys work with the focus on the tab bar too.
    m_rows = sampleRows();
    m_pipeline->setSource(m_rows.get());
    m_window->pages()->setCurrentIndex(DesignerWindow::DesignPageIndex);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    QVERIFY(preview->pageCount() > 1);
    // A known start for the zoom: the next level up from 100 is 125.
    preview->setZoomPercent(100);
    QWidget* tabBar = m_window->pages()->tabBar();
    tabBar->setFocus();
    QTest::keySequence(tabBar, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QCOMPARE(preview->zoomPercent(), 125);
    QTest::keySequence(tabBar, QKeySequence(Qt::Key_PageDown));
    QCOMPARE(preview->currentPage(), 1);
    m_window->pages()->setCurrentIndex(DesignerWindow::DesignPageIndex);
    const double canvasZoom = m_window->canvas()->zoom();
    QTest::keySequence(m_window->canvas(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QVERIFY(m_window->canvas()->zoom() > canvasZoom);
    // The canvas has zoomed and the preview has not: the two keep separate zooms.
    QCOMPARE(preview->zoomPercent(), 125);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);

    const QString pdf = m_dir.filePath(u"saida.pdf"_s);
    DialogDriver driver({chooseFile(pdf)});
    click("pdfButton");
    QVERIFY(driver.finished());
    // A PDF file begins with this mark, so the export is known to have written a document and not
    // just an empty file.
    QVERIFY(readFile(pdf).startsWith("%PDF"));
}

void DesignerWindowTest::calculationCodeEditedAndSaved() {
    // The second argument leaves out the calculation module, so the first handler written has to
    // create it; undo below is expected to remove it again.
    loadAndShow(sampleTemplate(false, false));
    m_window->pages()->setCurrentIndex(DesignerWindow::CalcPageIndex);
    auto* objects = m_window->findChild<QListWidget*>(u"calcObjects"_s);
    auto* events = m_window->findChild<QListWidget*>(u"calcEvents"_s);
    auto* source = m_window->findChild<QPlainTextEdit*>(u"calcSource"_s);
    const QList<QListWidgetItem*> label = objects->findItems(u"LabelTitulo"_s, Qt::MatchExactly);
    QCOMPARE(label.size(), 1);
    // The object must be chosen before the event, because the list of events depends on it.
    objects->setCurrentItem(label.first());
    events->setCurrentItem(events->findItems(u"OnGetText"_s, Qt::MatchExactly).first());
    QVERIFY(!source->isReadOnly());
    // A new handler shows its routine's heading, with the cursor on its empty line.
    const QString heading = u"procedure LabelTituloOnGetText(var Text: String);\nbegin\n  \nend;"_s;
    const QString typed =
        u"procedure LabelTituloOnGetText(var Text: String);\nbegin\n  Text := 'x';\nend;"_s;
    QCOMPARE(source->toPlainText(), heading);
    source->setFocus();
    // Nothing places the cursor here: the typing lands between "begin" and "end" only because
    // choosing the event put it there.
    QTest::keyClicks(source, u"Text := 'x';"_s);
    QCOMPARE(source->toPlainText(), typed);
    // The module comes as one step, the typing as another.
    QCOMPARE(m_window->document().undoStack().count(), 2);
    // The steps come off in reverse: first the typed text, which leaves the bare heading, then the
    // module itself.
    action("actionUndo")->trigger();
    QCOMPARE(source->toPlainText(), heading);
    action("actionUndo")->trigger();
    QVERIFY(!item(u"raCodeModule1"_s));
    action("actionRedo")->trigger();
    action("actionRedo")->trigger();
    QCOMPARE(source->toPlainText(), typed);
    QVERIFY(m_window->save());

    Report reloaded;
    reloaded.loadFromFile(m_path);
    // The module stores its handlers packed in one property; readEventCode() unpacks them, and its
    // result tests false when it cannot.
    const auto code =
        readEventCode(findItem(reloaded, u"raCodeModule1"_s)->value("ProgramStream").toByteArray());
    QVERIFY(code);
    // Only the handler that was typed is stored; looking at other objects and events must leave no
    // entry behind.
    QCOMPARE(code->size(), 1);
    QCOMPARE(code->first().component, u"LabelTitulo"_s);
    QCOMPARE(code->first().event, u"OnGetText"_s);
    QCOMPARE(code->first().source, typed);
}

// "Compilar" (Ctrl+F9) checks every handler and the global entries, and puts
// the cursor where the first error is.
void DesignerWindowTest::compileFindsErrorsAndPlacesCursor() {
    // Starts without a calculation module, so the code typed here is the only code that is
    // compiled.
    loadAndShow(sampleTemplate(false, false));
    m_window->pages()->setCurrentIndex(DesignerWindow::CalcPageIndex);
    auto* objects = m_window->findChild<QListWidget*>(u"calcObjects"_s);
    auto* events = m_window->findChild<QListWidget*>(u"calcEvents"_s);
    auto* source = m_window->findChild<QPlainTextEdit*>(u"calcSource"_s);
    auto* status = m_window->findChild<QLabel*>(u"calcStatus"_s);
    QCOMPARE(objects->item(0)->text(), u"Global"_s);
    // The first row stands for the report as a whole, with two entries of its own in place of
    // events.
    objects->setCurrentRow(0);
    QCOMPARE(events->count(), 2);
    QCOMPARE(events->item(1)->text(), u"Procedures"_s);
    events->setCurrentRow(0);
    QVERIFY(source->toPlainText().isEmpty()); // no heading for the global entries
    source->setFocus();
    QTest::keyClicks(source, u"var Contador: Integer;"_s);
    // Bold type marks an object that has code.
    QVERIFY(objects->item(0)->font().bold());

    objects->setCurrentItem(objects->findItems(u"LabelTitulo"_s, Qt::MatchExactly).first());
    events->setCurrentItem(events->findItems(u"OnPrint"_s, Qt::MatchExactly).first());
    source->setFocus();
    QTest::keyClicks(source, u"Contador := Contador + 1;"_s);
    QTest::keyClick(source, Qt::Key_Return);
    QTest::keyClicks(source, u"  LabelTitulo.Caption := Contadr;"_s);
    objects->setCurrentRow(0); // elsewhere, so that compiling has to come back
    QTest::keySequence(m_window->findChild<QWidget*>(u"calcPage"_s),
                       QKeySequence(Qt::CTRL | Qt::Key_F9));
    QCOMPARE(
        status->text(),
        u"Erro de compilação em LabelTitulo.OnPrint, linha 4, coluna 26: Identificador desconhecido: Contadr"_s);
    QCOMPARE(objects->currentItem()->text(), u"LabelTitulo"_s);
    QCOMPARE(events->currentItem()->text(), u"OnPrint"_s);
    QCOMPARE(source->textCursor().blockNumber(), 3);
    QCOMPARE(source->textCursor().positionInBlock(), 25);

    // From the cursor at the error to the end of the line, "Contadr;" is selected and typed over,
    // so the correction relies on the cursor having been placed exactly.
    source->moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTest::keyClicks(source, u"Contador;"_s);
    // The button must do the same as the shortcut used above.
    m_window->findChild<QPushButton*>(u"calcCompile"_s)->click();
    QCOMPARE(status->text(), u"Compilado sem erros."_s);
}

// The preview runs the layout's code; code that stops shows its message in
// the bar above the page instead of an empty page with no reason.
void DesignerWindowTest::previewRunsCodeAndShowsItsError() {
    // Without a module in the template, the result shows the code written here and no other.
    loadAndShow(sampleTemplate(false, false));
    m_window->pages()->setCurrentIndex(DesignerWindow::CalcPageIndex);
    auto* calc = m_window->findChild<CalcPage*>();
    QVERIFY(calc->selectHandler(u"LabelTitulo"_s, u"OnPrint"_s));
    auto* source = m_window->findChild<QPlainTextEdit*>(u"calcSource"_s);
    // Replaces the whole routine, heading included, so the heading has to be written out again.
    source->setPlainText(
        u"procedure LabelTituloOnPrint;\nbegin\n  LabelTitulo.Caption := 'Calculado';\nend;"_s);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    PreviewPage* preview = m_window->previewPage();
    preview->refresh();
    QVERIFY(preview->pageCount() > 0);
    QVERIFY(preview->errorText().isEmpty());
    const auto& first = preview->pages().front().commands;
    // Looks for the text among the drawing commands of the first page, which shows that the
    // handler ran before the label was drawn.
    QVERIFY(std::any_of(first.begin(), first.end(),
                        [](const DrawCommand& command) { return command.text == u"Calculado"; }));

    m_window->pages()->setCurrentIndex(DesignerWindow::CalcPageIndex);
    source->setPlainText(
        u"procedure LabelTituloOnPrint;\nvar Zero: Integer;\nbegin\n  LabelTitulo.Caption := 1 div Zero;\nend;"_s);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    preview->refresh();
    // An error in the code discards the run as a whole: no page is kept next to the message.
    QCOMPARE(preview->pageCount(), 0);
    QCOMPARE(preview->errorText(), u"Erro em LabelTitulo.OnPrint, linha 4: Divisão por zero"_s);
    QVERIFY(preview->findChild<QLabel*>(u"previewError"_s)->isVisible());
}

// A run stops as soon as what it reads may change: an edit lays the report
// out again with the change; leaving the page or closing the window leaves
// no page of the stopped run behind. The status bar follows the run.
void DesignerWindowTest::previewRunStopsForEditsAndClosing() {
    loadAndShow(sampleTemplate());
    // Laid out directly by the engine, this is the page count a full run has to reach.
    const std::size_t expected = PageBuilder(*m_report).build().size();
    QVERIFY(expected > 2);
    PreviewPage* preview = m_window->previewPage();
    auto* status = m_window->findChild<QStatusBar*>(u"designerStatus"_s);
    int runs = 0;
    QString statusDuringRun;
    // Captured by reference below, so each part of the test can put its own action here without
    // setting the factory again.
    std::function<void()> atSecondPage;
    // The preview asks for a new event handler at the start of each run, which makes this the
    // place to count runs.
    preview->setEventsFactory([&](const Report&) {
        ++runs;
        // The run number is copied into the callback, because runs goes on counting when a later
        // run starts while this one is being stopped.
        return std::make_unique<PagedRun>(
            [&, run = runs](int page) {
                // Page 2 lies in the middle of the run: one page is finished and more are to come.
                if (page != 2)
                    return;
                // Page 1 is the last one finished at this point, so that is the number the message
                // must show.
                statusDuringRun = status->currentMessage();
                // Queued with a zero timer, the action is carried out when the run next lets
                // events through; calling it directly would act in the middle of laying out a
                // page. Acting in the first run only keeps the edit from restarting the preview
                // without end.
                if (run == 1) // while the person could act, between pages
                    QTimer::singleShot(0, m_window, atSecondPage);
            },
            false);
    });
    const auto showPreview = [&] {
        // Starting at zero again makes the next run number 1, the one that triggers the action.
        // Passing through the design page forces a fresh run.
        runs = 0;
        m_window->pages()->setCurrentIndex(DesignerWindow::DesignPageIndex);
        m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    };
    // Reads the first page, so the caller must know that there is one.
    const auto firstPageHolds = [&](const QString& text) {
        const auto& commands = preview->pages().front().commands;
        return std::any_of(commands.begin(), commands.end(),
                           [&](const DrawCommand& command) { return command.text == text; });
    };

    atSecondPage = [&] {
        m_window->document().setValue({item(u"LabelTitulo"_s)->id()}, "Caption", u"Mudou"_s,
                                      u"Editar"_s);
    };
    showPreview();
    // The edit stops the first run and the second starts later from the event loop, so the test
    // has to wait for it. Exactly two runs mean one restart for one edit.
    QTRY_COMPARE(runs, 2);
    QTRY_VERIFY(!preview->isRunning());
    QCOMPARE(std::size_t(preview->pageCount()), expected);
    QVERIFY(firstPageHolds(u"Mudou"_s));
    // The old caption must be gone, as no page of the first run may be mixed in with those of the
    // second.
    QVERIFY(!firstPageHolds(u"Pedido"_s));
    QCOMPARE(statusDuringRun, u"Paginando: página 1…"_s);
    QCOMPARE(status->currentMessage(), u"%1 páginas"_s.arg(expected));

    // Leaving the page stops the run without starting another, so plain comparisons do here: the
    // run has ended when showPreview() returns.
    atSecondPage = [&] {
        m_window->pages()->setCurrentIndex(DesignerWindow::DesignPageIndex);
    };
    showPreview();
    QCOMPARE(runs, 1);
    QVERIFY(!preview->isRunning());
    QCOMPARE(preview->pageCount(), 0);
    QCOMPARE(status->currentMessage(), QString());

    // Closes the window from inside its own run; the run has to stop without pages here too.
    atSecondPage = [&] {
        m_window->close();
    };
    showPreview();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(runs, 1);
    QVERIFY(!preview->isRunning());
    QCOMPARE(preview->pageCount(), 0);
}

void DesignerWindowTest::showModalKeepsOneWindow() {
    // Written as text this time, so loading is seen to accept that form as well as the binary one.
    writeFile(m_path, sampleTemplate());
    m_report->loadFromFile(m_path);
    // The window is made when it is first asked for, not together with the designer.
    QVERIFY(!m_designer->window());
    QString title;
    QString page;
    // showModal() does not return until the window closes, so what is to happen meanwhile has to
    // be queued beforehand, ending with the close.
    DialogDriver driver({[&](QWidget* window) {
        title = window->windowTitle();
        page =
            m_designer->window()->pages()->tabText(m_designer->window()->pages()->currentIndex());
        // Leaves the window on another page, so that the second opening can show that it goes back
        // to "Desenho".
        m_designer->window()->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
        window->close();
    }});
    m_designer->showModal();
    QVERIFY(driver.finished());
    QCOMPARE(title, u"ReportBuilder"_s);
    QCOMPARE(page, u"Desenho"_s);
    DesignerWindow* first = m_designer->window();
    QVERIFY(first && !first->isVisible());
    // Closing saved the window's placement; it is read from the file directly, so it must have
    // been written out and not just be held in memory.
    QVERIFY(!QSettings(m_dir.filePath(u"RBuilder/RBuilder.ini"_s), QSettings::IniFormat)
                 .value(u"Designer/WindowPlacement"_s)
                 .toByteArray()
                 .isEmpty());

    // Another layout loaded meanwhile: the same window opens over it, on "Desenho".
    writeFile(m_path, sampleTemplate(false, false));
    m_report->loadFromFile(m_path);
    int components = 0;
    DialogDriver second({[&](QWidget* window) {
        page = first->pages()->tabText(first->pages()->currentIndex());
        // The count is taken from the window's document while it is open and compared with the
        // report afterwards, to show that the window follows the layout loaded in between.
        components = int(first->document().report().items().size());
        // Selecting a component of the new layout shows that the kept window can work with it and
        // not only count it.
        first->document().setSelection({item(u"LabelTitulo"_s)->id()});
        window->close();
    }});
    m_designer->showModal();
    QVERIFY(second.finished());
    QCOMPARE(m_designer->window(), first);
    QCOMPARE(page, u"Desenho"_s);
    QCOMPARE(components, int(m_report->items().size()));
}

void DesignerWindowTest::subreportDesignedOnItsOwn() {
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();
    auto* tabs = m_window->findChild<QTabBar*>(u"layoutTabs"_s);
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->tabText(tabs->currentIndex()), u"Principal"_s);
    // A null rectangle means that the component is not part of the layout on show.
    QVERIFY(canvas->itemRect(*item(u"LabelItem"_s)).isNull());

    QTest::mouseDClick(canvas, Qt::LeftButton, {}, centreOf(u"SubItens"_s));
    // The canvas now works inside the child report, whereas the tab carries the name of the
    // subreport component that holds it.
    QCOMPARE(canvas->container(), item(u"ChildItens"_s)->id());
    QCOMPARE(tabs->tabText(tabs->currentIndex()), u"SubItens"_s);
    QCOMPARE(canvas->bandSlots().size(), 1);
    QVERIFY(canvas->itemRect(*item(u"SubItens"_s)).isNull());

    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(u"LabelItem"_s));
    QCOMPARE(m_window->document().selectedItems(), QList<ReportItem*>{item(u"LabelItem"_s)});
    QTest::keyClick(canvas, Qt::Key_Right);
    // One press moves by 1 mm, so the label started at 2000.
    QCOMPARE(item(u"LabelItem"_s)->value("mmLeft").toInt(), 3000);

    // Picking an object of the report (as the report tree does) goes back to it.
    m_window->document().setSelection({item(u"LabelTitulo"_s)->id()});
    // A container of 0 stands for the main layout, whose tab comes first.
    QCOMPARE(canvas->container(), ItemId(0));
    QCOMPARE(tabs->currentIndex(), 0);
}

using WidgetEdit = std::function<void(QWidget*)>;
// Lets a function travel as a column of the test table, so that each row can bring its own way of
// working its editor.
Q_DECLARE_METATYPE(WidgetEdit)

namespace {

// Picks the entry of a list row by the text the user reads.
WidgetEdit chooseText(const QString& text) {
    return [text](QWidget* w) {
        auto* combo = qobject_cast<QComboBox*>(w);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
        // Setting the index from code does not emit activated(), the signal Qt keeps for a choice
        // made by the user, so it is sent by hand.
        Q_EMIT combo->activated(index);
    };
}

// A click flips the box, so its rows expect the opposite of the template's value:
// "PrintHumanReadable" starts on and must end as false.
WidgetEdit clickBox() {
    return [](QWidget* w) {
        qobject_cast<QCheckBox*>(w)->click();
    };
}

} // namespace

// A row names the component, the property, how to work its editor and the value to be stored. What
// the person reads and what the template stores differ: "Direita" is chosen and taRightJustified
// is stored, so the rows also check that translation.
void DesignerWindowTest::propertyRows_data() {
    QTest::addColumn<QString>("component");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<WidgetEdit>("edit");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("font size") << u"LabelTitulo"_s << "Font.Size"_ba << WidgetEdit([](QWidget* w) {
        qobject_cast<QSpinBox*>(w)->setValue(18);
    }) << QVariant(qint64(18));
    // The editor shows millimetres with decimals and the property holds whole micrometres: 42.5
    // becomes 42500.
    QTest::newRow("width in millimetres")
        << u"LabelTitulo"_s << "mmWidth"_ba
        << WidgetEdit([](QWidget* w) { qobject_cast<QDoubleSpinBox*>(w)->setValue(42.5); })
        << QVariant(qint64(42500));
    QTest::newRow("alignment") << u"DBTextCodigo"_s << "TextAlignment"_ba
                               << chooseText(u"Direita"_s) << QVariant(u"taRightJustified"_s);
    QTest::newRow("word wrap") << u"LabelTitulo"_s << "WordWrap"_ba << clickBox() << QVariant(true);
    // The style is a set of flags stored as a list, with one button for each flag inside the row's
    // widget.
    QTest::newRow("bold") << u"LabelTitulo"_s << "Font.Style"_ba << WidgetEdit([](QWidget* w) {
        w->findChild<QToolButton*>(u"flag_fsBold"_s)->click();
    }) << QVariant(QStringList{u"fsBold"_s});
    QTest::newRow("bottom border")
        << u"DBTextCodigo"_s << "Border.BorderPositions"_ba
        << WidgetEdit([](QWidget* w) { w->findChild<QToolButton*>(u"border_bpBottom"_s)->click(); })
        << QVariant(QStringList{u"bpBottom"_s});
    // The open pipeline's fields are offered.
    QTest::newRow("field") << u"DBTextCodigo"_s << "DataField"_ba << chooseText(u"VALOR"_s)
                           << QVariant(u"VALOR"_s);
    QTest::newRow("landscape") << u"Report"_s << "PrinterSetup.Orientation"_ba
                               << chooseText(u"Paisagem"_s) << QVariant(u"poLandscape"_s);
    QTest::newRow("paper by name") << u"Report"_s << "PrinterSetup.PaperName"_ba
                                   << chooseText(u"Ofício"_s) << QVariant(u"Legal"_s);
    QTest::newRow("full justification")
        << u"DBTextCodigo"_s << "TextAlignment"_ba << chooseText(u"Justificado"_s)
        << QVariant(u"taFullJustified"_s);
    QTest::newRow("blank when zero")
        << u"DBTextCodigo"_s << "BlankWhenZero"_ba << clickBox() << QVariant(true);
    QTest::newRow("circle") << u"ShapeMoldura"_s << "Shape"_ba << chooseText(u"Círculo"_s)
                            << QVariant(u"stCircle"_s);
    QTest::newRow("hatched brush")
        << u"ShapeMoldura"_s << "Brush.Style"_ba << chooseText(u"Hachura cruzada diagonal"_s)
        << QVariant(u"bsDiagCross"_s);
    QTest::newRow("dashed pen") << u"ShapeMoldura"_s << "Pen.Style"_ba << chooseText(u"Tracejada"_s)
                                << QVariant(u"psDash"_s);
    QTest::newRow("double line") << u"LineBase"_s << "Style"_ba << chooseText(u"Duplo"_s)
                                 << QVariant(u"lsDouble"_s);
    QTest::newRow("line at the bottom")
        << u"LineBase"_s << "Position"_ba << chooseText(u"Base"_s) << QVariant(u"lpBottom"_s);
    QTest::newRow("bar code type") << u"BarCodePedido"_s << "BarCodeType"_ba
                                   << chooseText(u"EAN-13"_s) << QVariant(u"bcEAN_13"_s);
    // setText() does not emit editingFinished(), which otherwise comes with Return or with leaving
    // the field, so it is sent here.
    QTest::newRow("bar code data") << u"BarCodePedido"_s << "Data"_ba << WidgetEdit([](QWidget* w) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        edit->setText(u"7891234567895"_s);
        Q_EMIT edit->editingFinished();
    }) << QVariant(u"7891234567895"_s);
    QTest::newRow("bar code downwards")
        << u"BarCodePedido"_s << "Orientation"_ba << chooseText(u"De cima para baixo"_s)
        << QVariant(u"orTopToBottom"_s);
    QTest::newRow("no human readable text")
        << u"BarCodePedido"_s << "PrintHumanReadable"_ba << clickBox() << QVariant(false);
    QTest::newRow("checked") << u"CheckPago"_s << "Checked"_ba << clickBox() << QVariant(true);
    QTest::newRow("image centred") << u"ImageLogo"_s << "Center"_ba << clickBox() << QVariant(true);
    QTest::newRow("image stretched")
        << u"ImageLogo"_s << "Stretch"_ba << clickBox() << QVariant(true);
    QTest::newRow("columns") << u"Report"_s << "Columns"_ba << WidgetEdit([](QWidget* w) {
        qobject_cast<QSpinBox*>(w)->setValue(3);
    }) << QVariant(qint64(3));
    // The row first has to show the pipeline by its display name; its first entry stands for none
    // and stores an empty name.
    QTest::newRow("no pipeline") << u"DBTextCodigo"_s << "DataPipeline"_ba
                                 << WidgetEdit([](QWidget* w) {
                                        auto* combo = qobject_cast<QComboBox*>(w);
                                        QCOMPARE(combo->currentText(), u"Dados"_s);
                                        combo->setCurrentIndex(0);
                                        Q_EMIT combo->activated(0);
                                    })
                                 << QVariant(QString());
}

// Each row of the property editor changes the selected component through
// one command, which undo takes back.
void DesignerWindowTest::propertyRows() {
    QFETCH(QString, component);
    QFETCH(QByteArray, property);
    QFETCH(WidgetEdit, edit);
    QFETCH(QVariant, expected);
    loadAndShow(sampleTemplate());
    // The pointer is used up to the last line, so an edit and its undo must change this same
    // component and not put another in its place.
    ReportItem* target = item(component);
    const QVariant before = target->value(property);
    m_window->document().setSelection({target->id()});
    QWidget* editor = m_window->propertyEditor()->editorFor(property);
    QVERIFY(editor && editor->isVisibleTo(m_window));
    edit(editor);
    QCOMPARE(target->value(property), expected);
    // The paper height arrives without being set by the row: Legal is 14 inches long, and 14 ×
    // 25400 gives 355600. It still counts as part of the one step checked next.
    if (property == "PrinterSetup.PaperName") // the sides come with the name
        QCOMPARE(target->value("PrinterSetup.mmPaperHeight").toInt(), 355600);
    QCOMPARE(m_window->document().undoStack().count(), 1);
    action("actionUndo")->trigger();
    QCOMPARE(target->value(property), before);
}

void DesignerWindowTest::paletteClipboardAndBands() {
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();

    // A palette button, then a click on a band, places a component there.
    action("paletteShape")->trigger();
    const BandSlot footer = *canvas->slotOf(item(u"FooterBand1"_s));
    const QPoint at = footer.area.topLeft().toPoint() + pixelsFor(120000);
    // Only the 120 mm across is used from the point above; the height is taken afresh as 2 pixels
    // below the footer's top, because 120 mm down would miss the band.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(at.x(), int(footer.area.top()) + 2));
    ReportItem* shape = item(u"Shape1"_s);
    QVERIFY(shape);
    QCOMPARE(shape->parent(), item(u"FooterBand1"_s));
    // The click need not fall on the grid, but the new component must.
    QCOMPARE(shape->value("mmLeft").toInt() % canvas->gridStep(), 0);
    // The palette button is good for one component and then releases itself, so the next click
    // selects again.
    QVERIFY(!action("paletteShape")->isChecked());
    QCOMPARE(m_window->document().selectedItems(), QList<ReportItem*>{shape});

    // Without the mouse: the insert menu, and Enter on a field of the data tree.
    m_window->document().setSelection({item(u"DetailBand1"_s)->id()});
    action("insertMemo")->trigger();
    QCOMPARE(item(u"Memo1"_s)->parent(), item(u"DetailBand1"_s));
    DataTree* tree = m_window->dataTree();
    // Any field would do; its name is read from the tree again below and so need not be known
    // here.
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(item(u"DBText1"_s)->parent(), item(u"DetailBand1"_s));
    QCOMPARE(item(u"DBText1"_s)->value("DataField").toString(),
             tree->topLevelItem(0)->child(2)->text(0));

    // Cut, paste and delete.
    m_window->document().setSelection({item(u"LabelTitulo"_s)->id()});
    action("actionCut")->trigger();
    QVERIFY(!item(u"LabelTitulo"_s));
    m_window->document().setSelection({item(u"DetailBand1"_s)->id()});
    action("actionPaste")->trigger();
    // A pasted component gets the first free name of its kind rather than its old one, but keeps
    // its caption.
    ReportItem* pasted = item(u"Label2"_s); // Label1 came with the field
    QVERIFY(pasted);
    QCOMPARE(pasted->parent(), item(u"DetailBand1"_s));
    QCOMPARE(pasted->value("Caption").toString(), u"Pedido"_s);
    // Works on the pasted label without selecting it first, as pasting leaves it selected.
    action("actionDelete")->trigger();
    QVERIFY(!item(u"Label2"_s));

    // Bands come and go from the report menu.
    QVERIFY(!action("actionTitleBand")->isChecked());
    action("actionTitleBand")->trigger();
    // The template has three bands, and the title takes its place after the page header as the
    // fourth. Taking the footer away leaves three, and a group adds a header and a footer around
    // the detail band. That makes five: header, title, group header, detail, group footer, which
    // explains the indexes 1, 2 and 4.
    QCOMPARE(canvas->bandSlots().size(), 4);
    QCOMPARE(canvas->bandSlots().at(1).band->bandType(), BandType::Title);
    action("actionFooterBand")->trigger();
    QVERIFY(!item(u"FooterBand1"_s));
    action("actionAddGroup")->trigger();
    QCOMPARE(canvas->bandSlots().size(), 5);
    QCOMPARE(canvas->bandSlots().at(2).band->bandType(), BandType::GroupHeader);
    QCOMPARE(canvas->bandSlots().at(4).band->bandType(), BandType::GroupFooter);

    // Every step undoes back to the file as it was.
    while (m_window->document().undoStack().canUndo())
        action("actionUndo")->trigger();
    QCOMPARE(m_report->saveToBytes(TemplateForm::Binary), readFile(m_path));
    QVERIFY(!m_report->isModified());
}

void DesignerWindowTest::pictureLoadedFromFile() {
    loadAndShow(sampleTemplate());
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    const QString path = m_dir.filePath(u"logo.png"_s);
    QVERIFY(logo.save(path));
    // The header prints on the first page, where the end of the test looks for the picture.
    m_window->document().setSelection({item(u"HeaderBand1"_s)->id()});
    action("insertImage")->trigger();
    ReportItem* image = item(u"Image1"_s);
    QVERIFY(image);

    // Queued before the click, since the button opens its file dialog and waits for it.
    DialogDriver driver({chooseFile(path)});
    auto* button =
        qobject_cast<QPushButton*>(m_window->propertyEditor()->editorFor("Picture.Data"));
    QVERIFY(button && button->isVisibleTo(m_window));
    button->click();
    QVERIFY(driver.finished());
    const QByteArray stored = image->value("Picture.Data").toByteArray();
    // The stored data begins with the name of a picture class; pictureFile() takes that off again,
    // and what remains has to be the chosen file unchanged, not an image encoded anew.
    QVERIFY(stored.startsWith("\x09TPngImage"));
    QCOMPARE(pictureFile(stored), readFile(path));
    const std::vector<Page> pages = PageBuilder(*m_report).build();
    QVERIFY(std::any_of(pages.front().commands.begin(), pages.front().commands.end(),
                        [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::Image; }));
}

void DesignerWindowTest::autoSizeFollowsCaption() {
    loadAndShow(sampleTemplate());
    ReportItem* label = item(u"LabelTitulo"_s);
    m_window->document().setSelection({label->id()});
    // Turning the option on fits the width at once, without waiting for the next change of the
    // caption.
    qobject_cast<QCheckBox*>(m_window->propertyEditor()->editorFor("AutoSize"))->click();
    const int fitted = label->value("mmWidth").toInt();
    // The limits are wide because the text's width depends on the fonts of the machine.
    QVERIFY(fitted > 5000 && fitted < 60000); // "Pedido" in 14 points
    auto* caption = qobject_cast<QLineEdit*>(m_window->propertyEditor()->editorFor("Caption"));
    // Moves to the end without selecting, so that the typing adds to "Pedido" instead of replacing
    // it.
    caption->end(false);
    QTest::keyClicks(caption, u" de venda"_s);
    // The caption grows from 6 to 15 characters, so more than double the width holds for any
    // ordinary font.
    QVERIFY(label->value("mmWidth").toInt() > fitted * 2);
    // The width that followed the typing belongs to the same step, so one undo takes back both.
    // The second undo does the same for the option and the width it had fitted.
    action("actionUndo")->trigger();
    QCOMPARE(label->value("mmWidth").toInt(), fitted);
    action("actionUndo")->trigger();
    QCOMPARE(label->value("mmWidth").toInt(), 60000);
    QVERIFY(!label->value("AutoSize").toBool());
}

namespace {

// The texts the engine prints for the report, page after page.
QStringList printedTexts(const Report& report) {
    QStringList texts;
    // Lays the report out anew at each call, so the result follows the report as it is at that
    // moment.
    for (const Page& page : PageBuilder(report).build()) {
        for (const DrawCommand& command : page.commands) {
            if (command.kind == DrawCommand::Kind::Text)
                texts << command.text;
        }
    }
    return texts;
}

// Picks an entry by the value behind it, for lists whose text is made up for the reader. As in
// chooseText(), activated() has to be sent by hand.
void chooseByData(QComboBox* combo, const QString& value) {
    const int index = combo->findData(value);
    QVERIFY2(index >= 0, qPrintable(value));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

} // namespace

// A total placed in a group footer runs on over the whole report until the
// panel sets its reset group; then each client's total starts over, and
// undo and redo take the choice back and forth.
void DesignerWindowTest::resetGroupChosenInPanelPrintsPerGroup() {
    // The rows are changed before the template is loaded, so that the first layout already has
    // three clients.
    m_rows = groupedRows();
    m_pipeline->setSource(m_rows.get());
    loadAndShow(groupedTemplate());
    // The two lists belong together: 303 + 603 makes 906, and 906 + 903 makes 1809. The running
    // totals are the sums of the totals per group.
    const QStringList running{u"303,00"_s, u"906,00"_s, u"1.809,00"_s};
    const QStringList perGroup{u"303,00"_s, u"603,00"_s, u"903,00"_s};
    // Takes the totals from the printed text and not from the component, so the panel's choice is
    // shown to reach the page. Texts with a blank are skipped, and the last three that remain are
    // the group totals.
    auto totals = [&] {
        QStringList found;
        for (const QString& text : printedTexts(*m_report)) {
            if (text.contains(u',') && !text.contains(u' '))
                found << text;
        }
        // The detail rows print plain values; the totals have two decimals and a group each.
        return found.mid(found.size() - 3);
    };
    QCOMPARE(totals(), running);

    ReportItem* calc = item(u"CalcTotal"_s);
    m_window->document().setSelection({calc->id()});
    auto* combo = qobject_cast<QComboBox*>(m_window->propertyEditor()->editorFor("ResetGroup"));
    QVERIFY(combo && combo->isVisibleTo(m_window));
    QCOMPARE(combo->count(), 2); // the whole report, then the one group
    // The entry shows the group with the field it breaks on, while its data holds the bare object
    // name that is stored.
    QCOMPARE(combo->itemText(1), u"GroupCliente (CLIENTE)"_s);
    chooseByData(combo, u"GroupCliente"_s);
    QCOMPARE(calc->value("ResetGroup").toString(), u"GroupCliente"_s);
    QCOMPARE(totals(), perGroup);
    QCOMPARE(m_window->document().undoStack().count(), 1);

    action("actionUndo")->trigger();
    // Undo removes the stored property and does not merely empty it, so the template would be
    // written as it was before. The list goes back to its first entry, the whole report.
    QVERIFY(!calc->isStored("ResetGroup"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(totals(), running);
    action("actionRedo")->trigger();
    QCOMPARE(combo->currentData().toString(), u"GroupCliente"_s);
    QCOMPARE(totals(), perGroup);

    // Saved and read back, the layout keeps printing per group.
    QVERIFY(m_window->save());
    Report reloaded;
    reloaded.loadFromFile(m_path);
    reloaded.bindPipelines({m_pipeline.get()});
    QCOMPARE(findItem(reloaded, u"CalcTotal"_s)->value("ResetGroup").toString(), u"GroupCliente"_s);
}

// Sections show only when the selection has a property of theirs; a row
// for several selected objects changes all of them in one step.
void DesignerWindowTest::sectionsShowWhatTheSelectionHas() {
    m_rows = groupedRows();
    m_pipeline->setSource(m_rows.get());
    loadAndShow(groupedTemplate());
    PropertyEditor* editor = m_window->propertyEditor();
    m_window->document().setSelection({item(u"GroupCliente"_s)->id()});
    // A group has settings of its own but no font, so one section shows and the other stays
    // hidden.
    QVERIFY(editor->sectionOf("KeepTogether")->isVisibleTo(m_window));
    QVERIFY(!editor->sectionOf("Font.Size")->isVisibleTo(m_window));
    auto* breakField = qobject_cast<QComboBox*>(editor->editorFor("BreakName"));
    QVERIFY(breakField->isVisibleTo(m_window));
    QCOMPARE(breakField->currentText(), u"CLIENTE"_s);
    QVERIFY(breakField->findText(u"VALOR"_s) >= 0); // the report pipeline's fields
    // Changing the break field must go through the same row that showed the present one.
    chooseByData(breakField, u"CODIGO"_s);
    QCOMPARE(item(u"GroupCliente"_s)->value("BreakName").toString(), u"CODIGO"_s);

    // Both have a font but only the total has a reset group, so a row shows only when every
    // selected object has its property.
    const QList<ItemId> both{item(u"DBTextValor"_s)->id(), item(u"CalcTotal"_s)->id()};
    m_window->document().setSelection(both);
    QVERIFY(editor->sectionOf("Font.Size")->isVisibleTo(m_window));
    QVERIFY(!editor->editorFor("ResetGroup")->isVisibleTo(m_window)); // the text has none
    const int steps = m_window->document().undoStack().count();
    qobject_cast<QSpinBox*>(editor->editorFor("Font.Size"))->setValue(15);
    for (ReportItem* each : m_window->document().selectedItems())
        QCOMPARE(each->value("Font.Size").toInt(), 15);
    // Two objects changed in one step, so a single undo has to restore both.
    QCOMPARE(m_window->document().undoStack().count(), steps + 1);
    action("actionUndo")->trigger();
    for (ReportItem* each : m_window->document().selectedItems())
        QCOMPARE(each->value("Font.Size").toInt(), 10);
}

// A copy pasted into its original's band lands a step down and right, the
// next one a step further; "Colar aqui" puts it where the menu opened.
void DesignerWindowTest::pasteBesideOrAtTheMouse() {
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();
    m_window->document().setSelection({item(u"DBTextCodigo"_s)->id()});
    action("actionCopy")->trigger();
    action("actionPaste")->trigger();
    action("actionPaste")->trigger();
    // Where the template puts DBTextCodigo, as left, top, width and height in micrometres.
    const QRect original(5000, 1000, 30000, 5000);
    // Gives a null rectangle for a missing component, so that a failed paste shows up as a
    // difference and not as a crash.
    auto geometry = [&](const QString& name) {
        const ReportItem* found = item(name);
        return found ? QRect(found->value("mmLeft").toInt(), found->value("mmTop").toInt(),
                             found->value("mmWidth").toInt(), found->value("mmHeight").toInt())
                     : QRect();
    };
    QCOMPARE(geometry(u"DBText1"_s), original.translated(pasteStep, pasteStep));
    // Copied once and pasted twice, the offset grows with each paste; otherwise the second copy
    // would cover the first.
    QCOMPARE(geometry(u"DBText2"_s), original.translated(2 * pasteStep, 2 * pasteStep));
    QCOMPARE(item(u"DBText2"_s)->value("DataField").toString(), u"CODIGO"_s);

    // A region pasted at the mouse carries the label inside it along.
    m_window->document().setSelection({item(u"Region1"_s)->id()});
    action("actionCopy")->trigger();
    const BandSlot footer = *canvas->slotOf(item(u"FooterBand1"_s));
    const QPoint at = footer.area.topLeft().toPoint() + QPoint(pixelsFor(60000).x(), 3);
    // The right click comes first because it sets the place that the paste command then uses.
    QTest::mousePress(canvas, Qt::RightButton, {}, at);
    QTest::mouseRelease(canvas, Qt::RightButton, {}, at);
    action("actionPasteHere")->trigger();
    // The canvas itself turns the pixel into a position in the band, so the test expects the same
    // rounding as the paste.
    const QPoint expected = canvas->bandPosition(footer, at);
    ReportItem* region = item(u"Region2"_s);
    QVERIFY(region);
    QCOMPARE(region->parent(), item(u"FooterBand1"_s));
    QCOMPARE(geometry(u"Region2"_s).topLeft(), expected);
    // The label lies 1 mm inside its region and its position is counted from the band, so it must
    // have moved along with the region.
    QCOMPARE(region->children().front()->value("mmLeft").toInt(), expected.x() + 1000);
    // Region and label came in one step and leave in one.
    action("actionUndo")->trigger();
    QVERIFY(!item(u"Region2"_s));
}

// Ctrl+wheel and Ctrl+plus/minus step through 25 % to 400 %, and the zoom
// list shows where the canvas is.
void DesignerWindowTest::zoomByWheelAndKeys() {
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();
    auto* box = m_window->findChild<QComboBox*>(u"designZoom"_s);
    const int width = canvas->width();
    // Sends one wheel event straight to the canvas. A delta of 120 is one notch of an ordinary
    // mouse wheel.
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 50), canvas->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    };
    wheel(120, Qt::ControlModifier);
    QCOMPARE(canvas->zoom(), 1.25);
    QCOMPARE(box->currentText(), u"125%"_s);
    QVERIFY(canvas->width() > width);
    wheel(120, Qt::NoModifier); // scrolls, does not zoom
    QCOMPARE(canvas->zoom(), 1.25);
    // More notches than there are levels above 125 %, so the zoom has to stop at its upper limit.
    for (int i = 0; i < 10; ++i)
        wheel(120, Qt::ControlModifier);
    QCOMPARE(canvas->zoom(), 4.0);
    canvas->setFocus();
    // The same downwards: further presses at 25 % change nothing.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(canvas, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(canvas->zoom(), 0.25);
    QCOMPARE(box->currentText(), u"25%"_s);
    // On many keyboards plus is the shifted equals key, so Ctrl with the bare key has to zoom in
    // as well.
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(canvas->zoom(), 0.5);
    canvas->setZoom(0.6); // between levels: the next step goes to the next level up
    canvas->stepZoom(1);
    // From 0.6 the next level is 0.75; the step looks for the nearest level above and does not add
    // a fixed amount.
    QCOMPARE(canvas->zoom(), 0.75);
}

// The name row renames under the report's rules and says what else changed
// or why the name was refused.
void DesignerWindowTest::renameInPanelTellsWhatChanged() {
    loadAndShow(groupedTemplate());
    // Gives the total a reference to the group, so that the rename has something else to update.
    m_window->document().setValue({item(u"CalcTotal"_s)->id()}, "ResetGroup", u"GroupCliente"_s,
                                  u"Grupo"_s);
    m_window->document().setSelection({item(u"GroupCliente"_s)->id()});
    PropertyEditor* editor = m_window->propertyEditor();
    auto* name = qobject_cast<QLineEdit*>(editor->editorFor("Name"));
    QVERIFY(name && name->isVisibleTo(m_window));
    QCOMPARE(name->text(), u"GroupCliente"_s);
    // Return hands the name over; until then the typing is not taken as the new name.
    auto typeName = [&](const QString& text) {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    };
    // Another component of the report has this name already. The field must go back to the old
    // name, so that it does not show one the group does not have.
    typeName(u"DBTextValor"_s);
    QVERIFY(editor->renameNote().contains(u"Já existe"_s));
    QCOMPARE(name->text(), u"GroupCliente"_s);
    QVERIFY(item(u"GroupCliente"_s));

    typeName(u"GrupoCliente"_s);
    QVERIFY(item(u"GrupoCliente"_s));
    // The reference follows the new name; otherwise the total would be left pointing at a group
    // that no longer exists.
    QCOMPARE(item(u"CalcTotal"_s)->value("ResetGroup").toString(), u"GrupoCliente"_s);
    QCOMPARE(editor->renameNote(), u"Também atualizado: CalcTotal.ResetGroup"_s);
    action("actionUndo")->trigger();
    QVERIFY(item(u"GroupCliente"_s));
    QCOMPARE(name->text(), u"GroupCliente"_s);
}

// The design page draws components through the engine: a wrapped label
// breaks its lines where the printed page breaks them, a circle is a
// circle, and an object the engine cannot draw is a hatched box.
void DesignerWindowTest::canvasDrawsWhatPrints() {
    // A template of its own with the three cases side by side in one title band: a justified label
    // that has to wrap, a circle in a box that is not square, and an object of a class the engine
    // cannot draw.
    loadAndShow(R"(object Report: TppReport
  object TitleBand1: TppTitleBand
    mmHeight = 30000
    object LabelLonga: TppLabel
      Caption = 'Observação longa que não cabe numa linha só da caixa estreita'
      TextAlignment = taFullJustified
      WordWrap = True
      mmHeight = 20000
      mmLeft = 10000
      mmTop = 2000
      mmWidth = 40000
    end
    object Circulo: TppShape
      Brush.Color = clRed
      Shape = stCircle
      mmHeight = 20000
      mmLeft = 100000
      mmTop = 2000
      mmWidth = 40000
    end
    object Marca1: TppMarcaDagua
      mmHeight = 10000
      mmLeft = 150000
      mmTop = 2000
      mmWidth = 20000
    end
  end
end
)");
    // The label's lines as the canvas draws them, placed where the page puts
    // the label, are the page's own commands.
    const ReportItem* label = item(u"LabelLonga"_s);
    // On paper the title band starts at the margins, so the label stands at the margins plus its
    // own left and top.
    const QPoint place(m_report->printerSetup().marginLeft + 10000,
                       m_report->printerSetup().marginTop + 2000);
    QStringList designed;
    // These commands are relative to the label's own corner, so they are copied and moved before
    // they are compared.
    for (DrawCommand command : designCommands(*label, QSize(40000, 20000))) {
        command.rect.translate(place);
        // An empty clip means that nothing is cut off and has to stay empty to match the page's
        // command.
        if (!command.clip.isEmpty())
            command.clip.translate(place);
        designed << dumpCommand(command);
    }
    QVERIFY(designed.size() > 1); // wrapped
    QStringList printed;
    const std::vector<Page> pages = PageBuilder(*m_report).build();
    for (const DrawCommand& command : pages.front().commands) {
        // The label is the only component here that prints text; the circle and the unknown object
        // give commands of other kinds.
        if (command.kind == DrawCommand::Kind::Text)
            printed << dumpCommand(command);
    }
    QCOMPARE(designed, printed);

    const std::vector<DrawCommand> circle =
        designCommands(*item(u"Circulo"_s), QSize(40000, 20000));
    QCOMPARE(circle.size(), std::size_t(1));
    QCOMPARE(circle.front().shape, ShapeKind::Ellipse);
    // In a box of 40000 by 20000 the circle is 20000 across, with half of the remaining 20000 on
    // each side, so it starts at 10000.
    QCOMPARE(circle.front().rect, QRect(10000, 0, 20000, 20000)); // the shorter side, centred

    // On screen: the circle's centre is red and the corners of its box are
    // not; the unknown object is hatched and named.
    DesignCanvas* canvas = m_window->canvas();
    const QImage shot = canvas->grab().toImage();
    const QRectF circleBox = canvas->itemRect(*item(u"Circulo"_s));
    QCOMPARE(QColor(shot.pixel(circleBox.center().toPoint())), QColor(Qt::red));
    // Three pixels in from the corner avoids the edge of the box and is still well outside the
    // circle, which starts a quarter of the width in.
    QVERIFY(QColor(shot.pixel(circleBox.topLeft().toPoint() + QPoint(3, 3))) != QColor(Qt::red));
    const std::vector<DrawCommand> unknown =
        designCommands(*item(u"Marca1"_s), QSize(20000, 10000));
    QCOMPARE(unknown.size(), std::size_t(1));
    QCOMPARE(unknown.front().kind, DrawCommand::Kind::Unsupported);
    QCOMPARE(unknown.front().text, u"TppMarcaDagua"_s);
    // Rounded to whole pixels, since single pixels of the picture are read next.
    const QRect markBox = canvas->itemRect(*item(u"Marca1"_s)).toRect();
    int marked = 0;
    // Counts the marked pixels along one line through the middle of the box, leaving out 2 pixels
    // at each end so that the border does not count as hatching.
    for (int x = markBox.left() + 2; x < markBox.right() - 2; ++x)
        marked += QColor(shot.pixel(x, markBox.center().y())) != QColor(Qt::white);
    // Hatching leaves gaps, so a tenth of the width is enough; the count is printed on failure.
    QVERIFY2(marked > markBox.width() / 10, qPrintable(QString::number(marked)));
}

namespace {

// Calculation code whose band handler fails, as a faulty layout's does.
class FailingEvents : public PrintEvents {
public:
    // Stops the run at the first band it reaches. The message is fixed and names the detail band
    // whichever band that was, so the test can compare it word for word.
    void beforePrint(const ReportItem& item) override {
        if (item.kind() == ItemKind::Band)
            throw Error(u"DetailBand1.BeforePrint, linha 2: divisão por zero"_s);
    }
};

} // namespace

// Above the pages the preview lists what the run could not print; a run
// stopped by an error shows that error instead of pages.
void DesignerWindowTest::previewBarsShowRunMessagesAndErrors() {
    QByteArray layout = sampleTemplate();
    // Puts an object the engine cannot print into the detail band. The replacement works on the
    // exact text of the sample and does nothing when that differs, in which case the message
    // looked for below would be missing.
    layout.replace("  object DetailBand1: TppDetailBand\n    mmHeight = 8000\n",
                   "  object DetailBand1: TppDetailBand\n    mmHeight = 8000\n"
                   "    object Marca2: TppMarcaDagua\n      mmLeft = 60000\n"
                   "      mmWidth = 20000\n      mmHeight = 5000\n    end\n");
    loadAndShow(layout);
    PreviewPage* preview = m_window->previewPage();
    auto* messages = preview->findChild<QLabel*>(u"previewMessages"_s);
    auto* error = preview->findChild<QLabel*>(u"previewError"_s);
    m_window->pages()->setCurrentIndex(DesignerWindow::PreviewPageIndex);
    QVERIFY(preview->pageCount() > 0);
    QVERIFY(messages->isVisibleTo(m_window));
    // Looks for a part of the text only, as the bar may list other messages too.
    QVERIFY2(messages->text().contains(u"componentes não impressos: TppMarcaDagua"_s),
             qPrintable(messages->text()));
    QVERIFY(!error->isVisibleTo(m_window));

    // Takes effect at the next run, hence the refresh that follows; each run gets a handler of its
    // own.
    preview->setEventsFactory([](const Report&) { return std::make_unique<FailingEvents>(); });
    preview->refresh();
    QCOMPARE(preview->pageCount(), 0);
    QVERIFY(error->isVisibleTo(m_window));
    QCOMPARE(error->text(), u"DetailBand1.BeforePrint, linha 2: divisão por zero"_s);
    QCOMPARE(preview->errorText(), error->text());
    // The area with the pages gives way to the error, so no old page is seen beside it.
    QVERIFY(!preview->findChild<QScrollArea*>()->isVisibleTo(m_window));

    // An empty function takes the failing handler away again, and the next run must bring the
    // pages back and clear the error.
    preview->setEventsFactory({});
    preview->refresh();
    QVERIFY(preview->pageCount() > 0);
    QVERIFY(!error->isVisibleTo(m_window));
    QVERIFY(preview->findChild<QScrollArea*>()->isVisibleTo(m_window));
}

// Toolbars are icons that fit the window, with tooltips naming shortcuts;
// the palette offers the components the engine prints now.
void DesignerWindowTest::toolbarsShowIconsAndShortcuts() {
    loadAndShow(sampleTemplate());
    QCOMPARE(action("actionSave")->toolTip(), u"Salvar (Ctrl+S)"_s);
    // The tooltip appends the shortcut to the name, and this one ends in the plus key itself,
    // hence the doubled sign.
    QCOMPARE(action("actionZoomIn")->toolTip(), u"Aproximar (Ctrl++)"_s);
    // Samples from the standard bar, the palette and the arranging commands; a missing picture
    // would leave a blank button.
    for (const char* name : {"actionSave", "actionUndo", "paletteLabel", "paletteBarCode",
                             "alignLeft", "distributeHorizontally"})
        QVERIFY2(!action(name)->icon().isNull(), name);
    for (const char* bar : {"standardBar", "componentPalette", "arrangeBar"}) {
        const auto* toolbar = m_window->findChild<QToolBar*>(QString::fromLatin1(bar));
        // A bar wider than the window would hide its last buttons behind an extension arrow.
        QVERIFY2(toolbar->sizeHint().width() <= m_window->width(), bar);
    }

    // A bar code from the palette prints a bar code.
    action("paletteBarCode")->trigger();
    const BandSlot header = *m_window->canvas()->slotOf(item(u"HeaderBand1"_s));
    // 100 mm into the page header and 4 pixels below its top, so the click falls on that band.
    QTest::mouseClick(m_window->canvas(), Qt::LeftButton, {},
                      header.area.topLeft().toPoint() + QPoint(pixelsFor(100000).x(), 4));
    QVERIFY(item(u"BarCode1"_s));
    const std::vector<Page> pages = PageBuilder(*m_report).build();
    QVERIFY(std::any_of(pages.front().commands.begin(), pages.front().commands.end(),
                        [](const DrawCommand& c) {
                            // The test sets no data, so this is what a new bar code prints on its
                            // own.
                            return c.kind == DrawCommand::Kind::BarCode && c.text == u"12345670";
                        }));
}

// Dragged near a neighbour's edge, a component lines up with it exactly
// (the grid off, so only the guide can explain it) and a guide shows.
void DesignerWindowTest::guidesLineUpWhileDragging() {
    loadAndShow(sampleTemplate());
    DesignCanvas* canvas = m_window->canvas();
    canvas->setSnapToGrid(false);
    const QPoint start = centreOf(u"DBTextCodigo"_s);
    // Region1's left edge is 95 mm to the right of the text's; stop 2 pixels short.
    const QPoint end = start + QPoint(pixelsFor(95000).x() - 2, 0);
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    // A first short move gets the drag under way before the jump to the end.
    QTest::mouseMove(canvas, start + QPoint(10, 0));
    QTest::mouseMove(canvas, end);
    const BandSlot detail = *canvas->slotOf(item(u"DetailBand1"_s));
    // Where 100000 micrometres, the region's left edge, lies in canvas pixels. The band's content
    // may begin to the right of the canvas edge, hence contentLeft().
    const double guideX = canvas->contentLeft(detail) + 100000 * canvas->pixelsPerMicrometre();
    // Taken while the button is still down, since the guide belongs to the drag.
    const QImage shot = canvas->grab().toImage();
    bool guideShown = false;
    for (int y = int(detail.area.top()); y < int(detail.area.bottom()); ++y) {
        // Three columns allow for the rounding of the line to whole pixels. One pixel of the
        // guide's colour within the band is enough.
        for (int x = int(guideX) - 1; x <= int(guideX) + 1; ++x)
            guideShown = guideShown || QColor(shot.pixel(x, y)) == QColor(220, 0, 140);
    }
    QVERIFY(guideShown);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
    // The mouse alone would fall short: at 96 pixels an inch, 357 pixels are about 94456
    // micrometres, which would leave the text near 99456. The exact 100000 can only come from the
    // guide.
    QCOMPARE(item(u"DBTextCodigo"_s)->value("mmLeft").toInt(), 100000);
    QCOMPARE(item(u"DBTextCodigo"_s)->value("mmTop").toInt(), 1000);

    // Far from every neighbour, it goes where the mouse left it.
    action("actionUndo")->trigger();
    const QPoint free = start + QPoint(pixelsFor(40000).x(), 0);
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + QPoint(10, 0));
    QTest::mouseMove(canvas, free);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, free);
    // With the grid off and no neighbour near, the pixels moved count as they are: 151 pixels at
    // 96 an inch are 39952 micrometres, which gives 44952 and not 45000.
    QCOMPARE(item(u"DBTextCodigo"_s)->value("mmLeft").toInt(),
             5000 + canvas->toMicrometres(free.x() - start.x()));
}

// Makes the main() that creates a QApplication and runs the test slots. The generated file is
// included after it because a class with Q_OBJECT declared in a .cpp file needs its moc output
// there.
QTEST_MAIN(DesignerWindowTest)
#include "tst_designerwindow.moc"
