#include "widgets/settings_section.h"

#include "widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Room around the card for the shadow of the Windows look.
constexpr int kShadowRoom = 4;

QColor alpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

SettingsCardLook SettingsCardLook::of(DesktopThemePlatform platform, bool isDark) {
    SettingsCardLook look;
    switch (platform) {
    case DesktopThemePlatform::macos:
        look.cornerRadius = 10;
        look.borderWidth = 0.8;
        break;
    case DesktopThemePlatform::windows:
        look.cornerRadius = 8;
        look.borderWidth = 0.5;
        if (!isDark)
            look.shadow = Shadow{alpha(Qt::black, 0.02), QPointF(0, 1), 4};
        break;
    case DesktopThemePlatform::system:
    case DesktopThemePlatform::linux:
        look.cornerRadius = 8;
        look.borderWidth = 1.0;
        break;
    }
    look.background = isDark ? alpha(Qt::white, 0.02) : QColor(Qt::white);
    look.borderColor = isDark ? alpha(Qt::white, 0.06) : alpha(Qt::black, 0.06);
    return look;
}

SettingsCard::SettingsCard(bool isDark, DesktopThemePlatform platform, QWidget* parent)
    : QFrame(parent), m_look(SettingsCardLook::of(platform, isDark)), m_isDark(isDark) {
    setObjectName(QStringLiteral("settings-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
    layout->setSpacing(0);
}

void SettingsCard::setLook(bool isDark, DesktopThemePlatform platform) {
    m_look = SettingsCardLook::of(platform, isDark);
    m_isDark = isDark;
    update();
}

void SettingsCard::addRow(QWidget* row) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_rows++ > 0)
        column->addWidget(settingsDivider(m_isDark, this));
    column->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    if (m_look.shadow) {
        const SettingsCardLook::Shadow& shadow = *m_look.shadow;
        const int margin = softShadowMargin(shadow.blur, 0);
        SoftShadowCache::shared().paint(p, box.topLeft() + shadow.offset - QPointF(margin, margin),
                                        box.size().toSize(), m_look.cornerRadius, 0, shadow.blur, shadow.color,
                                        devicePixelRatioF());
    }
    const double half = m_look.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(half, half, -half, -half), m_look.cornerRadius, m_look.cornerRadius);
    p.fillPath(shape, m_look.background);
    p.setPen(QPen(m_look.borderColor, m_look.borderWidth));
    p.drawPath(shape);
}

SettingsSectionHeader::SettingsSectionHeader(const QString& title, bool isDark, QWidget* parent)
    : QLabel(title.toUpper(), parent) {
    setObjectName(QStringLiteral("settings-section-header"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(4, 0, 0, 6);
    const QColor muted = isDark ? QColor(0xb0, 0xb4, 0xbc) : QColor(0x5f, 0x63, 0x6b);
    setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 800; letter-spacing: 1.5px; color: %1;")
                      .arg(muted.name()));
}

QFrame* settingsDivider(bool isDark, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background-color: %1; border: none;")
            .arg(isDark ? QStringLiteral("rgba(255,255,255,15)") : QStringLiteral("rgba(0,0,0,15)")));
    return line;
}
