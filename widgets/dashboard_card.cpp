#include "widgets/dashboard_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace {

QColor shade(bool white, double opacity) {
    QColor c = white ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

CardLook adaptiveCardLook(DesktopThemePlatform platform, bool isDark, const QColor& cardColor) {
    switch (platform) {
    case DesktopThemePlatform::macos:
        return CardLook{isDark ? shade(true, 0.02) : QColor(Qt::white), 10, 0.8, shade(isDark, 0.06), false, true};
    case DesktopThemePlatform::linux:
        return CardLook{cardColor, 8, 1.0, shade(isDark, 0.07), false};
    case DesktopThemePlatform::windows:
    case DesktopThemePlatform::system:
        break;
    }
    return CardLook{cardColor, 8, 0.5, shade(isDark, 0.06), !isDark};
}

DashboardCard::DashboardCard(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
}

void DashboardCard::setLook(const CardLook& look) {
    m_look = look;
    applyClip();
    update();
}

void DashboardCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyClip();
}

void DashboardCard::applyClip() {
    if (!m_look.clipsContent || size().isEmpty()) {
        clearMask();
        return;
    }
    // The mask cuts the children too; it follows the frame's outer edge.
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), m_look.radius, m_look.radius);
    setMask(QRegion(frame.toFillPolygon().toPolygon()));
}

void DashboardCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    if (m_look.shadow) {
        p.setPen(Qt::NoPen);
        for (int spread = 1; spread <= 3; ++spread) {
            p.setBrush(shade(false, 0.02 / spread));
            p.drawRoundedRect(
                box.translated(0, 1).adjusted(-spread / 2.0, -spread / 2.0, spread / 2.0, spread / 2.0),
                m_look.radius + spread / 2.0, m_look.radius + spread / 2.0);
        }
    }
    p.setPen(QPen(m_look.border, m_look.borderWidth));
    p.setBrush(m_look.fill);
    p.drawRoundedRect(box, m_look.radius, m_look.radius);
}
