// The preview page driven on the offscreen platform: zoom, going to a page,
// text search with highlights, thumbnails, printing a range with copies and
// exports under a progress dialog, and runs that show pages as they come.
#include "designfixtures.h"
#include "dialogdriver.h"
#include "pagedrun.h"
#include "reportengine/designer/preview/pagechoice.h"
#include "reportengine/designer/preview/previewpage.h"
#include "reportengine/error.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace reportengine;
using namespace reportengine::designer;

// Lets test tables hold the type in a column, whose values travel as QVariant. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PrintChoice)

namespace {

// Page sizes and item positions are in thousandths of a millimetre: 210000 is 210 mm.
constexpr QSize a4(210000, 297000);

DrawCommand textLine(const QString& text, int top) {
    DrawCommand command;
    command.text = text;
    // Wide boxes with short text: the right half of each box stays blank paper.
    command.rect = QRect(10000, top, 150000, 6000);
    return command;
}

// Pages saying "Página N" with a customer line each, and on page 3 a bar
// code whose data holds the searched word but is not printed text.
std::vector<Page> samplePages(int count) {
    // The order of commands matters, because a TextMatch names a page and a command by index.
    // "Página N" is command 0, the customer line on odd pages is command 1, and the bar code on
    // page 3 is command 2.
    std::vector<Page> pages;
    for (int number = 1; number <= count; ++number) {
        Page page;
        page.number = number;
        page.size = a4;
        page.commands.push_back(textLine(u"Página %1"_s.arg(number), 10000));
        if (number % 2 == 1)
            page.commands.push_back(textLine(u"Cliente Ímpar %1"_s.arg(number), 30000));
        if (number == 3) {
            DrawCommand code = textLine(u"CLIENTE"_s, 60000);
            code.kind = DrawCommand::Kind::BarCode;
            page.commands.push_back(code);
        }
        pages.push_back(page);
    }
    return pages;
}

// Reads a PDF back through the external pdftotext program, which must be on the path, and returns
// one string a page with runs of white space reduced to single spaces.
QStringList pdfPageTexts(const QString& path) {
    QProcess process;
    process.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    // QVERIFY returns without a value and so cannot be used in a function that returns one. A
    // missing program, a timeout after 30 seconds or a failing exit code ends the whole test
    // program instead.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qFatal("pdftotext failed");
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    pages.removeLast(); // after the last page's form feed
    // The -layout option pads lines with spaces and breaks. Once simplified, page 3 reads "Página
    // 3 Cliente Ímpar 3" on one line.
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

// A client listing of five pages with "Página X de Y" in the page footer.
const char* const listingTemplate = R"(object Report: TppReport
  DataPipeline = PipeMaster
  object HeaderBand1: TppHeaderBand
    mmHeight = 10000
    object LabelTitulo: TppLabel
      Caption = 'Clientes'
      mmHeight = 6000
      mmLeft = 5000
      mmWidth = 60000
    end
  end
  object DetailBand1: TppDetailBand
    mmHeight = 6000
    object DBTextCliente: TppDBText
      DataField = 'CLIENTE'
      DataPipeline = PipeMaster
      mmHeight = 5000
      mmLeft = 5000
      mmWidth = 60000
    end
  end
  object FooterBand1: TppFooterBand
    mmHeight = 8000
    object Pagina: TppSystemVariable
      VarType = vtPageNoDesc
      mmHeight = 5000
      mmLeft = 5000
      mmWidth = 60000
    end
  end
end
)";

// Member order matters: the pipeline is built on the rows' raw pointer, so the rows must be
// initialised before it and destroyed after it. The report, bound to the pipeline, goes first of
// the three.
struct Listing {
    // 200 detail bands of 6 mm need 1200 mm of paper, which spreads the listing over five pages.
    std::unique_ptr<MemoryDataSource> rows = sampleRows(200);
    Pipeline pipeline{u"PipeMaster"_s, rows.get()};
    Report report;
    std::vector<Page> expected; // laid out at once, as PDF and exports do

