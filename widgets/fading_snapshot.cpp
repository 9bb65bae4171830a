#include "widgets/fading_snapshot.h"

#include <QPaintEvent>
#include <QPainter>

FadingSnapshot::FadingSnapshot(const QPixmap& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
}

void FadingSnapshot::setOpacity(double opacity) {
    m_opacity = opacity;
    update();
}

void FadingSnapshot::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QRectF area(event->rect());
    const qreal scale = m_picture.devicePixelRatio();
    p.drawPixmap(area, m_picture, QRectF(area.topLeft() * scale, area.size() * scale));
}
