#pragma once

#include "reportengine/layout/page.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace reportengine {

class PrintEvents;
class Report;

namespace designer {

class PageView;

// The "Visualizar Impressão" page: the report laid out over the rows the
// pipelines hold now, one page at a time, with navigation, zoom, printing
// through the system's print dialog and saving as PDF.
class PreviewPage : public QWidget {
    Q_OBJECT
public:
    enum class Zoom { WholePage, PageWidth, Actual };
    // Makes what runs the report's calculation code for one run; the report's own
    // code when none is set (tests put in events of their own).
    using EventsFactory = std::function<std::unique_ptr<PrintEvents>(const Report&)>;

    explicit PreviewPage(Report& report, QWidget* parent = nullptr);

    void refresh(); // lays the report out again
    void setEventsFactory(EventsFactory factory) { m_eventsFactory = std::move(factory); }
    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // 0-based
    void showPage(int index);
    void setZoom(Zoom zoom);
    QString statusText() const;
    // What the last run reported (components not printed, bar code data
    // errors), shown in a bar above the pages.
    const QStringList& messages() const { return m_messages; }
    // The error that stopped the last run (calculation code, data), shown
    // in a bar in place of the pages; empty when the run completed.
    const QString& errorText() const { return m_error; }
    const std::vector<Page>& pages() const { return m_pages; }

    void print();
    void saveAsPdf();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateView();
    void showRunOutcome();
    QString documentTitle() const;

    Report& m_report;
    EventsFactory m_eventsFactory;
    std::vector<Page> m_pages;
    QStringList m_messages;
    QString m_error;
    int m_current = 0;
    Zoom m_zoom = Zoom::WholePage;
    PageView* m_view;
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
