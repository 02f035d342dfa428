#include "exports.h"

#include "reportengine/error.h"
#include "reportengine/render/pagepainter.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace reportengine {

namespace {

constexpr double micrometresPerInch = 25400;

QImage pageImage(const Page& page, int dotsPerInch) {
    const double scale = dotsPerInch / micrometresPerInch;
    QImage image(int(std::lround(page.size.width() * scale)),
                 int(std::lround(page.size.height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMetre = int(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, page);
    return image;
}

void removeWritten(const QString& prefix, int count) {
    for (int n = 1; n <= count; ++n)
        QFile::remove(pngPagePath(prefix, n));
}

} // namespace

QString pngPagePath(const QString& prefix, int pageNumber) {
    return QStringLiteral("%1-%2.png").arg(prefix).arg(pageNumber);
}

ExportResult writePngPages(const std::vector<Page>& pages, const QString& prefix, int dotsPerInch,
                           const ExportProgress& progress) {
    if (dotsPerInch < 1)
        throw Error(QStringLiteral("Resolução inválida: %1 dpi").arg(dotsPerInch));
    const int total = int(pages.size());
    for (int p = 0; p < total; ++p) {
        if (progress && !progress(p, total)) {
            removeWritten(prefix, p);
            return ExportResult::Cancelled;
        }
        const QString path = pngPagePath(prefix, p + 1);
        if (!pageImage(pages[std::size_t(p)], dotsPerInch).save(path, "PNG")) {
            removeWritten(prefix, p);
            throw Error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(path));
        }
    }
    if (progress)
        progress(total, total);
    return ExportResult::Written;
}

} // namespace reportengine
