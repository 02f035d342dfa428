/*
 * Lays a report out into pages and shows them one at a time beside a list of thumbnails, with
 * zoom, search, printing and export working on the same m_pages. A run goes from refresh through
 * layOut to takePage, which handles window events between pages, so other methods can be entered
 * while a run is still on the stack. The flags m_running, m_stopRequested and m_rerun link those
 * nested calls. The view and the thumbnail model point into m_pages instead of copying it, so they
 * must be told whenever it changes. Prints and exports asked for during a run wait in m_afterRun.
 */
#include "reportengine/designer/preview/previewpage.h"

#include "reportengine/error.h"
#include "reportengine/export/exports.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/layout/printevents.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"
#include "reportengine/script/reportscript.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

namespace reportengine::designer {

namespace {

// The steps Ctrl+plus and Ctrl+minus move through, and the combo offers.
constexpr int zoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

// Leaves the painter scaled and clipped, so a caller that goes on drawing in its own units has to
// save and restore around the call, as PageView::paintEvent does. The clip is set after the scale
// and is therefore in page units; it keeps whatever a page draws past its edge off the
// surroundings.
void paintScaled(QPainter& painter, const Page& page, double scale) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.setClipRect(QRect(QPoint(0, 0), page.size));
    paintPage(painter, page);
}

} // namespace

// One laid-out page drawn at a scale, with a shadow on grey, and the text
// search's matches on it marked.
class PageView : public QWidget {
public:
    // Keeps the pointer, not a copy, so the page must stay where it is until the next call;
    // takePage calls updateView for this reason when the vector moves. A null page leaves a plain
    // grey area.
    void setPage(const Page* page, double scale) {
        if (page && page == m_page && scale == m_scale)
            return; // pages added by a run going on leave the shown one as it is
        m_page = page;
        m_scale = scale;
        // The margin is in pixels and is not scaled: a page of 210000 by 297000 units at 0.003
        // makes a widget of 630 + 24 by 891 + 24 pixels. As the size is fixed, the scroll area
        // shows scroll bars when that does not fit.
        const QSize size = page ? QSize(int(page->size.width() * scale) + 2 * margin,
                                        int(page->size.height() * scale) + 2 * margin)
                                : QSize(100, 100);
        setFixedSize(size);
        update();
    }
    // Boxes of the page's matches in page units; `current` is the one the
    // search stands on, or -1.
    void setHighlights(std::vector<QRect> boxes, int current) {
        m_highlights = std::move(boxes);
        m_currentHighlight = current;
        update();
    }
    // Where a box in page units shows inside this view.
    QRect viewRect(const QRect& box) const {
        // A box starting at x 10000 shows at 12 + 30 = 42 pixels when the scale is 0.003. Rounding
        // goes outwards, so the mark covers each pixel the box touches.
        return QRectF(margin + box.x() * m_scale, margin + box.y() * m_scale, box.width() * m_scale,
                      box.height() * m_scale)
            .toAlignedRect();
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
        painter.save();
        painter.translate(paper.topLeft());
        paintScaled(painter, *m_page, m_scale);
        painter.restore();
        // Painted after the page and with translucent colours, so the text stays readable under
        // its mark. The restore above has undone the page scale, which viewRect applies itself.
        for (std::size_t index = 0; index < m_highlights.size(); ++index) {
            const bool current = int(index) == m_currentHighlight;
            painter.fillRect(viewRect(m_highlights[index]),
                             current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90));
        }
    }

private:
    static constexpr int margin = 12;
    const Page* m_page = nullptr;
    double m_scale = 0.003;
    std::vector<QRect> m_highlights;
    // Index into m_highlights, which holds the shown page's boxes only, and not into the search's
    // whole list of matches.
    int m_currentHighlight = -1;
};

// The pages as small pictures for the side list, drawn through the same
// painter when the list first shows them, so a long run costs nothing for
// pages never scrolled to.
class ThumbnailModel : public QAbstractListModel {
public:
    static constexpr int width = 110;