    Listing() {
        // The template refers to its pipeline by the name PipeMaster, so the pipeline above must
        // carry that name. Binding follows loading, once the report has items that refer to it.
        report.loadFromBytes(listingTemplate);
        report.bindPipelines({&pipeline});
        // The reference result that the tests compare page by page with what an interruptible run
        // in the preview leaves.
        expected = PageBuilder(report).build();
    }
};

// Paint events a widget received.
class PaintCounter : public QObject {
public:
    // Watches the widget without owning it. Qt drops the filter by itself when either object is
    // destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison adds 1 for a paint event and 0 for anything else.
        count += event->type() == QEvent::Paint;
        // Returning false passes the event on, so counting does not keep the widget from painting.
        return false;
    }
};

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pagesToPrintFollowsTheDialog_data();
    void pagesToPrintFollowsTheDialog();
    void findMatchesPrintedTextOnly();
    void zoomByPercentTypedAndKeys();
    void zoomFitsWidthAndWholePage();
    void goToPageAndKeyboardPaging();
    void searchHighlightsAndStepsAcrossPages();
    void thumbnailsShowEveryPageAndGoToIt();
    void printsTheChosenRangeAndCopies();
    void exportsFromTheMenu_data();
    void exportsFromTheMenu();
    void cancelledExportLeavesNoFile_data();
    void cancelledExportLeavesNoFile();
    void exportsDetailRowsAsCsv();
    void failedExportShowsItsError();
    void pagesShowWhileTheRunGoesOn_data();
    void pagesShowWhileTheRunGoesOn();
    void runStopsWhenSomethingElseComes_data();
    void runStopsWhenSomethingElseComes();
    void exportDuringARunTakesEveryPage();
    void previewDeletedDuringARun();

private:
    // Finds a named child of the shared preview. A wrong name ends the program, since a helper
    // that returns a value cannot use QVERIFY and a null pointer would crash later with less to go
    // on.
    template <typename T> T* child(const QString& name) {
        T* found = m_preview->findChild<T*>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    QWidget* pageView() { return child<QWidget>(u"previewPageView"_s); }
    // A preview of `listing` whose runs call `onPage` at the start of each page.
    std::unique_ptr<PreviewPage> slowPreview(Listing& listing, PagedRun::Action onPage,
                                             int* runs = nullptr, bool readsPageCount = false) {
        // The preview comes back shown but idle, so a test can finish its own set-up before it
        // calls refresh(). It refers to the listing's report, so the listing has to outlive it.
        auto preview = std::make_unique<PreviewPage>(listing.report);
        preview->resize(900, 700);
        preview->show();
        if (!QTest::qWaitForWindowExposed(preview.get()))
            qFatal("preview not shown");
        // The factory is called once for each run, which makes it the place to count runs. The
        // lambda copies `onPage` and the `runs` pointer, so the counter itself must live as long
        // as the preview.
        preview->setEventsFactory([=](const Report&) {
            if (runs)
                ++*runs;
            return std::make_unique<PagedRun>(onPage, readsPageCount);
        });
        return preview;
    }
    // Keys go to whatever widget has the focus, and to the preview if none has. Tests therefore
    // set the focus first when a box would otherwise take the key for itself.
    void press(QKeySequence keys) {
        QTest::keySequence(
            QApplication::focusWidget() ? QApplication::focusWidget() : m_preview.get(), keys);
    }

    // Stays empty, as the shared preview is handed ready pages. It is declared before the preview,
    // which refers to it, and so is destroyed after it.
    Report m_report;
    std::unique_ptr<PreviewPage> m_preview;
};

// Runs before each test function and each row of a table, so zoom, current page and search always
// start fresh.
void PreviewTest::init() {
    m_preview = std::make_unique<PreviewPage>(m_report);
    m_preview->resize(900, 700);
    m_preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_preview.get()));
    // Focus checks and shortcuts need an active window; being shown is not enough.
    m_preview->activateWindow();
    m_preview->showPages(samplePages(5));
    m_preview->setFocus();
}

void PreviewTest::cleanup() {
    // The assignment in init() builds the new preview before it lets go of an old one. Resetting
    // here keeps two windows from existing side by side.
    m_preview.reset();
}

void PreviewTest::pagesToPrintFollowsTheDialog_data() {
    using Range = PrintChoice::Range;
    // In a choice, the bounds of the range count from 1, while the current page and the expected
    // indexes count from 0. Pages 2 to 3 thus give {1, 2}.
    QTest::addColumn<PrintChoice>("choice");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::newRow("all") << PrintChoice{} << 3 << std::vector<int>{0, 1, 2};
    QTest::newRow("range") << PrintChoice{Range::PageRange, 2, 3} << 5 << std::vector<int>{1, 2};
    // The upper bound is cut to the page count: 4 to 9 of five pages prints pages 4 and 5, indexes
    // 3 and 4.
    QTest::newRow("range past the end")
        << PrintChoice{Range::PageRange, 4, 9} << 5 << std::vector<int>{3, 4};
    // An upper bound of 0 means up to the last page.
    QTest::newRow("range with no end")
        << PrintChoice{Range::PageRange, 4, 0} << 5 << std::vector<int>{3, 4};
    // A range that begins past the end gives nothing; it is not pulled back to the last page.
    QTest::newRow("range after the last page")
        << PrintChoice{Range::PageRange, 7, 9} << 5 << std::vector<int>{};
    // The third number is the current page as an index, so 3 stays 3, and the two zero bounds are
    // ignored.
    QTest::newRow("current page") << PrintChoice{Range::CurrentPage, 0, 0, 3} << 5
                                  << std::vector<int>{3};
    // Collated copies repeat the whole set, 0 1 0 1. The next row repeats each page in turn
    // instead, 0 0 1 1.
    QTest::newRow("collated copies")
        << PrintChoice{Range::PageRange, 1, 2, 0, 2, true} << 5 << std::vector<int>{0, 1, 0, 1};
    QTest::newRow("uncollated copies")
        << PrintChoice{Range::PageRange, 1, 2, 0, 2, false} << 5 << std::vector<int>{0, 0, 1, 1};
    QTest::newRow("empty run") << PrintChoice{} << 0 << std::vector<int>{};
}

