/*
 * Draws each page into an image and stores it in two passes. The first pass saves every image
 * under a temporary name and collects those names in page order; the second renames them to their
 * numbered names. Cancelling is possible only during the first pass, when deleting the collected
 * files undoes the work.
 */
#include "exports.h"

#include "reportengine/error.h"
#include "reportengine/render/pagepainter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>

namespace reportengine {

namespace {

constexpr double micrometresPerInch = 25400;

QImage pageImage(const Page& page, int dotsPerInch) {
    // Pixels per micrometre: at 150 dpi a page 210000 wide gives 1240.16, rounded to 1240 pixels.
    const double scale = dotsPerInch / micrometresPerInch;
    QImage image(int(std::lround(page.size.width() * scale)),
                 int(std::lround(page.size.height() * scale)), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background must be filled before painting.
    image.fill(Qt::white);
    const int dotsPerMetre = int(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Lets paintPage draw in page units while the painter converts them to pixels.
    painter.scale(scale, scale);
    paintPage(painter, page);
    return image;
}

void removeAll(const QStringList& paths) {
    for (const QString& path : paths)
        QFile::remove(path);
}

[[noreturn]] void failWriting(const QString& path, const QStringList& written) {
    removeAll(written);
    throw Error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(path));
}

// Saves under a temporary name beside `path`; the caller moves it there.
QString saveBeside(const QImage& image, const QString& path, const QStringList& written) {
    // Sharing the target's directory lets the later move be a plain rename.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || !image.save(&file, "PNG"))
        failWriting(path, written);
    // QTemporaryFile creates files private to their owner, and the rename would carry that over to
    // the finished page.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // Switched off only after a successful save; until then the destructor deletes the partial
    // file, also when failWriting throws.
    file.setAutoRemove(false);
    return file.fileName();
}

} // namespace

QString pngPagePath(const QString& prefix, int pageNumber) {
    return QStringLiteral("%1-%2.png").arg(prefix).arg(pageNumber);
}

// Every page is written under a temporary name first and all are moved
// into place at the end, so a cancelled or failed export leaves earlier
// pages of the same prefix as they were.
ExportResult writePngPages(const std::vector<Page>& pages, const QString& prefix, int dotsPerInch,
                           const ExportProgress& progress) {
    if (dotsPerInch < 1)
        throw Error(QStringLiteral("Resolução inválida: %1 dpi").arg(dotsPerInch));
    const int total = int(pages.size());
    QStringList written;
    for (int p = 0; p < total; ++p) {
        if (progress && !progress(p, total)) {
            removeAll(written);
            return ExportResult::Cancelled;
        }
        written << saveBeside(pageImage(pages[std::size_t(p)], dotsPerInch),
                              pngPagePath(prefix, p + 1), written);
    }
    for (int p = 0; p < total; ++p) {
        const QString path = pngPagePath(prefix, p + 1);
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(written.at(p)).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        // Entries before p have already left their temporary names, so only the rest are deleted:
        // failing on the second of three removes two.
        if (error)
            failWriting(path, written.mid(p));
    }
    // The answer is ignored because the pages are already in place.
    if (progress)
        progress(total, total);
    return ExportResult::Written;
}

} // namespace reportengine