    void setPages(const std::vector<Page>* pages) {
        beginResetModel();
        m_pages = pages;
        // The count is copied because the vector may grow before the list hears of it; rowCount
        // must keep to the rows that were announced.
        m_rows = pages ? int(pages->size()) : 0;
        m_cache.clear();
        endResetModel();
    }
    // Pages added at the end by a run going on.
    void grow() {
        // Several pages may have come since the last call, as takePage does not report each one.
        // With 3 rows known and 7 pages there, rows 3 to 6 are announced in one go. The vector is
        // read without a null check, so setPages has to come first; layOut sees to that through
        // clearPages.
        const int rows = int(m_pages->size());
        if (rows <= m_rows)
            return;
        beginInsertRows({}, m_rows, rows - 1);
        // Qt's models require the count to change between the begin and end calls, so that the
        // view sees the old count before and the new one after.
        m_rows = rows;
        endInsertRows();
    }
    // The run's final pages in place of those shown while it ran: pictures
    // drawn with a provisional page count are drawn again.
    void pagesReplaced() {
        // A different number of rows cannot be announced as changed data, so the model is reset.
        // That loses the list's current row, which finishRun restores by calling updateView
        // afterwards.
        if (int(m_pages->size()) != m_rows)
            return setPages(m_pages);
        m_cache.clear();
        if (m_rows > 0)
            Q_EMIT dataChanged(index(0), index(m_rows - 1), {Qt::DecorationRole});
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !m_pages || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        if (role == Qt::DecorationRole)
            return thumbnail(index.row());
        return {};
    }
    // Draws a page on the first request and keeps the picture by row number. That holds because a
    // run only adds pages at the end; when pages are replaced, setPages or pagesReplaced empties
    // the cache.
    QPixmap thumbnail(int row) const {
        auto cached = m_cache.constFind(row);
        if (cached != m_cache.constEnd())
            return *cached;
        const Page& page = (*m_pages)[std::size_t(row)];
        // The lower bound of 1 keeps a page without width from dividing by zero. A page of 210000
        // by 297000 units becomes a picture of 110 by 156 pixels, and the height is kept to at
        // least 1 so that there is a pixmap to paint on.
        const double scale = double(width) / std::max(page.size.width(), 1);
        QPixmap pixmap(width, std::max(int(std::lround(page.size.height() * scale)), 1));
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        paintScaled(painter, page, scale);
        // Painting ends before the pixmap is copied into the cache and returned, so that the
        // copies can share its data.
        painter.end();
        m_cache.insert(row, pixmap);
        return pixmap;
    }

private:
    const std::vector<Page>* m_pages = nullptr;
    int m_rows = 0; // rows the list has been told of
    // Mutable because the list asks for pictures through the const data().
    mutable QHash<int, QPixmap> m_cache;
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
    : QWidget(parent), m_report(report), m_view(new PageView), m_thumbnailModel(new ThumbnailModel),
      m_thumbnails(new QListView), m_pageNumber(new QSpinBox), m_scroll(new QScrollArea),
      m_messageBar(new QLabel), m_errorBar(new QLabel), m_status(new QLabel),
      m_zoomBox(new QComboBox),
      m_first(navigationButton(QStringLiteral("firstPage"), QStringLiteral("|◀"),
                               QStringLiteral("Primeira página (Home)"))),
      m_previous(navigationButton(QStringLiteral("previousPage"), QStringLiteral("◀"),
                                  QStringLiteral("Página anterior (PgUp)"))),
      m_next(navigationButton(QStringLiteral("nextPage"), QStringLiteral("▶"),
                              QStringLiteral("Próxima página (PgDn)"))),
      m_last(navigationButton(QStringLiteral("lastPage"), QStringLiteral("▶|"),
                              QStringLiteral("Última página (End)"))) {
    setObjectName(QStringLiteral("previewPage"));
    m_view->setObjectName(QStringLiteral("previewPageView"));
    // A view does not own the model set on it, so the page takes the model as its child to have it
    // deleted.
    m_thumbnailModel->setParent(this);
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
    // The wheel reaches the viewport first, so Ctrl+wheel has to be caught there before the scroll
    // area scrolls on it.
    m_scroll->viewport()->installEventFilter(this);

    m_thumbnails->setObjectName(QStringLiteral("previewThumbnails"));
    m_thumbnails->setModel(m_thumbnailModel);
    // Lets the list measure one item instead of all of them. Measuring asks for the item's
    // picture, so without this every thumbnail would be drawn at once.
    m_thumbnails->setUniformItemSizes(true);
    m_thumbnails->setIconSize(QSize(ThumbnailModel::width, ThumbnailModel::width * 3 / 2));
    m_thumbnails->setFixedWidth(ThumbnailModel::width + 40);
    m_thumbnails->setSelectionMode(QAbstractItemView::SingleSelection);
    m_thumbnails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click or the arrow keys in the list show the page they land on.
    connect(m_thumbnails->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid() && index.row() != m_current)
                    showPage(index.row());
            });

    auto* pages = new QHBoxLayout;
    pages->addWidget(m_thumbnails);
    pages->addWidget(m_scroll, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buildToolBar());
    layout->addWidget(buildFindBar());
    layout->addWidget(m_messageBar);
    layout->addWidget(m_errorBar);
    layout->addLayout(pages, 1);
    addShortcuts();
    updateView();
}

PreviewPage::~PreviewPage() = default;

// Needs the widgets the constructor has already made. The combo entries have to be in place before
// the constructor's updateView, which looks the current zoom up among them.
QLayout* PreviewPage::buildToolBar() {
    m_status->setObjectName(QStringLiteral("pageStatus"));
    m_zoomBox->setObjectName(QStringLiteral("previewZoom"));
    m_zoomBox->setEditable(true);
    // Keeps a typed percentage from being added to the list as a new entry.
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setToolTip(QStringLiteral("Zoom (Ctrl++ / Ctrl+-, Ctrl+roda do mouse)"));
    // Fitted zooms are stored as negative numbers and percentages as positive ones. The enum value
    // n becomes -n - 1, so that even 0 turns negative: 1 is stored as -2 and read back as 2 - 1 =
    // 1.
    m_zoomBox->addItem(QStringLiteral("Página inteira"), -int(Zoom::WholePage) - 1);
    m_zoomBox->addItem(QStringLiteral("Largura da página"), -int(Zoom::PageWidth) - 1);
    for (int step : zoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(step), step);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    m_pageNumber->setToolTip(QStringLiteral("Ir para a página (Ctrl+G)"));
    // Typing 12 reports one change when the entry is finished, instead of going to page 1 on the
    // way to page 12.
    m_pageNumber->setKeyboardTracking(false);
    auto* print = navigationButton(QStringLiteral("printButton"), QStringLiteral("Imprimir..."),
                                   QStringLiteral("Imprimir (Ctrl+P)"));
    auto* pdf = navigationButton(QStringLiteral("pdfButton"), QStringLiteral("Salvar PDF..."),
                                 QStringLiteral("Salvar como PDF"));
    auto* exportButton =
        navigationButton(QStringLiteral("exportButton"), QStringLiteral("Exportar"),
                         QStringLiteral("Exportar para PDF, XLSX, CSV ou PNG"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setMenu(buildExportMenu());
    auto* find = navigationButton(QStringLiteral("findButton"), QStringLiteral("Localizar..."),
                                  QStringLiteral("Localizar texto (Ctrl+F)"));

    // The buttons are made without a parent; they get one when this layout is put into the page's
    // own.
    auto* bar = new QHBoxLayout;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{print, pdf, exportButton, find, m_zoomBox, m_first,
                                         m_previous, m_pageNumber, m_status, m_next, m_last})
        bar->addWidget(widget);
    bar->addStretch();

    // The target page is not checked in these handlers: showPage clamps it and does nothing when
    // there are no pages.
    connect(m_first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(m_pageNumber, &QSpinBox::valueChanged, this,
            [this](int number) { showPage(number - 1); });
    // This signal is sent for the user's choice only, so updateView can set the combo's index
    // without coming back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const int data = m_zoomBox->itemData(index).toInt();
        if (data < 0)
            setZoom(Zoom(-data - 1));
        else
            setZoomPercent(data);
    });
    connect(m_zoomBox->lineEdit(), &QLineEdit::returnPressed, this, &PreviewPage::applyTypedZoom);
    connect(print, &QToolButton::clicked, this, &PreviewPage::print);
    connect(pdf, &QToolButton::clicked, this, &PreviewPage::saveAsPdf);
    connect(find, &QToolButton::clicked, this, &PreviewPage::openFind);
    return bar;
}

