#include "reportengine/layout/page.h"

#include <QCryptographicHash>
#include <QStringList>

namespace reportengine {

namespace {

QString geometry(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

QString fontText(const FontSpec& font) {
    QString text = QStringLiteral("%1 %2").arg(font.family).arg(font.pointSize);
    if (font.bold)
        text += QStringLiteral(" bold");
    if (font.italic)
        text += QStringLiteral(" italic");
    if (font.underline)
        text += QStringLiteral(" underline");
    if (font.color != QColor(Qt::black))
        text += u' ' + font.color.name();
    return text;
}

QString alignText(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return QStringLiteral("center");
    case TextAlign::Right:
        return QStringLiteral("right");
    default:
        return QStringLiteral("left");
    }
}

QString commandText(const DrawCommand& command) {
    switch (command.kind) {
    case DrawCommand::Kind::Text:
        return QStringLiteral("text %1 %2 %3 \"%4\"")
            .arg(geometry(command.rect), fontText(command.font), alignText(command.align),
                 command.text);
    case DrawCommand::Kind::Line:
        return QStringLiteral("line %1,%2 %3,%4 width %5")
            .arg(command.line.x1())
            .arg(command.line.y1())
            .arg(command.line.x2())
            .arg(command.line.y2())
            .arg(command.penWidth);
    case DrawCommand::Kind::Rect:
        return QStringLiteral("rect %1 pen %2 brush %3")
            .arg(geometry(command.rect), command.pen.name(QColor::HexArgb),
                 command.brush.name(QColor::HexArgb));
    case DrawCommand::Kind::Image:
        return QStringLiteral("image %1 %2 bytes sha1 %3")
            .arg(geometry(command.rect))
            .arg(command.image.size())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(command.image, QCryptographicHash::Sha1)
                    .toHex()
                    .left(12)));
    }
    return {};
}

} // namespace

QString dumpPages(const std::vector<Page>& pages) {
    QStringList lines;
    for (const Page& page : pages) {
        lines << QStringLiteral("page %1 %2x%3")
                     .arg(page.number)
                     .arg(page.size.width())
                     .arg(page.size.height());
        for (const DrawCommand& command : page.commands)
            lines << QStringLiteral("  ") + commandText(command);
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace reportengine
