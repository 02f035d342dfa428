// The preview over a long run.
//
// - Pages made in memory (a listing of 45 lines a page), so the figures are
//   the preview's own: showing the first page of 1,000, searching all their
//   printed lines, and drawing one thumbnail.
// - A listing laid out from its rows into 1,000 pages while the preview
//   shows them: wall-clock time from the start of the run to the first page
//   drawn in the preview, and to the end of the run (every page in, totals
//   of pages written), over several runs; once with "Página X de Y" only
//   (one pass), once with calculation code that reads Report.PageCount (a
//   first pass that draws nothing, then the pages).
//
//   bench_preview [PAGES [RUNS]]     1,000 pages and 5 runs unless given
#include "reportengine/data/datasource.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/designer/preview/pagechoice.h"
#include "reportengine/designer/preview/previewpage.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/script/reportscript.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

// A product listing: a title, one line per row, "Página X de Y" below.
const char* const listingTemplate = R"(object Produtos: TppReport
  DataPipeline = Itens
  PrinterSetup.mmMarginTop = 10000
  PrinterSetup.mmMarginBottom = 10000
  object Topo: TppHeaderBand
    mmHeight = 12000
    object Titulo: TppLabel
      Caption = 'Produtos em estoque'
      Font.Size = 12
      Font.Style = [fsBold]
      mmLeft = 10000
      mmHeight = 6000
      mmWidth = 150000
    end
  end
  object Linha: TppDetailBand
    mmHeight = 5000
    object Item: TppDBText
      DataPipeline = Itens
      DataField = 'ITEM'
      mmLeft = 10000
      mmHeight = 4000
      mmWidth = 18000
    end
    object Nome: TppDBText
      DataPipeline = Itens
      DataField = 'NOME'
      mmLeft = 30000
      mmHeight = 4000
      mmWidth = 110000
    end
    object Preco: TppDBText
      DataPipeline = Itens
      DataField = 'PRECO'
      Alignment = taRightJustify
      DisplayFormat = '#,0.00'
      mmLeft = 150000
      mmHeight = 4000
      mmWidth = 45000
    end
  end
  object Base: TppFooterBand
    mmHeight = 8000
    object Folha: TppSystemVariable
      VarType = vtPageNoDesc
      Alignment = taRightJustify
      mmLeft = 140000
      mmTop = 2000
      mmHeight = 4000
      mmWidth = 55000
    end
  end
end
)";

// Rows per page of the listing: the body between title and footer.
constexpr int listingRowsPerPage = (297000 - 10000 - 10000 - 12000 - 8000) / 5000;

std::unique_ptr<MemoryDataSource> listingRows(int count) {
    const QList<DataField> fields = {{u"ITEM"_s, QMetaType::fromType<int>(), 0},
                                     {u"NOME"_s, QMetaType::fromType<QString>(), 80},
                                     {u"PRECO"_s, QMetaType::fromType<double>(), 0}};
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({i + 1, u"Parafuso sextavado %1 mm, caixa com %2"_s.arg(4 + i % 20).arg(i % 90),
                     0.35 * (1 + i % 400)});
    auto source = std::make_unique<MemoryDataSource>(fields, rows);
    source->open();
    return source;
}

// When the page view first finished painting a page of the run.
class FirstPagePaint : public QObject {
public:
    FirstPagePaint(designer::PreviewPage& preview, const QElapsedTimer& clock)
        : m_preview(preview), m_clock(clock) {
        preview.findChild<QWidget*>(u"previewPageView"_s)->installEventFilter(this);
    }
    void reset() { m_seconds = -1; }
    double seconds() const { return m_seconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_seconds >= 0 || m_preview.pageCount() == 0)
            return false;
        static_cast<QObject*>(watched)->event(event); // the page painted, then the time
        m_seconds = m_clock.nsecsElapsed() / 1e9;
        return true;
    }

private:
    designer::PreviewPage& m_preview;
    const QElapsedTimer& m_clock;
    double m_seconds = -1;
};

QString loadAverage() {
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(file.readLine()).section(u' ', 0, 2);
}