QWidget* PreviewPage::buildFindBar() {
    m_findBar = new QWidget;
    m_findBar->setObjectName(QStringLiteral("findBar"));
    m_findText = new QLineEdit;
    m_findText->setObjectName(QStringLiteral("findText"));
    m_findText->setPlaceholderText(QStringLiteral("Localizar no relatório"));
    m_findText->setClearButtonEnabled(true);
    m_findStatus = new QLabel;
    m_findStatus->setObjectName(QStringLiteral("findStatus"));
    auto* previous = navigationButton(QStringLiteral("findPrevious"), QStringLiteral("▲"),
                                      QStringLiteral("Ocorrência anterior (Shift+F3)"));
    auto* next = navigationButton(QStringLiteral("findNext"), QStringLiteral("▼"),
                                  QStringLiteral("Próxima ocorrência (F3)"));
    auto* close = navigationButton(QStringLiteral("findClose"), QStringLiteral("✕"),
                                   QStringLiteral("Fechar (Esc)"));
    auto* row = new QHBoxLayout(m_findBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Localizar:")));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_findText, previous, next, m_findStatus, close})
        row->addWidget(widget);
    row->addStretch();
    // Each change of the text starts a new search from the page shown, while Enter steps on
    // through the matches already found.
    connect(m_findText, &QLineEdit::textChanged, this, &PreviewPage::find);
    connect(m_findText, &QLineEdit::returnPressed, this, &PreviewPage::findNext);
    connect(next, &QToolButton::clicked, this, &PreviewPage::findNext);
    connect(previous, &QToolButton::clicked, this, &PreviewPage::findPrevious);
    connect(close, &QToolButton::clicked, this, &PreviewPage::closeFind);
    m_findBar->hide();
    return m_findBar;
}

void PreviewPage::addShortcuts() {
    // The action may be a lambda or a pointer to a member function; connect accepts both with this
    // page as the receiver.
    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* added = new QShortcut(keys, this);
        // The window's keys while the page shows, wherever the focus is (the
        // tab bar after a click on the tab); a hidden page takes none.
        added->setContext(Qt::WindowShortcut);
        connect(added, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::Key_Home), [this] { showPage(0); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showPage(0); });
    shortcut(QKeySequence(Qt::Key_End), [this] { showPage(pageCount() - 1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showPage(pageCount() - 1); });
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { showPage(m_current - 1); });
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { showPage(m_current + 1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        m_pageNumber->setFocus();
        m_pageNumber->selectAll();
    });
    shortcut(QKeySequence::ZoomIn, &PreviewPage::zoomIn);
    // On keyboards where plus is the shifted equals key, this allows zooming in without Shift.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &PreviewPage::zoomIn);
    shortcut(QKeySequence::ZoomOut, &PreviewPage::zoomOut);
    shortcut(QKeySequence::Find, &PreviewPage::openFind);
    shortcut(QKeySequence::FindNext, &PreviewPage::findNext);
    shortcut(QKeySequence::FindPrevious, &PreviewPage::findPrevious);
    shortcut(QKeySequence::Print, &PreviewPage::print);
    shortcut(QKeySequence(Qt::Key_Escape), &PreviewPage::closeFind);
}

void PreviewPage::refresh() {
    // Cleared before the run starts. If it stayed set, an edit during the run would cancel that
    // run in reportEdited and then return without queueing a new one.
    m_refreshQueued = false;
    if (m_running) {
        // Called from an event handled between the pages of a run: that run
        // is below on the stack, so it stops and the new one starts after it.
        stopRun();
        // Set after stopRun, which clears it.
        m_rerun = true;
        clearPages();
        return;
    }
    const QPointer<PreviewPage> alive(this);
    // A refresh that arrives during layOut only leaves m_rerun set; this loop takes it up once
    // layOut has returned, so runs follow one another instead of nesting. The pointer is tested
    // first because layOut handles events that may delete the page, and m_rerun with it.
    do {
        m_rerun = false;
        layOut();
    } while (alive && m_rerun);
}

