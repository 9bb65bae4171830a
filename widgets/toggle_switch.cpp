/*
 * Paints the switch by hand from the button's checked, enabled and focus states; QAbstractButton
 * supplies the clicking and toggling. The palette is read at each paint, so the colours hold no
 * state here.
 */
#include "widgets/toggle_switch.h"

#include "widgets/accessible_control.h"
#include "widgets/decorative_background.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Told as a check box with its state; its name is its label's (set by whoever places it).
    AccessibleRoles::setRole(this, QAccessible::CheckBox);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the outer half of the 2-wide focus ring, which is centred on
    // the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool dark = DecorativeBackground::isDark(palette());
    QColor fill =
        isChecked() ? palette().color(QPalette::Highlight) : (dark ? QColor("#4a5060") : QColor("#c3c8d2"));
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight).lighter(130), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // Without this the knob would get the ring's outline too.
        p.setPen(Qt::NoPen);
    }
    // At 44 by 24 the track is 42 by 22, so the knob is 16 across, with 3 around it. Its left edge
    // is at 4 when off and at 43 - 3 - 16 = 24 when on.
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}
