#include "widgets/decorative_background.h"

#include <QPainter>
#include <QRadialGradient>

DecorativeBackground::DecorativeBackground(Direction direction, QWidget* parent)
    : QWidget(parent), m_direction(direction) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool DecorativeBackground::isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

void DecorativeBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(palette());
    const QRectF area = rect();

    const QPointF end = m_direction == Direction::vertical ? area.bottomLeft() : area.bottomRight();
    QLinearGradient gradient(area.topLeft(), end);
    gradient.setColorAt(0, QColor(dark ? "#10131b" : "#f6f8fc"));
    gradient.setColorAt(1, QColor(dark ? "#1a1f2e" : "#e6ecf8"));
    p.fillRect(area, gradient);

    // Two discs that fade out at their rim.
    auto disc = [&](QPointF centre, qreal radius, QColor colour, qreal strength) {
        QRadialGradient glow(centre, radius);
        colour.setAlphaF(float(strength));
        glow.setColorAt(0, colour);
        colour.setAlphaF(0);
        glow.setColorAt(1, colour);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, radius, radius);
    };
    const qreal size = std::max(area.width(), area.height());
    const QColor accent = palette().color(QPalette::Highlight);
    disc(QPointF(area.width() * 0.12, area.height() * 0.15), size * 0.38, accent, dark ? 0.30 : 0.20);
    disc(QPointF(area.width() * 0.88, area.height() * 0.85), size * 0.34, QColor("#8b5cf6"),
         dark ? 0.26 : 0.16);
}