void PreviewPage::cancelRun() {
    if (!m_running)
        return;
    // The run only learns of this at its next check, so m_running stays true until layOut has
    // returned. The pages it had shown are removed right away.
    stopRun();
    clearPages();
}

void PreviewPage::reportEdited() {
    // Comes before the visibility test and is not left to the queued refresh, because a run going
    // on reads the very report that is being edited.
    cancelRun();
    // The second condition folds several edits made before the event loop turns into a single run.
    if (!isVisible() || m_refreshQueued)
        return; // a hidden preview lays the report out when shown
    // From the event loop: an edit's signal comes in the middle of the edit.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &PreviewPage::refresh, Qt::QueuedConnection);
}

// Only leaves a request: layOut is still on the stack and ends once takePage has returned false. A
// waiting print or export and a requested rerun are dropped as well, so a caller that wants a
// rerun sets m_rerun afterwards.
void PreviewPage::stopRun() {
    m_stopRequested = true;
    m_rerun = false;
    m_afterRun = {};
    setProgress({}, false);
}

// Until pagesChanged has run, the view points at a page that is gone and the model counts rows
// that no longer exist. Nothing that could repaint belongs between clearing the vector and that
// call.
void PreviewPage::clearPages() {
    m_pages.clear();
    m_messages.clear();
    m_error.clear();
    pagesChanged();
    setProgress({}, false);
}

void PreviewPage::layOut() {
    // The events handled in takePage can delete this object, so after the build no member may be
    // touched before this pointer has been tested.
    const QPointer<PreviewPage> alive(this);
    m_running = true;
    m_stopRequested = false;
    clearPages();
    setProgress(runningProgress(), true);
    m_sinceEvents.start();
    // The builder's own result, kept apart from m_pages, which takePage fills for display while
    // the run goes on. Only finishRun swaps one for the other.
    std::vector<Page> pages;
    QStringList messages;
    QString error;
    bool stopped = false;
    try {
        // Declared before the builder, so that it outlives the builder that is handed its bare
        // pointer. Being inside the try, an Error thrown while it is made ends up in the error bar
        // too.
        const std::unique_ptr<PrintEvents> events =
            m_eventsFactory ? m_eventsFactory(m_report)
                            : std::make_unique<script::ReportScript>(m_report);
        PageBuilder builder(m_report, QDateTime::currentDateTime(), events.get());
        // The pointer is tested before takePage because calling a member of a deleted page would
        // already be invalid.
        pages = builder.build([&](Page page) { return alive && takePage(std::move(page), alive); });
        stopped = builder.stopped();
        messages = builder.messages();
    } catch (const Error& failure) {
        // Calculation code that fails, rows that cannot be read: the run
        // stops, and the page says why instead of showing nothing.
        error = failure.message();
    }
    if (!alive)
        return; // the window went away during the run
    // Cleared before finishRun, which queues a waiting print or export that is meant to find the
    // run over.
    m_running = false;
    if (stopped)
        return; // what stopped it has already put the page right
    finishRun(std::move(pages), std::move(messages), std::move(error));
}

// One page of the run going: shown with the first, then every few
// centiseconds the window handles what happened meanwhile (scrolling,
// zoom, typing, an edit that stops the run). False stops the run.
bool PreviewPage::takePage(Page page, const QPointer<PreviewPage>& alive) {
    constexpr qint64 eventsEveryMs = 30;
    if (m_stopRequested)
        return false;
    // Adding a page can move the whole vector to other memory, which would leave the view pointing
    // at the old place. Comparing the start address before and after shows whether that happened.
    const Page* before = m_pages.data();
    m_pages.push_back(std::move(page));
    // The first page is shown without delay, later ones in batches: if a page takes 10 ms, pages
    // 1, 4 and 7 update the window and those between are only stored.
    if (m_pages.size() > 1 && m_sinceEvents.elapsed() < eventsEveryMs) {
        if (m_pages.data() != before)
            updateView(); // the page shown moved in memory
        return true;
    }
    // The widgets must agree with m_pages before events are handled, as these may paint, scroll or
    // change the page.
    pagesGrew();
    setProgress(runningProgress(), true);
    QCoreApplication::processEvents();
    // The pointer belongs to layOut's stack frame, so it can still be read when this object is
    // gone.
    if (!alive)
        return false; // deleted by an event: nothing of it may be touched
    // Restarted after the events, so that time spent on them does not count and the layout gets
    // its full share before the next stop.
    m_sinceEvents.restart();
    return !m_stopRequested;
}

void PreviewPage::pagesGrew() {
    // The list needs the new rows and the spin box its new range before searchNewPages, which may
    // go straight to one of the new pages.
    m_thumbnailModel->grow();
    {
        // Raising the minimum from 0 to 1 changes the value, and without the blocker that would
        // call showPage.
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setRange(1, pageCount());
    }
    searchNewPages();
    updateView();
}