void PreviewTest::pagesToPrintFollowsTheDialog() {
    QFETCH(PrintChoice, choice);
    QFETCH(int, pageCount);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(pagesToPrint(choice, pageCount), expected);
}

void PreviewTest::findMatchesPrintedTextOnly() {
    const std::vector<Page> pages = samplePages(5);
    // Case does not matter; the bar code on page 3 holds the word but is no text line.
    const std::vector<TextMatch> expected{{0, 1}, {2, 1}, {4, 1}};
    QCOMPARE(findText(pages, u"cliente"_s), expected);
    // The digit narrows the three customer lines to the one on page 3, which is page index 2,
    // command 1.
    QCOMPARE(findText(pages, u"ÍMPAR 3"_s), (std::vector<TextMatch>{{2, 1}}));
    // An empty search text matches nothing, rather than every line.
    QVERIFY(findText(pages, QString()).empty());
    QVERIFY(findText(pages, u"ausente"_s).empty());
}

void PreviewTest::zoomByPercentTypedAndKeys() {
    auto* box = child<QComboBox>(u"previewZoom"_s);
    // Selecting the old text first makes the typed words replace it. The space before the percent
    // sign has to be accepted too.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), u"150 %"_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_preview->zoom(), PreviewPage::Zoom::Percent);
    QCOMPARE(m_preview->zoomPercent(), 150);
    const int width150 = pageView()->width();
    // The page's width in pixels at 100%: thousandths of a millimetre over 25400 to an inch, times
    // the screen's dots per inch. At 96 dots that is 210000 × 96 / 25400, about 794 pixels.
    const double printedWidth = a4.width() * m_preview->logicalDpiX() / 25400.0;
    // The 24 pixels are the 12 pixel border on both sides of the page. Two pixels of slack allow
    // for rounding.
    QVERIFY(qAbs(width150 - 24 - 1.5 * printedWidth) <= 2);

    // Out of range values stop at the limits; words put the zoom back.
    m_preview->setZoomPercent(1000);
    QCOMPARE(m_preview->zoomPercent(), 400);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), u"muito"_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // A word that is no number leaves the zoom as it was, and the box goes back to showing 400%.
    QCOMPARE(m_preview->zoomPercent(), 400);
    QCOMPARE(box->currentText(), u"400%"_s);
    m_preview->setZoomPercent(5);
    QCOMPARE(m_preview->zoomPercent(), 25);

    // Ctrl+plus and Ctrl+minus move a step; Ctrl+wheel over the page too.
    m_preview->setZoomPercent(100);
    // Starting at 100, one step up gives 125, and the two steps down that follow go through 100 to
    // 75.
    press(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    QCOMPARE(m_preview->zoomPercent(), 125);
    press(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    press(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QCOMPARE(m_preview->zoomPercent(), 75);
}

void PreviewTest::zoomFitsWidthAndWholePage() {
    auto* scroll = m_preview->findChild<QScrollArea*>();
    QVERIFY(scroll);
    auto* box = child<QComboBox>(u"previewZoom"_s);
    box->setCurrentIndex(box->findText(u"Largura da página"_s));
    // QComboBox emits activated only when a person picks an item, not when the index is set by
    // code, so the test emits it by hand.
    Q_EMIT box->activated(box->currentIndex());
    QCOMPARE(m_preview->zoom(), PreviewPage::Zoom::PageWidth);
    QVERIFY(qAbs(pageView()->width() - scroll->viewport()->width()) <= 2);
    // An upright page fitted to the width of this 900 by 700 window is taller than the view, so it
    // still has to scroll.
    QVERIFY(pageView()->height() > scroll->viewport()->height());

    box->setCurrentIndex(box->findText(u"Página inteira"_s));
    Q_EMIT box->activated(box->currentIndex());
    // The whole page must fit both ways, with one pixel allowed for rounding.
    QVERIFY(pageView()->height() <= scroll->viewport()->height() + 1);
    QVERIFY(pageView()->width() <= scroll->viewport()->width() + 1);

    // The wheel with Ctrl zooms from the fitted size instead of scrolling.
    const int fitted = m_preview->zoomPercent();
    const QPointF centre = QPointF(scroll->viewport()->rect().center());
    // An angle of 120 is one notch of a common wheel. The event goes to the viewport, where a real
    // wheel turn over the page arrives.
    QWheelEvent wheel(centre, scroll->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    // Zooming by wheel leaves the fitted mode for a plain percentage.
    QCOMPARE(m_preview->zoom(), PreviewPage::Zoom::Percent);
    QVERIFY(m_preview->zoomPercent() > fitted);
}

void PreviewTest::goToPageAndKeyboardPaging() {
    press(QKeySequence(Qt::CTRL | Qt::Key_G));
    auto* number = child<QSpinBox>(u"pageNumber"_s);
    QCOMPARE(QApplication::focusWidget(), number);
    // Nothing here clears the box, so the shortcut must have selected the old number for the typed
    // 4 to replace it.
    QTest::keyClicks(number, u"4"_s);
    QTest::keyClick(number, Qt::Key_Return);
    // The box counts pages from 1 and currentPage() from 0, so typing 4 leads to index 3.
    QCOMPARE(m_preview->currentPage(), 3);
    QCOMPARE(m_preview->statusText(), u"Página 4 de 5"_s);

    // Without this the paging keys would go to the number box, which still has the focus.
    m_preview->setFocus();
    press(QKeySequence(Qt::Key_PageDown));
    QCOMPARE(m_preview->currentPage(), 4);
    press(QKeySequence(Qt::Key_PageDown)); // stays on the last page
    QCOMPARE(m_preview->currentPage(), 4);
    press(QKeySequence(Qt::Key_Home));
    QCOMPARE(m_preview->currentPage(), 0);
    // The number box follows when the page is changed by keys.
    QCOMPARE(number->value(), 1);
    press(QKeySequence(Qt::Key_End));
    QCOMPARE(m_preview->currentPage(), 4);
    press(QKeySequence(Qt::Key_PageUp));
    QCOMPARE(m_preview->currentPage(), 3);
}

void PreviewTest::searchHighlightsAndStepsAcrossPages() {
    auto* findBar = child<QWidget>(u"findBar"_s);
    QVERIFY(!findBar->isVisible());
    press(QKeySequence::Find);
    QVERIFY(findBar->isVisible());
    auto* text = child<QLineEdit>(u"findText"_s);
    QCOMPARE(QApplication::focusWidget(), text);
    // No Return is pressed: the count below must come from typing alone. The three hits are the
    // customer lines of pages 1, 3 and 5.
    QTest::keyClicks(text, u"cliente"_s);
    QCOMPARE(child<QLabel>(u"findStatus"_s)->text(), u"3 ocorrências"_s);
    QCOMPARE(m_preview->currentPage(), 0);
    // Home and End move the cursor in the find box, not the pages.
    QTest::keyClick(text, Qt::Key_Home);
    QCOMPARE(text->cursorPosition(), 0);
    QCOMPARE(m_preview->currentPage(), 0);
    QTest::keyClick(text, Qt::Key_End);
    // The end of the seven letters of "cliente".
    QCOMPARE(text->cursorPosition(), 7);
    QCOMPARE(m_preview->currentPage(), 0);

    // The match is painted over blank paper at the right of its line.
    const DrawCommand& line = m_preview->pages()[0].commands[1];
    // Pixels for each thousandth of a millimetre: percent / 100 times dots per inch / 25400, with
    // both divisors joined into 2540000.
    const double scale = m_preview->zoomPercent() * m_preview->logicalDpiX() / 2540000.0;
    // A point 5 mm in from the right end of the line's box, past its short text. At 100% and 96
    // dots per inch, x is 12 + int(154999 × 0.00378) = 597, where 12 is the border around the
    // page.
    const QPoint blank(12 + int((line.rect.right() - 5000) * scale),
                       12 + int(line.rect.center().y() * scale));
    const QColor marked = pageView()->grab().toImage().pixelColor(blank);
    // Asks for a yellowish tone, strong in red and weak in blue, without tying the test to one
    // exact colour.
    QVERIFY2(marked != QColor(Qt::white) && marked.red() > 200 && marked.blue() < 200,
             qPrintable(marked.name()));
    const QPoint unmatched(blank.x(), 12 + int(16000 * scale)); // the "Página" line
    QCOMPARE(pageView()->grab().toImage().pixelColor(unmatched), QColor(Qt::white));

    // The hits lie on page indexes 0, 2 and 4, so the steps jump over pages without one.
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(m_preview->currentPage(), 2);
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(m_preview->currentPage(), 4);
    press(QKeySequence(Qt::Key_F3)); // round to the first again
    QCOMPARE(m_preview->currentPage(), 0);
    press(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(m_preview->currentPage(), 4);
    // Going back from the first hit wraps to the last of the three, index 2.
    QCOMPARE(m_preview->currentMatch(), 2);
    // The sampled point belongs to the first page, so that page has to be showing again. Its line
    // must be marked although the current match is on another page.
    m_preview->showPage(0);
    QVERIFY(pageView()->grab().toImage().pixelColor(blank) != QColor(Qt::white));
    press(QKeySequence(Qt::Key_Escape)); // closing takes the marks off
    QVERIFY(!findBar->isVisible());
    QCOMPARE(pageView()->grab().toImage().pixelColor(blank), QColor(Qt::white));
    press(QKeySequence::Find); // the words left in the box mark the pages again
    QVERIFY(pageView()->grab().toImage().pixelColor(blank) != QColor(Qt::white));
    QCOMPARE(QApplication::focusWidget(), text);
    QTest::keyClicks(text, u"ausente"_s);
    QCOMPARE(child<QLabel>(u"findStatus"_s)->text(), u"Texto não encontrado"_s);
    QCOMPARE(pageView()->grab().toImage().pixelColor(blank), QColor(Qt::white));
}

void PreviewTest::thumbnailsShowEveryPageAndGoToIt() {
    auto* list = child<QListView>(u"previewThumbnails"_s);
    QCOMPARE(list->model()->rowCount(), 5);
    const QModelIndex third = list->model()->index(2, 0);
    const auto picture = list->model()->data(third, Qt::DecorationRole).value<QPixmap>();
    QVERIFY(!picture.isNull());
    // Drawn from the page: its proportions, and ink on it.
    QCOMPARE(picture.height(), qRound(picture.width() * 297.0 / 210.0));
    const QImage image = picture.toImage();
    // Both loops end at the first pixel that is not white. A thumbnail left blank keeps this
    // false.
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(ink);

    // Choosing a thumbnail moves the page, by mouse here and by arrow key just after.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    QCOMPARE(m_preview->currentPage(), 2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(m_preview->currentPage(), 3);
    m_preview->showPage(4);
    // The link works the other way too: showing a page by code moves the selection in the list.
    QCOMPARE(list->currentIndex().row(), 4);
}

void PreviewTest::printsTheChosenRangeAndCopies() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"impresso.pdf"_s);
    // Printing goes to a PDF file, so the test needs no real printer and can read the pages back.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    printer.setCopyCount(2);
    printer.setCollateCopies(true);
    // Two collated copies of pages 2 and 3 must appear as four pages in the file: 2, 3, 2, 3.
    QVERIFY(m_preview->printTo(printer));
    QCOMPARE(pdfPageTexts(path), (QStringList{u"Página 2"_s, u"Página 3 Cliente Ímpar 3"_s,
                                              u"Página 2"_s, u"Página 3 Cliente Ímpar 3"_s}));
}

namespace {

// The finished and the cancelled export tests share these rows, so a format added here is covered
// by both.
void addExportRows() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QStringList>("written");
    // The names are typed without an extension here and for the workbook, so the export has to add
    // it.
    QTest::newRow("pdf") << u"exportPdf"_s << u"relatorio"_s << QStringList{u"relatorio.pdf"_s};
    QTest::newRow("xlsx") << u"exportXlsx"_s << u"planilha"_s << QStringList{u"planilha.xlsx"_s};
    // The name typed for PNG is a prefix; a typed ".png" is not part of it.
    QTest::newRow("png") << u"exportPng"_s << u"folha.png"_s
                         << QStringList{u"folha-1.png"_s, u"folha-2.png"_s, u"folha-3.png"_s,
                                        u"folha-4.png"_s, u"folha-5.png"_s};
}

} // namespace

void PreviewTest::exportsFromTheMenu_data() {
    addExportRows();
}

void PreviewTest::exportsFromTheMenu() {
    QFETCH(QString, action);
    QFETCH(QString, chosenName);
    QFETCH(QStringList, written);
    QTemporaryDir dir;
    QList<std::pair<int, int>> steps;
    connect(m_preview.get(), &PreviewPage::exportProgressed, this, [&steps](int done, int total) {
        steps.append({done, total});
    });
    QString dialogTitle;
    DialogDriver driver({chooseFile(dir.filePath(chosenName), &dialogTitle)});
    child<QAction>(action)->trigger();

    QVERIFY(driver.finished());
    QVERIFY(driver.unexpected().isEmpty());
    QVERIFY(dialogTitle.startsWith(u"Exportar"_s));
    // An exact listing, so a stray or misnamed file beside the expected ones fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), written);
    // Progress begins with nothing done out of five, before the first page, and ends with all
    // five.
    QCOMPARE(steps.first(), std::make_pair(0, 5));
    QCOMPARE(steps.last(), std::make_pair(5, 5));
    const QString first = dir.filePath(written.first());
    if (first.endsWith(u".pdf"_s)) {
        QCOMPARE(pdfPageTexts(first).size(), 5);
        QCOMPARE(pdfPageTexts(first).at(2), u"Página 3 Cliente Ímpar 3"_s);
    } else if (first.endsWith(u".png"_s)) {
        // 210 mm / 25.4 × 150 is 1240.2 pixels and 297 mm gives 1753.9, rounded to 1240 and 1754.
        QCOMPARE(QImage(first).size(), QSize(1240, 1754)); // A4 at 150 dots per inch
    } else {
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(2) == "PK"); // a zip package, as a workbook is
    }
}

