#pragma once

#include "reportengine/designer/preview/pagechoice.h"
#include "reportengine/layout/page.h"
#include "reportengine/render/pagepainter.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QListView;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace reportengine {

class PrintEvents;
class Report;

namespace designer {

class PageView;
class ThumbnailModel;

// The "Visualizar Impressão" page: the report laid out over the rows the
// pipelines hold now, one page at a time, with thumbnails, going to a page,
// zoom by percentage or fitted to the window, text search, printing a range
// and copies through the system's print dialog, and exporting as PDF,
// spreadsheet, CSV of the detail rows or PNG pages with progress and cancel.
class PreviewPage : public QWidget {
    Q_OBJECT
public:
    // Percent shows the page at zoomPercent() of its printed size.
    enum class Zoom { WholePage, PageWidth, Percent };
    static constexpr int minimumZoom = 25;
    static constexpr int maximumZoom = 400;
    // Makes what runs the report's calculation code for one run; the report's own
    // code when none is set (tests put in events of their own).
    using EventsFactory = std::function<std::unique_ptr<PrintEvents>(const Report&)>;

    explicit PreviewPage(Report& report, QWidget* parent = nullptr);
    ~PreviewPage() override;

    void refresh(); // lays the report out again
    // Shows pages laid out elsewhere (a run made by the program, a saved run).
    void showPages(std::vector<Page> pages);
    void setEventsFactory(EventsFactory factory) { m_eventsFactory = std::move(factory); }
    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // 0-based
    void showPage(int index);
    void setZoom(Zoom zoom);
    void setZoomPercent(int percent); // kept within 25 % to 400 %
    void zoomIn();
    void zoomOut();
    Zoom zoom() const { return m_zoom; }
    // The page's shown size against its printed size, whatever the zoom mode.
    int zoomPercent() const;

    // Text search over the printed lines of every page; the current match's
    // page is shown with every match on it highlighted.
    void find(const QString& text);
    void findNext();
    void findPrevious();
    const std::vector<TextMatch>& matches() const { return m_matches; }
    int currentMatch() const { return m_currentMatch; } // -1 when none
    QString statusText() const;
    // What the last run reported (components not printed, bar code data
    // errors), shown in a bar above the pages.
    const QStringList& messages() const { return m_messages; }
    // The error that stopped the last run (calculation code, data), shown
    // in a bar in place of the pages; empty when the run completed.
    const QString& errorText() const { return m_error; }
    const std::vector<Page>& pages() const { return m_pages; }

    void print();
    // Prints the range and copies the printer is set to (what the print
    // dialog left there); false when the printer cannot be opened.
    bool printTo(QPrinter& printer);
    void saveAsPdf();
    enum class ExportKind { Pdf, Xlsx, Csv, Png };
    // Asks where (for PNG, the prefix of the page files) and writes the
    // export under a progress dialog that can cancel it; a cancelled export
    // leaves no file, a failed one shows its error.
    void exportAs(ExportKind kind);

Q_SIGNALS:
    // Told after the progress dialog has shown each step of an export.
    void exportProgressed(int done, int total);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLayout* buildToolBar();
    QWidget* buildFindBar();
    void addShortcuts();
    void applyTypedZoom();
    void openFind();
    void closeFind();
    void showMatch(int index);
    void pagesChanged();
    double actualScale() const;
    double shownScale() const;
    void updateView();
    void showRunOutcome();
    QString documentTitle() const;
    QMenu* buildExportMenu();
    QString askExportPath(ExportKind kind);
    ExportResult runExport(ExportKind kind, const QString& path, const ExportProgress& progress);

    Report& m_report;
    EventsFactory m_eventsFactory;
    std::vector<Page> m_pages;
    QStringList m_messages;
    QString m_error;
    int m_current = 0;
    Zoom m_zoom = Zoom::WholePage;
    int m_percent = 100; // used when m_zoom is Percent
    std::vector<TextMatch> m_matches;
    int m_currentMatch = -1;
    PageView* m_view;
    ThumbnailModel* m_thumbnailModel;
    QListView* m_thumbnails;
    QSpinBox* m_pageNumber;
    QWidget* m_findBar;
    QLineEdit* m_findText;
    QLabel* m_findStatus;
    QScrollArea* m_scroll;
    QLabel* m_messageBar;
    QLabel* m_errorBar;
    QLabel* m_status;
    QComboBox* m_zoomBox;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
};

} // namespace designer
} // namespace reportengine
