#include "widgets/category_dot.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Drawn at twice the size so it stays round on high-density screens.
QIcon dot(const QColor& color, int diameter, int box) {
    QPixmap pixmap(box * 2, box * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const int inset = box - diameter; // (box - diameter) / 2, doubled
    painter.drawEllipse(QRect(inset, inset, diameter * 2, diameter * 2));
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace

QIcon categoryDotIcon(const QColor& color, int diameter) {
    return dot(color, diameter, diameter);
}

QIcon categoryMenuIcon(const QColor& color) {
    return dot(color, 8, 16);
}