void PreviewTest::cancelledExportLeavesNoFile_data() {
    addExportRows();
}

void PreviewTest::cancelledExportLeavesNoFile() {
    QFETCH(QString, action);
    QFETCH(QString, chosenName);
    QTemporaryDir dir;
    // The person presses "Cancelar" once the second page is under way.
    connect(m_preview.get(), &PreviewPage::exportProgressed, this, [this](int done, int) {
        // Acts on one progress step alone, the moment when one page is done and the rest are not.
        // Earlier and later signals pass by.
        if (done != 1)
            return;
        auto* progress = m_preview->findChild<QProgressDialog*>(u"exportProgress"_s);
        // A failed check inside the lambda leaves only the lambda, but the failure is still
        // recorded for the test.
        QVERIFY(progress && progress->isVisible());
        auto* cancel = progress->findChild<QPushButton*>();
        QCOMPARE(cancel->text(), u"Cancelar"_s);
        QCOMPARE(progress->labelText(), u"Exportando..."_s);
        cancel->click();
    });
    DialogDriver driver({chooseFile(dir.filePath(chosenName))});
    child<QAction>(action)->trigger();

    // Hidden files are listed too, so a half-written file under a hidden temporary name would also
    // be caught.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(driver.unexpected().isEmpty());
}

void PreviewTest::exportsDetailRowsAsCsv() {
    const auto rows = sampleRows(3);
    Pipeline pipeline(u"PipeMaster"_s, rows.get());
    Report report;
    report.loadFromBytes(sampleTemplate(false, false));
    report.bindPipelines({&pipeline});
    // Uses a preview of its own, because the shared one is given ready pages and has no report
    // rows behind them.
    PreviewPage preview(report);
    preview.show();
    preview.refresh();
    // Makes a failing layout show its own message here, before the export is tried.
    QCOMPARE(preview.errorText(), QString());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"linhas.csv"_s);
    DialogDriver driver({chooseFile(path)});
    preview.findChild<QAction*>(u"exportCsv"_s)->trigger();

    QVERIFY(driver.finished());
    const QByteArray bytes = readFile(path);
    // The file opens with the three-byte UTF-8 mark, which the next check skips with mid(3).
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The last row ends with a line break as well, so splitting leaves one empty string at the
    // end.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s),
             (QStringList{u"CODIGO;LabelNaRegiao"_s, u"1;dentro"_s, u"2;dentro"_s, u"3;dentro"_s,
                          QString()}));
}

