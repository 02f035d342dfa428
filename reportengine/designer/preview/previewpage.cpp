#include "reportengine/designer/preview/previewpage.h"

#include "reportengine/error.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/layout/printevents.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"
#include "reportengine/script/reportscript.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace reportengine::designer {

// One laid-out page drawn at a scale, with a shadow on grey.
class PageView : public QWidget {
public:
    void setPage(const Page* page, double scale) {
        m_page = page;
        m_scale = scale;
        const QSize size = page ? QSize(int(page->size.width() * scale) + 2 * margin,
                                        int(page->size.height() * scale) + 2 * margin)
                                : QSize(100, 100);
        setFixedSize(size);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        if (!m_page)
            return;
        const QRectF paper(margin, margin, m_page->size.width() * m_scale,
                           m_page->size.height() * m_scale);
        painter.fillRect(paper.translated(3, 3), QColor(60, 60, 60));
        painter.fillRect(paper, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(paper.topLeft());
        painter.scale(m_scale, m_scale);
        painter.setClipRect(QRect(QPoint(0, 0), m_page->size));
        paintPage(painter, *m_page);
    }

private:
    static constexpr int margin = 12;
    const Page* m_page = nullptr;
    double m_scale = 0.003;
};

namespace {

QToolButton* navigationButton(const QString& name, const QString& text, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    return button;
}

} // namespace

PreviewPage::PreviewPage(Report& report, QWidget* parent)
    : QWidget(parent), m_report(report), m_view(new PageView), m_scroll(new QScrollArea),
      m_messageBar(new QLabel), m_errorBar(new QLabel), m_status(new QLabel),
      m_zoomBox(new QComboBox),
      m_first(navigationButton(QStringLiteral("firstPage"), QStringLiteral("|◀"),
                               QStringLiteral("Primeira página"))),
      m_previous(navigationButton(QStringLiteral("previousPage"), QStringLiteral("◀"),
                                  QStringLiteral("Página anterior"))),
      m_next(navigationButton(QStringLiteral("nextPage"), QStringLiteral("▶"),
                              QStringLiteral("Próxima página"))),
      m_last(navigationButton(QStringLiteral("lastPage"), QStringLiteral("▶|"),
                              QStringLiteral("Última página"))) {
    setObjectName(QStringLiteral("previewPage"));
    m_status->setObjectName(QStringLiteral("pageStatus"));
    m_zoomBox->setObjectName(QStringLiteral("previewZoom"));
    m_zoomBox->addItem(QStringLiteral("Página inteira"), int(Zoom::WholePage));
    m_zoomBox->addItem(QStringLiteral("Largura da página"), int(Zoom::PageWidth));
    m_zoomBox->addItem(QStringLiteral("100%"), int(Zoom::Actual));
    auto* print = navigationButton(QStringLiteral("printButton"), QStringLiteral("Imprimir..."),
                                   QStringLiteral("Imprimir"));
    auto* pdf = navigationButton(QStringLiteral("pdfButton"), QStringLiteral("Salvar PDF..."),
                                 QStringLiteral("Salvar como PDF"));

    auto* bar = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(print), static_cast<QWidget*>(pdf),
                            static_cast<QWidget*>(m_zoomBox), static_cast<QWidget*>(m_first),
                            static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_status),
                            static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_last)})
        bar->addWidget(widget);
    bar->addStretch();
    m_messageBar->setObjectName(QStringLiteral("previewMessages"));
    m_messageBar->setStyleSheet(
        QStringLiteral("QLabel { background: #fff4c2; border: 1px solid #d9b84a; padding: 4px; }"));
    m_errorBar->setObjectName(QStringLiteral("previewError"));
    m_errorBar->setStyleSheet(
        QStringLiteral("QLabel { background: #fbd3d0; border: 1px solid #c0392b; padding: 6px; }"));
    for (QLabel* bar : {m_messageBar, m_errorBar}) {
        bar->setWordWrap(true);
        bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bar->hide();
    }
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_messageBar);
    layout->addWidget(m_errorBar);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { setZoom(Zoom(m_zoomBox->itemData(index).toInt())); });
    connect(print, &QToolButton::clicked, this, &PreviewPage::print);
    // The keyboard reaches every button; shortcuts work while the page shows.
    m_first->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    m_previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_last->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    print->setShortcut(QKeySequence::Print);
    connect(pdf, &QToolButton::clicked, this, &PreviewPage::saveAsPdf);
    updateView();
}

