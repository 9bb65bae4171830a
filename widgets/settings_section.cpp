/*
 * Paints the rounded cards of the settings screens and makes the captions and dividers that go
 * with them. A card takes its measures and colours from a lookup by platform and brightness, and
 * paints shadow, fill and border from that stored result. Captions and dividers are coloured by
 * style sheets that hold both brightnesses, so a card that changes its look repaints itself and
 * leaves its dividers as they are.
 */
#include "widgets/settings_section.h"

#include "ui/theme_applier.h"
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

// A widget's own sheet: `rules` with `property` in the colour of the application's look, and in `isDark`'s
// while the widget is not marked with one. A change of look restyles the widget without a new sheet.
QString inEachLook(const char* type, const QString& rules, const char* property, bool isDark, const QString& light,
                   const QString& dark) {
    const QString rule = QStringLiteral("%1%2 { %3 %4: %5; }\n");
    const auto look = [&](const char* name) {
        return QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(ThemeLook::property), QLatin1String(name));
    };
    const QLatin1String widget(type), key(property);
    // The first rule carries `rules` and the fallback colour; the two with an attribute selector
    // are more specific, so they override just the colour once the property matches. For a dark
    // caption the fallback is #b0b4bc, and a widget marked light still gets #5f636b.
    return rule.arg(widget, QString(), rules, key, isDark ? dark : light) +
           rule.arg(widget, look(ThemeLook::light), QString(), key, light) +
           rule.arg(widget, look(ThemeLook::dark), QString(), key, dark);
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
        // Otherwise `shadow` stays empty, and paintEvent skips that step.
        if (!isDark)
            look.shadow = Shadow{alpha(Qt::black, 0.02), QPointF(0, 1), 4};
        break;
    case DesktopThemePlatform::system:
    case DesktopThemePlatform::linux:
        look.cornerRadius = 8;
        look.borderWidth = 1.0;
        break;
    }
    // In the dark the fill is white at 2 percent, so what lies behind the card shows through.
    look.background = isDark ? alpha(Qt::white, 0.02) : QColor(Qt::white);
    look.borderColor = isDark ? alpha(Qt::white, 0.06) : alpha(Qt::black, 0.06);
    return look;
}

SettingsCard::SettingsCard(bool isDark, DesktopThemePlatform platform, QWidget* parent)
    : QFrame(parent), m_look(SettingsCardLook::of(platform, isDark)), m_platform(platform), m_isDark(isDark) {
    setObjectName(QStringLiteral("settings-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
    layout->setSpacing(0);
}

void SettingsCard::setLook(bool isDark, DesktopThemePlatform platform) {
    m_look = SettingsCardLook::of(platform, isDark);
    m_platform = platform;
    m_isDark = isDark;
    update();
}

void SettingsCard::setDark(bool isDark) {
    if (isDark != m_isDark)
        setLook(isDark, m_platform);
}

void SettingsCard::addRow(QWidget* row) {
    // The constructor installed a QVBoxLayout, which is what makes this cast valid.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The count rises with each row, so three rows get two dividers.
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
        // A box corner at (4, 4) and an offset of (0, 1) give the position (4 - margin, 5 -
        // margin).
        SoftShadowCache::shared().paint(p, box.topLeft() + shadow.offset - QPointF(margin, margin),
                                        box.size().toSize(), m_look.cornerRadius, 0, shadow.blur, shadow.color,
                                        devicePixelRatioF());
    }
    // A pen is centred on its path, so the path moves in by half the border: a width of 0.8 means
    // 0.4 on each side, and the outer edge of the outline meets the box.
    const double half = m_look.borderWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(half, half, -half, -half), m_look.cornerRadius, m_look.cornerRadius);
    p.fillPath(shape, m_look.background);
    p.setPen(QPen(m_look.borderColor, m_look.borderWidth));
    p.drawPath(shape);
}

// The title is upper-cased once, here; text set later is shown as given.
SettingsSectionHeader::SettingsSectionHeader(const QString& title, bool isDark, QWidget* parent)
    : QLabel(title.toUpper(), parent) {
    setObjectName(QStringLiteral("settings-section-header"));
    setTextFormat(Qt::PlainText);
    setContentsMargins(4, 0, 0, 6);
    setStyleSheet(inEachLook("QLabel", QStringLiteral("font-size: 10px; font-weight: 800; letter-spacing: 1.5px;"),
                             "color", isDark, QStringLiteral("#5f636b"), QStringLiteral("#b0b4bc")));
}

// The parent owns the line; without one the caller does.
QFrame* settingsDivider(bool isDark, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(inEachLook("QFrame", QStringLiteral("border: none;"), "background-color", isDark,
                                   QStringLiteral("rgba(0,0,0,15)"), QStringLiteral("rgba(255,255,255,15)")));
    return line;
}