void PreviewPage::finishRun(std::vector<Page> pages, QStringList messages, QString error) {
    m_messages = std::move(messages);
    m_error = std::move(error);
    // A failed run drops the waiting print or export and the pages shown so far. m_error is set
    // before pagesChanged, which then shows it in place of the pages.
    if (!m_error.isEmpty()) {
        m_afterRun = {};
        m_pages.clear();
        pagesChanged();
        setProgress({}, false);
        return;
    }
    // The same pages with their totals of pages written in.
    m_pages = std::move(pages);
    // Keeps the reader on the page chosen during the run. The inner max matters without pages: the
    // upper bound would be -1, and std::clamp needs one not below the lower.
    m_current = std::clamp(m_current, 0, std::max(pageCount() - 1, 0));
    m_thumbnailModel->pagesReplaced();
    {
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setRange(m_pages.empty() ? 0 : 1, pageCount());
    }
    showRunOutcome();
    // Has to come before updateView, which uses the matches as indexes into the pages just put in
    // place.
    rematch();
    updateView();
    setProgress(pageCount() == 1 ? QStringLiteral("1 página")
                                 : QStringLiteral("%1 páginas").arg(pageCount()),
                false);
    // The action is queued to start from the event loop once layOut and refresh have returned,
    // instead of opening its dialog on top of them. The exchange empties m_afterRun first, so it
    // runs once, and with this page as context it is dropped if the page is deleted meanwhile.
    if (m_afterRun)
        QMetaObject::invokeMethod(this, std::exchange(m_afterRun, {}), Qt::QueuedConnection);
}

QString PreviewPage::runningProgress() const {
    QString text = m_pages.empty() ? QStringLiteral("Paginando...")
                                   : QStringLiteral("Paginando: página %1…").arg(pageCount());
    if (m_afterRun)
        text += QStringLiteral(" (imprime ou exporta ao terminar)");
    return text;
}

void PreviewPage::setProgress(const QString& text, bool running) {
    // The text is kept only while a run goes; a closing text such as the number of pages goes out
    // with the signal alone.
    m_progress = running ? text : QString();
    Q_EMIT runProgressed(text, running);
}

// A print or export asked for while a run goes waits for its end.
void PreviewPage::whenRunEnds(std::function<void()> action) {
    // There is room for one action, so a later request replaces an earlier one. The progress is
    // sent again because its text now mentions the wait.
    m_afterRun = std::move(action);
    setProgress(runningProgress(), true);
}

void PreviewPage::showPages(std::vector<Page> pages) {
    // The stopped run returns from layOut without calling finishRun, so the pages set here are not
    // overwritten by its result.
    if (m_running)
        stopRun();
    m_pages = std::move(pages);
    m_messages.clear();
    m_error.clear();
    pagesChanged();
}

// Brings everything that depends on m_pages into line after its content was replaced. The search
// runs even with the find bar closed, with an empty text, because matches left over would index
// into the old pages. Going back to page 0 comes first, as the search starts from the current
// page.
void PreviewPage::pagesChanged() {
    m_current = 0;
    m_thumbnailModel->setPages(&m_pages);
    {
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setRange(m_pages.empty() ? 0 : 1, pageCount());
    }
    showRunOutcome();
    // A search stays open over a new run: its matches are those of the new pages.
    find(m_findBar->isVisible() ? m_findText->text() : QString());
    updateView();
}

void PreviewPage::showRunOutcome() {
    m_messageBar->setText(m_messages.join(u'\n'));
    m_messageBar->setVisible(!m_messages.isEmpty());
    m_errorBar->setText(m_error);
    m_errorBar->setVisible(!m_error.isEmpty());
    // An error takes the place of the pages, whereas messages appear above pages that stay
    // visible.
    m_scroll->setVisible(m_error.isEmpty());
    m_thumbnails->setVisible(m_error.isEmpty());
}

void PreviewPage::showPage(int index) {
    if (m_pages.empty())
        return;
    // Callers may pass a page beyond either end: going back from page 0 asks for -1 and stays on
    // 0.
    m_current = std::clamp(index, 0, pageCount() - 1);
    updateView();
}

void PreviewPage::setZoom(Zoom zoom) {
    m_zoom = zoom;
    updateView();
}

void PreviewPage::setZoomPercent(int percent) {
    // Set before setZoom, which redraws with it at once.
    m_percent = std::clamp(percent, minimumZoom, maximumZoom);
    setZoom(Zoom::Percent);
}

void PreviewPage::zoomIn() {
    // Starts from the percentage on screen, also under a fitted zoom: from a fit of 137 the next
    // step is 150, and zoomOut gives 125. The comparison is strict, so 100 goes on to 125 instead
    // of staying. Either way the fitted zoom is left, since setZoomPercent switches to Percent.
    const int now = zoomPercent();
    for (int step : zoomSteps)
        if (step > now)
            return setZoomPercent(step);
    setZoomPercent(maximumZoom);
}

void PreviewPage::zoomOut() {
    const int now = zoomPercent();
    for (auto step = std::rbegin(zoomSteps); step != std::rend(zoomSteps); ++step)
        if (*step < now)
            return setZoomPercent(*step);
    setZoomPercent(minimumZoom);
}

int PreviewPage::zoomPercent() const {
    if (m_zoom == Zoom::Percent)
        return m_percent;
    // At 96 dpi a page 210000 units wide fitted into 600 pixels has a scale of 0.002857 against an
    // actual one of 0.00378, which gives 76 percent. The figure serves for stepping; the drawing
    // keeps the exact scale.
    return std::clamp(int(std::lround(100 * shownScale() / actualScale())), minimumZoom,
                      maximumZoom);
}

// Screen pixels per thousandth of a millimetre; the fitted zooms use the
// exact fit, never a rounded percentage that would overflow the window.
double PreviewPage::shownScale() const {
    // Without pages there is nothing to fit, and m_current would index an empty vector.
    if (m_zoom == Zoom::Percent || m_pages.empty())
        return m_percent * actualScale() / 100;
    const Page& page = m_pages[std::size_t(m_current)];
    // The 24 is PageView's margin of 12 on both sides; if that margin changes, this has to change
    // with it.
    const QSize room = m_scroll->viewport()->size() - QSize(24, 24);
    double scale = double(room.width()) / page.size.width();
    if (m_zoom == Zoom::WholePage)
        scale = std::min(scale, double(room.height()) / page.size.height());
    // In a very small window the room left can be zero or negative, so a lower limit keeps the
    // scale positive.
    return std::max(scale, 0.0005);
}