struct Spread {
    double median;
    double low;
    double high;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// Runs of the listing in a shown preview; the first run only warms fonts and caches.
void timeRuns(int pageCount, int runs, bool codeReadsPageCount) {
    const std::unique_ptr<MemoryDataSource> rows = listingRows(pageCount * listingRowsPerPage);
    Pipeline pipeline(u"Itens"_s, rows.get());
    Report report;
    report.loadFromBytes(listingTemplate);
    report.bindPipelines({&pipeline});
    if (codeReadsPageCount)
        script::setReportCode(
            report, {{u"Titulo"_s, u"OnPrint"_s,
                      u"procedure TituloOnPrint;\nbegin\n  Titulo.Caption := 'Produtos em "
                      "estoque (' + IntToStr(Report.PageCount) + ' páginas)';\nend;"_s}});
    // The same layout with no preview, for what showing pages adds.
    std::vector<double> alone;
    std::vector<double> aloneFirst;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        script::ReportScript code(report);
        double firstPage = -1;
        PageBuilder(report, QDateTime::currentDateTime(), &code).build([&](Page) {
            if (firstPage < 0)
                firstPage = timer.nsecsElapsed() / 1e9;
            return true;
        });
        alone.push_back(timer.nsecsElapsed() / 1e9);
        aloneFirst.push_back(firstPage);
    }
    designer::PreviewPage preview(report);
    preview.resize(1200, 900);
    preview.show();
    QElapsedTimer clock;
    FirstPagePaint firstPaint(preview, clock);
    std::vector<double> first;
    std::vector<double> last;
    const QString loadBefore = loadAverage();
    for (int run = 0; run <= runs; ++run) {
        firstPaint.reset();
        clock.start();
        preview.refresh();
        const double end = clock.nsecsElapsed() / 1e9;
        if (run == 0)
            continue;
        first.push_back(firstPaint.seconds());
        last.push_back(end);
    }
    const Spread f = spread(first);
    const Spread l = spread(last);
    const Spread a = spread(alone);
    const Spread af = spread(aloneFirst);
    std::printf("run of %d pages from %d rows (%s): first page drawn %.3f s (%.3f to %.3f), "
                "run complete %.3f s (%.3f to %.3f); layout alone: first page %.3f s (%.3f to "
                "%.3f), all %.3f s (%.3f to %.3f); %d runs, load %s -> %s%s\n",
                preview.pageCount(), pageCount * listingRowsPerPage,
                codeReadsPageCount ? "code reads Report.PageCount: two passes" : "one pass",
                f.median, f.low, f.high, l.median, l.low, l.high, af.median, af.low, af.high,
                a.median, a.low, a.high, runs, qPrintable(loadBefore), qPrintable(loadAverage()),
                preview.errorText().isEmpty() ? ""
                                              : qPrintable(u", error: "_s + preview.errorText()));
}

std::vector<Page> listing(int pageCount) {
    std::vector<Page> pages;
    pages.reserve(std::size_t(pageCount));
    for (int number = 1; number <= pageCount; ++number) {
        Page page;
        page.number = number;
        page.size = QSize(210000, 297000);
        for (int line = 0; line < 45; ++line) {
            DrawCommand text;
            const int row = (number - 1) * 45 + line;
            text.text = QStringLiteral("%1  Cliente %2  Produto %3  R$ %4,00")
                            .arg(row)
                            .arg(row % 997)
                            .arg(row % 31)
                            .arg(row % 5000);
            text.rect = QRect(10000, 20000 + line * 5500, 180000, 5000);
            page.commands.push_back(text);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

double seconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int pageCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<Page> pages = listing(pageCount);

    Report report;
    designer::PreviewPage preview(report);
    preview.resize(1200, 900);
    preview.show();
    QElapsedTimer timer;
    timer.start();
    preview.showPages(pages);
    preview.grab(); // the first page and the visible thumbnails drawn
    std::printf("show %d pages, first page drawn: %.3f s\n", pageCount, seconds(timer));

    for (const QString& word : {QStringLiteral("cliente 996"), QStringLiteral("ausente")}) {
        timer.restart();
        const auto matches = designer::findText(pages, word);
        std::printf("search \"%s\" over %d pages: %zu matches, %.3f s\n", qPrintable(word),
                    pageCount, matches.size(), seconds(timer));
    }
    timer.restart();
    preview.find(QStringLiteral("cliente 996"));
    preview.grab();
    std::printf("search in the preview, first match shown: %.3f s\n", seconds(timer));

    auto* thumbnails = preview.findChild<QListView*>(QStringLiteral("previewThumbnails"));
    timer.restart();
    const auto picture =
        thumbnails->model()->data(thumbnails->model()->index(pageCount / 2, 0), Qt::DecorationRole);
    std::printf("one thumbnail drawn: %.4f s (%s)\n", seconds(timer),
                picture.value<QPixmap>().isNull() ? "empty" : "drawn");

    for (const bool codeReadsPageCount : {false, true})
        timeRuns(pageCount, runs, codeReadsPageCount);
    return 0;
}
