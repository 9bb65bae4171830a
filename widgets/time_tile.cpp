/*
 * Paints a caption over the button's own text, usually a time, in a rounded box tinted with the
 * accent colour, with a timer icon at the lower right. Clicks, focus and the text come from
 * QAbstractButton; only the caption is kept here. Each paint reads palette, hover and focus
 * afresh, so no colours are cached.
 */
#include "widgets/time_tile.h"

#include "widgets/accessible_control.h"
#include "widgets/decorative_background.h"
#include "widgets/screen_icon.h"

#include <QPainter>
#include <QPainterPath>

TimeTile::TimeTile(QWidget* parent) : QAbstractButton(parent) {
    AccessibleRoles::setRole(this, QAccessible::Button);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimeTile::setCaption(const QString& caption) {
    m_caption = caption;
    // Read with its caption: "Start Time, 8:30 AM".
    AccessibleRoles::setButtonCaption(this, caption);
    update();
}


void TimeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    const QColor accent = palette().color(QPalette::Highlight);
    // Half a pixel in on each side, so the 1 px outline, centred on its path, stays inside the
    // widget and fills whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    QColor fill = accent;
    fill.setAlphaF(dark ? 0.14f : 0.07f);
    p.fillPath(shape, fill);
    p.setPen(QPen(underMouse() || hasFocus() ? accent : palette().color(QPalette::Mid), 1));
    p.drawPath(shape);
    if (hasFocus()) {
        // One pixel further in with a radius one smaller (11 against 12), so the ring's corners
        // run parallel to the outline's.
        QPainterPath ring;
        ring.addRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
        p.strokePath(ring, QPen(accent, 2));
    }

    const QRectF inner = box.adjusted(16, 12, -16, -12);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, m_caption);

    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, text());
    ScreenIcon::paint(p, QRectF(inner.right() - 22, inner.bottom() - 24, 22, 22), ScreenIcon::Kind::timer,
                      accent);
}
