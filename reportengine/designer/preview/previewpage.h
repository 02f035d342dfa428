#pragma once

#include "reportengine/layout/page.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace reportengine {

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

    explicit PreviewPage(Report& report, QWidget* parent = nullptr);

    void refresh(); // lays the report out again
    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // 0-based
    void showPage(int index);
    void setZoom(Zoom zoom);
    QString statusText() const;
    // The bar above the page: the error that stopped the last run, or the
    // messages it left (empty when there are none).
    QString messageText() const;
    const std::vector<Page>& pages() const { return m_pages; }

    void print();
    void saveAsPdf();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateView();
    void showMessages(const QStringList& messages, bool isError);
    QString documentTitle() const;

    Report& m_report;
    std::vector<Page> m_pages;
    int m_current = 0;
    Zoom m_zoom = Zoom::WholePage;
    PageView* m_view;
    QScrollArea* m_scroll;
    QLabel* m_status;
    QLabel* m_messages;
    QComboBox* m_zoomBox;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
};

} // namespace designer
} // namespace reportengine
