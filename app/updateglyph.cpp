#include "updateglyph.h"

#include <QPainter>
#include <QPolygon>

namespace folhastro {

QPixmap updateGlyph() {
    QPixmap glyph(16, 15);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Arrow: shaft, then the head.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 0));
    painter.drawRect(6, 1, 4, 5);
    painter.drawPolygon(QPolygon({QPoint(2, 6), QPoint(13, 6), QPoint(8, 11), QPoint(7, 11)}));

    // Tray: a base with raised ends.
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRect(1, 13, 14, 2);
    painter.drawRect(1, 10, 2, 3);
    painter.drawRect(13, 10, 2, 3);
    return glyph;
}

} // namespace folhastro
