#include "widgets/day_toggle.h"

#include "widgets/accessible_control.h"
#include "widgets/decorative_background.h"

#include <QPainter>

DayToggle::DayToggle(const QString& letter, const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setText(letter);
    setAccessibleName(name);
    AccessibleRoles::setRole(this, QAccessible::CheckBox);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void DayToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = DecorativeBackground::isDark(palette());
    const QColor fill =
        isChecked() ? palette().color(QPalette::Highlight) : (dark ? QColor("#323846") : QColor("#e3e7ee"));
    p.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight).lighter(130), 2) : Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(isChecked() ? QColor(Qt::white) : (dark ? QColor("#9aa3b5") : QColor("#6b7385")));
    p.drawText(rect(), Qt::AlignCenter, text());
}