// Reads what was typed in the zoom box ("150", "150%", "150 %"); anything
// else puts back the zoom in force.
void PreviewPage::applyTypedZoom() {
    QString typed = m_zoomBox->currentText();
    typed.remove(u'%');
    bool number = false;
    // An empty box, a word or a fraction such as 12.5 fails here, and updateView then writes the
    // zoom in force back. A whole number out of range is accepted and clamped by setZoomPercent.
    const int percent = typed.trimmed().toInt(&number);
    if (number)
        setZoomPercent(percent);
    else
        updateView();
}

double PreviewPage::actualScale() const {
    // An inch is 25400 thousandths of a millimetre, so 96 dpi gives 0.00378 pixels per unit, and a
    // page 210000 units wide takes about 793 pixels at 100 percent.
    return logicalDpiX() / 25400.0;
}

bool PreviewPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                zoomIn();
            else if (wheel->angleDelta().y() < 0)
                zoomOut();
            // Consumes the event even when there is no vertical movement, so that the page does
            // not scroll while Ctrl is held.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString PreviewPage::statusText() const {
    return m_status->text();
}

void PreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fitted zooms depend on the viewport's size, so the scale is worked out again.
    updateView();
}

// Leaving the page or closing the window stops a run; a minimized window
// (a hide the system sends) keeps it.
void PreviewPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        cancelRun();
}

void PreviewPage::openFind() {
    // With the bar already open only the focus moves, and the match reached so far stays current.
    if (!m_findBar->isVisible()) {
        m_findBar->show();
        find(m_findText->text()); // the words left in the box mark the pages again
    }
    m_findText->setFocus();
    m_findText->selectAll();
}

// Closing the find bar takes its marks off the pages.
void PreviewPage::closeFind() {
    // The words stay in the line edit, where openFind finds them again; only the search itself is
    // emptied.
    m_findBar->hide();
    find(QString());
    m_scroll->setFocus();
}

void PreviewPage::find(const QString& text) {
    m_needle = text;
    m_matches = findText(m_pages, text);
    m_searchedPages = m_pages.size();
    // The old index belongs to the list just replaced and may lie beyond the new one, so it is
    // dropped before anything redraws.
    m_currentMatch = -1;
    showMatchCount();
    // The first match from the page shown onwards, as a reader expects.
    const auto from =
        std::find_if(m_matches.begin(), m_matches.end(),
                     [this](const TextMatch& match) { return match.page >= m_current; });
    // With matches on pages 0, 2 and 5 and page 3 shown, the third is chosen; with page 6 shown
    // none follows, and the search wraps round to the first.
    if (!m_matches.empty())
        showMatch(from == m_matches.end() ? 0 : int(from - m_matches.begin()));
    else
        updateView();
}

void PreviewPage::showMatchCount() {
    if (m_needle.isEmpty())
        m_findStatus->clear();
    else if (m_matches.empty())
        m_findStatus->setText(QStringLiteral("Texto não encontrado"));
    else
        m_findStatus->setText(m_matches.size() == 1
                                  ? QStringLiteral("1 ocorrência")
                                  : QStringLiteral("%1 ocorrências").arg(m_matches.size()));
}

// A search open during a run goes on over the pages that come; the first
// match to turn up is shown when there was none.
void PreviewPage::searchNewPages() {
    if (m_needle.isEmpty() || m_searchedPages >= m_pages.size())
        return;
    // Starting where the last search ended reads each page once, and appending the result keeps
    // the matches in page order.
    const std::vector<TextMatch> found = findText(m_pages, m_needle, m_searchedPages);
    m_searchedPages = m_pages.size();
    const bool first = m_matches.empty();
    m_matches.insert(m_matches.end(), found.begin(), found.end());
    showMatchCount();
    // Jumps only if there was no match before, so a reader already standing on one is not moved as
    // more come in.
    if (first && !m_matches.empty())
        showMatch(0);
}

// The run's final pages differ from those shown only in their totals of
// pages: the matches are taken again, staying on the one shown.
void PreviewPage::rematch() {
    // Copied by value before m_matches is replaced. The same page and command index identify it in
    // the new list; if it is not there the index becomes -1, and findNext then starts from the
    // first match. Unlike find, this does not change the page shown.
    const std::optional<TextMatch> shown =
        m_currentMatch >= 0 ? std::optional(m_matches[std::size_t(m_currentMatch)]) : std::nullopt;
    m_matches = findText(m_pages, m_needle);
    m_searchedPages = m_pages.size();
    const auto at = shown ? std::find(m_matches.begin(), m_matches.end(), *shown) : m_matches.end();
    m_currentMatch = at == m_matches.end() ? -1 : int(at - m_matches.begin());
    showMatchCount();
}

void PreviewPage::findNext() {
    if (m_matches.empty())
        return;
    // Wraps from the last match to the first, and turns -1, no current match, into 0.
    showMatch((m_currentMatch + 1) % int(m_matches.size()));
}

void PreviewPage::findPrevious() {
    if (m_matches.empty())
        return;
    const int count = int(m_matches.size());
    // Adding the count keeps the left side from going negative, where % would give a negative
    // index. Of 3 matches, 0 leads to 2 and 2 to 1; -1 is taken as 0 and leads to 2.
    showMatch((std::max(m_currentMatch, 0) + count - 1) % count);
}

