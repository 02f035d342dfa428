// The preview over a long run: showing the first page of 1,000, searching
// all their printed lines, and drawing one thumbnail. Pages are made in
// memory (a listing of 45 lines a page) so the figures are the preview's own.
#include "reportengine/designer/preview/pagechoice.h"
#include "reportengine/designer/preview/previewpage.h"
#include "reportengine/model/report.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>

#include <cstdio>

using namespace reportengine;

namespace {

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
    return 0;
}