void PreviewTest::failedExportShowsItsError() {
    // A folder where the first page's file would go: the page cannot be moved there.
    QTemporaryDir dir;
    // The inner folder keeps "folha-1.png" from being empty, so it cannot simply be replaced by a
    // file.
    QVERIFY(QDir(dir.path()).mkpath(u"folha-1.png/ocupado"_s));
    QString message;
    // Two dialogs are expected in this order: the file dialog, then the box with the error, whose
    // text is kept.
    DialogDriver driver(
        {chooseFile(dir.filePath(u"folha"_s)), answerBox(QMessageBox::Ok, &message)});
    child<QAction>(u"exportPng"_s)->trigger();

    QVERIFY(driver.finished());
    QVERIFY2(message.contains(dir.filePath(u"folha-1.png"_s)), qPrintable(message));
    // Just the blocking folder may remain: no other page's image and no hidden temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"folha-1.png"_s});
}

void PreviewTest::pagesShowWhileTheRunGoesOn_data() {
    QTest::addColumn<bool>("readsPageCount");
    QTest::newRow("one pass") << false;
    QTest::newRow("code reads the page count: a first pass") << true;
}

// Each page shows as soon as it is laid out, with its thumbnail and the
// count so far; the person pages, zooms and searches meanwhile; at the end
// the totals of pages are right and the search covers every page.
void PreviewTest::pagesShowWhileTheRunGoesOn() {
    QFETCH(bool, readsPageCount);
    Listing listing;
    const int total = int(listing.expected.size());
    QCOMPARE(total, 5);
    // What the preview shows at the moment a page begins. Values are copied during the run and
    // checked afterwards, when they can no longer be read from the preview.
    struct Seen {
        int pages;
        int paints;
        int thumbnails;
        int lastPageToGoTo;
        QString status;
        QString progress;
    };
    std::vector<Seen> seen;
    std::unique_ptr<PreviewPage> preview;
    std::unique_ptr<PaintCounter> paints;
    const auto atPage = [&](int page) {
        // `preview` and `paints` are captured by reference while still empty. That works because
        // both are filled before refresh() starts the run that calls this.
        seen.push_back({preview->pageCount(), paints->count,
                        preview->findChild<QListView*>()->model()->rowCount(),
                        preview->findChild<QSpinBox*>(u"pageNumber"_s)->maximum(),
                        preview->statusText(), preview->progressText()});
        if (page == 3) // handled between pages, as a person's clicks are
            QTimer::singleShot(0, preview.get(), [&] {
                preview->find(u"Cliente 1"_s);
                preview->showPage(1);
                preview->setZoomPercent(150);
            });
    };
    preview = slowPreview(listing, atPage, nullptr, readsPageCount);
    paints = std::make_unique<PaintCounter>(preview->findChild<QWidget*>(u"previewPageView"_s));
    QList<std::pair<QString, bool>> progress;
    connect(preview.get(), &PreviewPage::runProgressed, this,
            [&](const QString& text, bool running) {
                progress.append({text, running});
            });
    // Returns when the run is over. Events are handled between pages meanwhile, which is how the
    // timer above gets its turn.
    preview->refresh();

    // One entry a page in both rows of the table, so a first pass that counts pages must not add
    // entries of its own.
    QCOMPARE(int(seen.size()), total);
    QCOMPARE(seen[0].pages, 0);
    QVERIFY2(seen[1].paints > seen[0].paints, "page 1 was not drawn before page 2 began");
    // Entry `page` was taken as page number `page` + 1 began, so exactly `page` pages were
    // finished and shown by then.
    for (int page = 1; page < total; ++page) {
        QCOMPARE(seen[page].pages, page);
        QCOMPARE(seen[page].thumbnails, page);
        QCOMPARE(seen[page].lastPageToGoTo, page);
        QCOMPARE(seen[page].progress, u"Paginando: página %1…"_s.arg(page));
        // The jump to the second page is queued as page 3 begins and handled before page 4.
        // Entries 1 and 2 therefore still show page 1, and the later ones page 2.
        const int shown = page < 3 ? 1 : 2;
        QCOMPARE(seen[page].status, u"Página %1 de %2…"_s.arg(shown).arg(page));
    }
    // Pages shown one by one must end up the same as those laid out at once, page totals included.
    QCOMPARE(dumpPages(preview->pages()), dumpPages(listing.expected));
    QVERIFY(dumpPages(preview->pages()).contains(u"\"Página 5 de 5\""_s));
    QVERIFY(!dumpPages(preview->pages()).contains(PageBuilder::provisionalPageCount));
    QCOMPARE(preview->statusText(), u"Página 2 de 5"_s); // where the person went
    QCOMPARE(preview->zoomPercent(), 150);
    QCOMPARE(preview->matches(), findText(listing.expected, u"Cliente 1"_s));
    // The search was made before the last page existed, so a hit there proves that later pages
    // were searched as well.
    QVERIFY(preview->matches().back().page == total - 1);
    QCOMPARE(preview->progressText(), QString());
    QCOMPARE(progress.last(), std::make_pair(u"5 páginas"_s, false));
}