void PreviewPage::showMatch(int index) {
    // Set before showPage, whose updateView reads it to pick the box marked as current. The index
    // must lie within m_matches; the callers make sure of that.
    m_currentMatch = index;
    const TextMatch& match = m_matches[std::size_t(index)];
    showPage(match.page);
    const DrawCommand& command =
        m_pages[std::size_t(match.page)].commands[std::size_t(match.command)];
    // Only after showPage does the view have this page's scale, which in the fitted zooms depends
    // on the page's size.
    const QRect shown = m_view->viewRect(command.rect);
    // The margins are half the box plus 20 pixels around its centre, so the whole box scrolls into
    // view: 70 and 30 for a box of 100 by 20.
    m_scroll->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 20,
                            shown.height() / 2 + 20);
}

// Sets the widgets from m_current, the zoom, the pages and the matches. Other methods change those
// fields first and then call this, so it may run at any time when they agree with each other, and
// running it twice does no harm.
void PreviewPage::updateView() {
    const bool any = !m_pages.empty();
    // While the run goes, the count is of the pages so far.
    m_status->setText(any ? QStringLiteral("Página %1 de %2%3")
                                .arg(m_current + 1)
                                .arg(pageCount())
                                .arg(runGoingOn() ? QStringLiteral("…") : QString())
                          : QString());
    m_first->setEnabled(any && m_current > 0);
    m_previous->setEnabled(any && m_current > 0);
    m_next->setEnabled(any && m_current < pageCount() - 1);
    m_last->setEnabled(any && m_current < pageCount() - 1);
    m_pageNumber->setEnabled(any);
    {
        // Without the blocker the new value would call showPage, which calls this method again.
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setValue(m_current + 1);
    }
    // In Percent the box shows the figure as text, because it need not be among the entries, such
    // as a typed 110%.
    const int zoomIndex = m_zoom == Zoom::Percent ? -1 : m_zoomBox->findData(-int(m_zoom) - 1);
    if (zoomIndex >= 0)
        m_zoomBox->setCurrentIndex(zoomIndex);
    else
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(m_percent));
    if (!any) {
        m_view->setPage(nullptr, 1);
        m_view->setHighlights({}, -1);
        return;
    }
    // Makes the list report a new current row, but that row already equals m_current, so the
    // handler in the constructor does nothing.
    m_thumbnails->setCurrentIndex(m_thumbnailModel->index(m_current));
    const Page& page = m_pages[std::size_t(m_current)];
    m_view->setPage(&page, shownScale());
    std::vector<QRect> boxes;
    int current = -1;
    for (std::size_t index = 0; index < m_matches.size(); ++index) {
        if (m_matches[index].page != m_current)
            continue;
        // Turns the index among all matches into one among this page's boxes. With matches on
        // pages 0, 2, 2 and 3 and the third one current, page 2 gets two boxes and current is 1.
        if (int(index) == m_currentMatch)
            current = int(boxes.size());
        boxes.push_back(page.commands[std::size_t(m_matches[index].command)].rect);
    }
    m_view->setHighlights(std::move(boxes), current);
}

QString PreviewPage::documentTitle() const {
    const QString file = m_report.templateSettings().fileName;
    // Only the last suffix is cut off, so sales.v2.xml gives sales.v2. The result names the print
    // job and is the proposed name for exports.
    return file.isEmpty() ? m_report.componentName() : QFileInfo(file).completeBaseName();
}

void PreviewPage::print() {
    // When the run ends, the whole method is called again from the top and tests for pages anew.
    if (runGoingOn())
        return whenRunEnds([this] { print(); });
    if (m_pages.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentTitle());
    printer.setFromTo(1, pageCount());
    const Page& first = m_pages.front();
    // Page sizes are in thousandths of a millimetre, so 210000 by 297000 becomes 210 by 297 mm.
    printer.setPageSize(QPageSize(QSizeF(first.size) / 1000.0, QPageSize::Millimeter));
    // Page coordinates count from the edge of the paper; a margin would shift everything drawn.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, pageCount());
    dialog.setOptions(
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printTo(printer))
        QMessageBox::critical(this, window()->windowTitle(),
                              QStringLiteral("Não foi possível imprimir."));
}

namespace {

PrintChoice printChoice(const QPrinter& printer, int current) {
    PrintChoice choice;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        choice.range = PrintChoice::Range::PageRange;
        break;
    case QPrinter::CurrentPage:
        choice.range = PrintChoice::Range::CurrentPage;
        break;
    // Any other setting of the dialog keeps the default of all pages. The numbers below are copied
    // regardless, since pagesToPrint reads them only for the range they belong to.
    default:
        break;
    }
    choice.from = printer.fromPage();
    choice.to = printer.toPage();
    choice.current = current;
    // A printer that makes the copies itself gets each page once.
    choice.copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    choice.collate = printer.collateCopies();
    return choice;
}

} // namespace

bool PreviewPage::printTo(QPrinter& printer) {
    // Has to be worked out before the printer's range is reset below, because printChoice reads
    // the user's choice from the printer. Nothing to print counts as success, so no error box
    // appears.
    const std::vector<int> chosen = pagesToPrint(printChoice(printer, m_current), pageCount());
    if (chosen.empty())
        return true;
    // The pages are printed one by one as chosen; the printer must not skip
    // any of them again by its own range.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Dots per thousandth of a millimetre: at 1200 dpi this is 0.0472, and a page 210000 units
    // wide takes about 9921 dots.
    const double scale = printer.resolution() / 25400.0;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        // Beginning to paint has already opened the first sheet, so a new one is needed only
        // between pages.
        if (index > 0)
            printer.newPage();
        // Without save and restore the scale would multiply with each page, and the second would
        // already be drawn at its square.
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, m_pages[std::size_t(chosen[index])]);
        painter.restore();
    }
    return painter.end();
}

