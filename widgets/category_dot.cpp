#include "widgets/category_dot.h"

#include <QPainter>
#include <QPixmap>

QIcon categoryDotIcon(const QColor& color, int diameter) {
    // Drawn at twice the size so it stays round on high-density screens.
    QPixmap pixmap(diameter * 2, diameter * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(pixmap.rect());
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}
