// The icon: a round face on a tile, in five flat colours (no smoothing) so that it stays
// within a 16-colour palette and reads at 16 pixels.
#include "app/qt/windowicon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap DrawFace(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const qreal s = size / 32.0;
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(0, 0, 32, 32);
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(10, 10, 4, 5));
    p.drawEllipse(QRectF(18, 10, 4, 5));
    p.setPen(QPen(QColor(128, 0, 0), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 11, 14, 11), 200 * 16, 140 * 16);
    return pixmap;
}

} // namespace

QIcon MakeWindowIcon() {
    QIcon icon;
    icon.addPixmap(DrawFace(32));
    icon.addPixmap(DrawFace(16));
    return icon;
}