void PreviewPage::saveAsPdf() {
    exportAs(ExportKind::Pdf);
}

namespace {

struct ExportChoice {
    PreviewPage::ExportKind kind;
    const char* name;   // the menu action's object name
    const char* text;   // the menu's entry
    const char* title;  // the save dialog's title
    const char* filter; // the save dialog's filter
    const char* suffix;
};

// The menu lists its entries in this order, and the save dialog takes its texts from here. A new
// kind needs a row here as well as a case in runExport.
constexpr ExportChoice exportChoices[] = {
    {PreviewPage::ExportKind::Pdf, "exportPdf", "PDF...", "Exportar como PDF",
     "Documentos PDF (*.pdf)", "pdf"},
    {PreviewPage::ExportKind::Xlsx, "exportXlsx", "Planilha XLSX...", "Exportar como planilha",
     "Planilhas XLSX (*.xlsx)", "xlsx"},
    {PreviewPage::ExportKind::Csv, "exportCsv", "CSV...", "Exportar as linhas de detalhe como CSV",
     "Arquivos CSV (*.csv)", "csv"},
    {PreviewPage::ExportKind::Png, "exportPng", "Imagens PNG...",
     "Exportar páginas como PNG: prefixo dos arquivos", "Imagens PNG (*.png)", "png"},
};

const ExportChoice& exportChoice(PreviewPage::ExportKind kind) {
    for (const ExportChoice& choice : exportChoices) {
        if (choice.kind == kind)
            return choice;
    }
    // Reached only for a kind without a row in the table, which would be undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace

QMenu* PreviewPage::buildExportMenu() {
    auto* menu = new QMenu(this);
    for (const ExportChoice& choice : exportChoices) {
        QAction* action = menu->addAction(QString::fromUtf8(choice.text));
        action->setObjectName(QString::fromLatin1(choice.name));
        // The kind is captured by value, as the action outlives the loop.
        connect(action, &QAction::triggered, this, [this, kind = choice.kind] { exportAs(kind); });
    }
    return menu;
}

// Returns an empty path when the user cancels, which exportAs takes as the end of the export.
QString PreviewPage::askExportPath(ExportKind kind) {
    const ExportChoice& choice = exportChoice(kind);
    const QString suffix = QString::fromLatin1(choice.suffix);
    // The titles contain accented letters in UTF-8, so they must not be read as Latin-1 like the
    // plain names and suffixes.
    QFileDialog dialog(this, QString::fromUtf8(choice.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QString::fromUtf8(choice.filter));
    if (kind == ExportKind::Png) {
        // Names a prefix, not one file: the pages become PREFIX-1.png, ...
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(documentTitle());
    } else {
        // Added by the dialog when the typed name has no suffix.
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(documentTitle() + u'.' + suffix);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().first();
    // A prefix typed as sales.PNG is cut by four characters to sales, so that the suffix does not
    // end up in the middle of the file names.
    if (kind == ExportKind::Png && path.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        path.chop(suffix.size() + 1);
    return path;
}

ExportResult PreviewPage::runExport(ExportKind kind, const QString& path,
                                    const ExportProgress& progress) {
    // Without a default branch, compilers can warn when a kind has no case. The CSV export also
    // needs the report; the others work from the pages alone.
    switch (kind) {
    case ExportKind::Pdf:
        return writePdf(m_pages, path, documentTitle(), progress);
    case ExportKind::Xlsx:
        return writeXlsx(m_pages, path, documentTitle(), progress);
    case ExportKind::Csv:
        return writeDetailCsv(m_report, m_pages, path, progress);
    case ExportKind::Png:
        return writePngPages(m_pages, path, 150, progress);
    }
    Q_UNREACHABLE();
}

void PreviewPage::exportAs(ExportKind kind) {
    if (runGoingOn())
        return whenRunEnds([this, kind] { exportAs(kind); });
    if (m_pages.empty())
        return;
    const QString path = askExportPath(kind);
    if (path.isEmpty())
        return;
    QProgressDialog progressDialog(QStringLiteral("Exportando..."), QStringLiteral("Cancelar"), 0,
                                   pageCount(), this);
    progressDialog.setObjectName(QStringLiteral("exportProgress"));
    progressDialog.setWindowTitle(window()->windowTitle());
    // Blocks input to the window while the export reads m_pages, and also makes setValue handle
    // events, without which the cancel button would not respond.
    progressDialog.setWindowModality(Qt::WindowModal);
    progressDialog.setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself on reaching the maximum, even if the export
    // had not returned yet.
    progressDialog.setAutoReset(false);
    const auto progress = [this, &progressDialog](int done, int total) {
        progressDialog.setMaximum(total);
        progressDialog.setValue(done); // a modal progress dialog takes its events here
        Q_EMIT exportProgressed(done, total);
        // The answer tells the exporter whether to go on; it turns false once the user has
        // cancelled.
        return !progressDialog.wasCanceled();
    };
    try {
        runExport(kind, path, progress);
    } catch (const Error& error) {
        // Closed first, so that the error box does not appear together with a progress dialog for
        // an export that is over.
        progressDialog.close();
        QMessageBox::critical(this, window()->windowTitle(), error.message());
    }
}

} // namespace reportengine::designer
