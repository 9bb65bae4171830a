#include "widgets/frosted_card.h"

#include "widgets/decorative_background.h"

#include <QPainter>
#include <QPainterPath>

FrostedCard::FrostedCard(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
}

void FrostedCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(dark ? 0.82f : 0.86f);
    QColor border = dark ? QColor(255, 255, 255, 30) : QColor(255, 255, 255, 200);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 20, 20);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}