void PreviewPage::refresh() {
    m_pages.clear();
    m_messages.clear();
    m_error.clear();
    try {
        const std::unique_ptr<PrintEvents> events =
            m_eventsFactory ? m_eventsFactory(m_report)
                            : std::make_unique<script::ReportScript>(m_report);
        PageBuilder builder(m_report, QDateTime::currentDateTime(), events.get());
        m_pages = builder.build();
        m_messages = builder.messages();
    } catch (const Error& error) {
        // Calculation code that fails, rows that cannot be read: the run
        // stops, and the page says why instead of showing nothing.
        m_pages.clear();
        m_error = error.message();
    }
    m_current = 0;
    showRunOutcome();
    updateView();
}

void PreviewPage::showRunOutcome() {
    m_messageBar->setText(m_messages.join(u'\n'));
    m_messageBar->setVisible(!m_messages.isEmpty());
    m_errorBar->setText(m_error);
    m_errorBar->setVisible(!m_error.isEmpty());
    m_scroll->setVisible(m_error.isEmpty());
}

void PreviewPage::showPage(int index) {
    if (m_pages.empty())
        return;
    m_current = std::clamp(index, 0, pageCount() - 1);
    updateView();
}

void PreviewPage::setZoom(Zoom zoom) {
    m_zoom = zoom;
    m_zoomBox->setCurrentIndex(m_zoomBox->findData(int(zoom)));
    updateView();
}

QString PreviewPage::statusText() const {
    return m_status->text();
}

void PreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateView();
}

void PreviewPage::updateView() {
    const bool any = !m_pages.empty();
    m_status->setText(any ? QStringLiteral("Página %1 de %2").arg(m_current + 1).arg(pageCount())
                          : QString());
    m_first->setEnabled(any && m_current > 0);
    m_previous->setEnabled(any && m_current > 0);
    m_next->setEnabled(any && m_current < pageCount() - 1);
    m_last->setEnabled(any && m_current < pageCount() - 1);
    if (!any) {
        m_view->setPage(nullptr, 1);
        return;
    }
    const Page& page = m_pages[std::size_t(m_current)];
    const QSize room = m_scroll->viewport()->size() - QSize(24, 24);
    const double actual = logicalDpiX() / 25400.0;
    double scale = actual;
    if (m_zoom == Zoom::PageWidth)
        scale = double(room.width()) / page.size.width();
    else if (m_zoom == Zoom::WholePage)
        scale = std::min(double(room.width()) / page.size.width(),
                         double(room.height()) / page.size.height());
    m_view->setPage(&page, std::max(scale, 0.0005));
}

QString PreviewPage::documentTitle() const {
    const QString file = m_report.templateSettings().fileName;
    return file.isEmpty() ? m_report.componentName() : QFileInfo(file).completeBaseName();
}

void PreviewPage::print() {
    if (m_pages.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentTitle());
    printer.setFromTo(1, pageCount());
    const Page& first = m_pages.front();
    printer.setPageSize(QPageSize(QSizeF(first.size) / 1000.0, QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        QMessageBox::critical(this, window()->windowTitle(),
                              QStringLiteral("Não foi possível imprimir."));
        return;
    }
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? printer.toPage() : pageCount();
    const double scale = printer.resolution() / 25400.0;
    for (int index = from - 1; index < to && index < pageCount(); ++index) {
        if (index > from - 1)
            printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, m_pages[std::size_t(index)]);
        painter.restore();
    }
    painter.end();
}

void PreviewPage::saveAsPdf() {
    if (m_pages.empty())
        return;
    QFileDialog dialog(this, QStringLiteral("Salvar como PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Documentos PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(documentTitle() + QStringLiteral(".pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    try {
        writePdf(m_pages, dialog.selectedFiles().first(), documentTitle());
    } catch (const Error& error) {
        QMessageBox::critical(this, window()->windowTitle(), error.message());
    }
}

} // namespace reportengine::designer
