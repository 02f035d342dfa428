#pragma once

#include "reportengine/designer/preview/pagechoice.h"
#include "reportengine/layout/page.h"
#include "reportengine/render/pagepainter.h"

#include <QElapsedTimer>
#include <QPointer>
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
//
// A run shows its first page as soon as it is laid out and keeps taking
// pages while the person looks at them: the layout runs on this (the GUI)
// thread and lets the window handle its events between pages, so the
// report, its pipelines, its calculation code and the fonts are only ever
// used from one thread. Anything that would change what the run reads (an
// edit, leaving the page, closing the window, another run) stops it first.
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

    // Lays the report out again, showing pages as they come; returns when the
    // run ends. Called while a run goes (from an event handled between its
    // pages), it stops that run and a new one starts as soon as it unwinds.
    void refresh();
    // Stops a run going and takes its pages off: they would be incomplete.
    void cancelRun();
    // The report or its code changed: a run going stops, and a preview in
    // view lays the report out again from the event loop.
    void reportEdited();
    bool isRunning() const { return m_running; }
    // What the status bar shows of the run going ("Paginando: página N…").
    const QString& progressText() const { return m_progress; }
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

    // Printing and exporting during a run wait for its end (and are dropped
    // when the run stops), so they always take every page.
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
    // The run's progress for a status bar: while `running`, the pages laid
    // out so far; then the total, or nothing when the run stopped or failed.
    void runProgressed(const QString& text, bool running);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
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
    void layOut();
    bool takePage(Page page, const QPointer<PreviewPage>& alive);
    void pagesGrew();
    void finishRun(std::vector<Page> pages, QStringList messages, QString error);
    void stopRun();
    void clearPages();
    // A run is laying pages out for this preview (not one told to stop and
    // still unwinding).
    bool runGoingOn() const { return m_running && !m_stopRequested; }
    QString runningProgress() const;
    void setProgress(const QString& text, bool running);
    void whenRunEnds(std::function<void()> action);
    void searchNewPages();
    void rematch();
    void showMatchCount();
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
    QString m_needle;                // what the matches are of
    std::size_t m_searchedPages = 0; // pages the matches cover
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_rerun = false;
    bool m_refreshQueued = false;
    std::function<void()> m_afterRun; // a print or export asked for during the run
    QString m_progress;
    QElapsedTimer m_sinceEvents; // since the run last let the window handle its events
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