namespace {

enum class Interruption { NewRun, PagesShown, PageHidden, CodeFails };

} // namespace

Q_DECLARE_METATYPE(Interruption)

void PreviewTest::runStopsWhenSomethingElseComes_data() {
    // `runs` is how many times the events factory was called, and `pages` how many pages the
    // preview holds at the end.
    QTest::addColumn<Interruption>("interruption");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("pages"); // -1: the whole listing
    QTest::addColumn<QString>("error");
    QTest::newRow("a new run") << Interruption::NewRun << 2 << -1 << QString();
    QTest::newRow("other pages shown") << Interruption::PagesShown << 1 << 2 << QString();
    QTest::newRow("the page hidden") << Interruption::PageHidden << 1 << 0 << QString();
    QTest::newRow("the code fails")
        << Interruption::CodeFails << 1 << 0 << u"Erro em Report.OnStartPage: página 3"_s;
}

// Whatever comes during a run stops it where it stands: no page of it stays
// behind, a new run starts over, and code that fails shows its error.
void PreviewTest::runStopsWhenSomethingElseComes() {
    QFETCH(Interruption, interruption);
    QFETCH(int, runs);
    QFETCH(int, pages);
    QFETCH(QString, error);
    Listing listing;
    int started = 0;
    std::unique_ptr<PreviewPage> preview;
    const auto atPage = [&](int page) {
        // Only the first run is disturbed. Without the second condition, the run started by NewRun
        // would start another at its own page 3, and so on without end.
        if (page != 3 || started > 1)
            return;
        // The failure is thrown from inside the page's own event, as report code would do. The
        // other cases are queued, so they arrive between pages.
        if (interruption == Interruption::CodeFails)
            throw Error(u"Erro em Report.OnStartPage: página 3"_s);
        QTimer::singleShot(0, preview.get(), [&] {
            if (interruption == Interruption::NewRun)
                preview->refresh();
            else if (interruption == Interruption::PagesShown)
                preview->showPages(samplePages(2));
            else
                preview->hide();
        });
    };
    preview = slowPreview(listing, atPage, &started);
    preview->refresh();

    QVERIFY(!preview->isRunning());
    QCOMPARE(started, runs);
    if (pages < 0)
        QCOMPARE(dumpPages(preview->pages()), dumpPages(listing.expected));
    else
        QCOMPARE(preview->pageCount(), pages);
    QCOMPARE(preview->errorText(), error);
    // isVisibleTo() ignores whether the preview itself is shown. In the row that hides the
    // preview, isVisible() would be false whatever the label's state.
    QCOMPARE(preview->findChild<QLabel*>(u"previewError"_s)->isVisibleTo(preview.get()),
             !error.isEmpty());
    QCOMPARE(preview->progressText(), QString());
    // With no pages left, as after hiding or an error, the status line must be empty rather than
    // speak of page 1 of 0.
    const bool any = preview->pageCount() > 0;
    QCOMPARE(preview->statusText(),
             any ? u"Página 1 de %1"_s.arg(preview->pageCount()) : QString());
}

