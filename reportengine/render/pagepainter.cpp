#include "reportengine/render/pagepainter.h"

#include "reportengine/error.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace reportengine {

namespace {

constexpr int micrometresPerInch = 25400;
constexpr double micrometresPerPoint = 25400.0 / 72.0;

QFont fontFor(const FontSpec& fontSpec) {
    QFont font(fontSpec.family);
    // Pixels are micrometres here, so the size goes in as a pixel size.
    font.setPixelSize(std::max(1, int(std::lround(fontSpec.pointSize * micrometresPerPoint))));
    font.setBold(fontSpec.bold);
    font.setItalic(fontSpec.italic);
    font.setUnderline(fontSpec.underline);
    font.setStrikeOut(fontSpec.strikeOut);
    return font;
}

Qt::Alignment alignmentFor(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return Qt::AlignHCenter | Qt::AlignTop;
    case TextAlign::Right:
        return Qt::AlignRight | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

void paintCommand(QPainter& painter, const DrawCommand& command) {
    switch (command.kind) {
    case DrawCommand::Kind::Text:
        painter.setFont(fontFor(command.font));
        painter.setPen(command.font.color);
        painter.drawText(command.rect,
                         int(alignmentFor(command.align)) | Qt::TextSingleLine | Qt::TextDontClip,
                         command.text);
        break;
    case DrawCommand::Kind::Line:
        painter.setPen(QPen(command.pen, std::max(1, command.penWidth)));
        painter.drawLine(command.line);
        break;
    case DrawCommand::Kind::Rect:
        painter.setPen(command.pen.alpha() == 0 ? QPen(Qt::NoPen)
                                                : QPen(command.pen, std::max(1, command.penWidth)));
        painter.setBrush(command.brush);
        painter.drawRect(command.rect);
        break;
    case DrawCommand::Kind::Image: {
        const QImage image = QImage::fromData(command.image);
        if (!image.isNull())
            painter.drawImage(QRectF(command.rect), image);
        break;
    }
    }
}

} // namespace

void paintPage(QPainter& painter, const Page& page) {
    painter.save();
    for (const DrawCommand& command : page.commands)
        paintCommand(painter, command);
    painter.restore();
}

void writePdf(const std::vector<Page>& pages, const QString& path, const QString& title) {
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, probe.errorString()));
    probe.close();

    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Folhastro"));
    writer.setResolution(micrometresPerInch);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QSizeF millimetres(pages[i].size.width() / 1000.0, pages[i].size.height() / 1000.0);
        writer.setPageSize(QPageSize(millimetres, QPageSize::Millimeter));
        if (i == 0 && !painter.begin(&writer))
            throw Error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(path));
        if (i > 0)
            writer.newPage();
        paintPage(painter, pages[i]);
    }
    if (painter.isActive())
        painter.end();
}

} // namespace reportengine