// Exporting asked for during a run waits for its end and takes every page
// with its final total.
void PreviewTest::exportDuringARunTakesEveryPage() {
    Listing listing;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"clientes.pdf"_s);
    std::unique_ptr<PreviewPage> preview;
    // The menu action is triggered between pages and must return while the run is still going,
    // with a note in the progress text that the export is waiting.
    preview = slowPreview(listing, [&](int page) {
        if (page == 2)
            QTimer::singleShot(0, preview.get(), [&] {
                preview->findChild<QAction*>(u"exportPdf"_s)->trigger();
                QVERIFY(preview->progressText().endsWith(u"(imprime ou exporta ao terminar)"_s));
            });
    });
    DialogDriver driver({chooseFile(path)});
    preview->refresh();
    // The export may start only after refresh() has returned, so this keeps handling events until
    // the dialog has been answered or the wait runs out.
    QTRY_VERIFY(driver.finished());
    QVERIFY(driver.unexpected().isEmpty());
    const QStringList texts = pdfPageTexts(path);
    QCOMPARE(texts.size(), 5);
    // The page footer must carry the final total, not the provisional one in use when the export
    // was asked for.
    QVERIFY2(texts.last().contains(u"Página 5 de 5"_s), qPrintable(texts.last()));
}

// The preview (with its window) deleted between two pages: the run unwinds
// without laying out more or touching it.
void PreviewTest::previewDeletedDuringARun() {
    Listing listing;
    int started = 0;
    int pagesAfter = 0;
    std::unique_ptr<PreviewPage> preview;
    // The timer hangs on the test object and not on the preview, since the preview is what it
    // deletes.
    preview = slowPreview(
        listing,
        [&](int page) {
            // Resetting the pointer makes it null, so a page begun after the deletion is counted
            // here instead of going unnoticed.
            if (!preview)
                ++pagesAfter;
            else if (page == 2)
                QTimer::singleShot(0, this, [&] { preview.reset(); });
        },
        &started);
    // A plain pointer to call through, as the owning one is emptied during the call. It dangles
    // once refresh() returns and must not be used again.
    PreviewPage* running = preview.get();
    running->refresh();
    QVERIFY(!preview);
    QCOMPARE(started, 1);
    QCOMPARE(pagesAfter, 0);
}

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
