#include "ui/theme_applier.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

// The icons live in this static library; without this the linker may leave them out.
static void loadThemeIcons() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(theme_icons);
        return true;
    }();
    Q_UNUSED(loaded);
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

QString cssColor(const QColor& c) {
    return c.alpha() == 255 ? c.name() : QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

namespace {

// Style sheets draw whole pixels; a hairline border stays one pixel wide.
QString px(double value) { return QString::number(std::max(1, int(std::lround(value)))) + QStringLiteral("px"); }

QString fontFamily(const AppTheme& theme) {
    return theme.tokens.fontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                             : theme.tokens.fontFamily;
}

QStringList fontFamilies(const AppTheme& theme, const QString& languageCode) {
    return QStringList{fontFamily(theme)} + ThemeApplier::fallbackFamilies(languageCode);
}

// A slightly stronger or weaker accent for hover and press.
QColor shifted(const QColor& c, Brightness brightness, int amount) {
    return brightness == Brightness::dark ? c.lighter(100 + amount) : c.darker(100 + amount);
}

} // namespace

QPalette ThemeApplier::palette(const AppTheme& theme) {
    const ColorScheme& c = theme.colors;
    QPalette p;
    p.setColor(QPalette::Window, theme.scaffoldBackground);
    p.setColor(QPalette::WindowText, theme.textColor);
    p.setColor(QPalette::Base, theme.cardColor);
    p.setColor(QPalette::AlternateBase, c.surfaceVariant);
    p.setColor(QPalette::Text, theme.textColor);
    p.setColor(QPalette::Button, theme.cardColor);
    p.setColor(QPalette::ButtonText, theme.textColor);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::LinkVisited, shifted(c.primary, theme.brightness(), 20));
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::Light, theme.cardColor.lighter(120));
    p.setColor(QPalette::Midlight, theme.cardColor.lighter(110));
    p.setColor(QPalette::Mid, c.outlineVariant);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Shadow, c.shadow);
    const QColor disabledText = withAlpha(theme.textColor, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QStringList ThemeApplier::fallbackFamilies(const QString& languageCode) {
    if (languageCode == u"ja")
        return {QStringLiteral("Noto Sans CJK JP")};
    if (languageCode == u"ko")
        return {QStringLiteral("Noto Sans CJK KR")};
    if (languageCode == u"zh")
        return {QStringLiteral("Noto Sans CJK SC")};
    return {};
}

QFont ThemeApplier::font(const AppTheme& theme, const QString& languageCode) {
    QFont f;
    f.setFamilies(fontFamilies(theme, languageCode));
    f.setPixelSize(14);
    return f;
}

QString ThemeApplier::styleSheet(const AppTheme& theme, const QString& languageCode) {
    loadThemeIcons();
    const ThemeTokens& t = theme.tokens;
    const ColorScheme& c = theme.colors;
    const Brightness b = theme.brightness();
    auto weight = [](int w) { return QString::number(w); };
    QString s;
    s +=
        QStringLiteral("QWidget { font-family: \"%1\"; font-size: 14px; color: %2; }\n")
            .arg(fontFamilies(theme, languageCode).join(QStringLiteral("\", \"")), cssColor(theme.textColor));
    s += QStringLiteral("QWidget[themeRole=\"page\"], QMainWindow { background-color: %1; }\n")
             .arg(cssColor(theme.scaffoldBackground));
    s += QStringLiteral("QFrame[themeRole=\"appBar\"] { background-color: %1; border: none; }\n")
             .arg(cssColor(theme.scaffoldBackground));
    s += QStringLiteral("QLabel[themeRole=\"appBarTitle\"] { color: %1; font-size: %2px; font-weight: %3; "
                        "qproperty-alignment: '%4'; }\n")
             .arg(cssColor(theme.appBarTitleColor))
             .arg(t.appBarTitle.size)
             .arg(weight(t.appBarTitle.weight), t.appBarTitleCentered
                                                    ? QStringLiteral("AlignCenter")
                                                    : QStringLiteral("AlignLeft | AlignVCenter"));
    s += QStringLiteral(
             "QFrame[themeRole=\"card\"] { background-color: %1; border: %2 solid %3; border-radius: %4; }\n")
             .arg(cssColor(theme.cardColor), px(t.card.borderWidth), cssColor(theme.dividerColor),
                  px(t.card.radius));
    s += QStringLiteral("QDialog, QFrame[themeRole=\"dialog\"] { background-color: %1; border: %2 solid %3; "
                        "border-radius: %4; }\n")
             .arg(cssColor(theme.cardColor), px(t.dialog.borderWidth), cssColor(theme.dividerColor),
                  px(t.dialog.radius));
    s += QStringLiteral("QFrame[themeRole=\"card\"] QLabel, QFrame[themeRole=\"dialog\"] QLabel { background: transparent; border: none; }\n");
    s += QStringLiteral("QFrame[themeRole=\"divider\"] { background-color: %1; border: none; min-height: "
                        "1px; max-height: 1px; }\n")
             .arg(cssColor(theme.dividerColor));
    s += QStringLiteral("QLabel[themeRole=\"secondaryText\"] { color: %1; }\n")
             .arg(cssColor(c.onSurfaceVariant));
    s += QStringLiteral("QLabel[themeRole=\"errorText\"] { color: %1; }\n").arg(cssColor(c.error));

    // Elevated (the default) and outlined buttons.
    const QString button = QStringLiteral("padding: %1px %2px; font-size: %3px; font-weight: %4; border-radius: %5;")
                               .arg(theme.buttonPaddingVertical)
                               .arg(theme.buttonPaddingHorizontal)
                               .arg(t.buttonText.size)
                               .arg(weight(t.buttonText.weight), px(t.elevatedButtonRadius));
    s += QStringLiteral("QPushButton { background-color: %1; color: #ffffff; border: none; %2 }\n")
             .arg(cssColor(t.accent), button);
    s += QStringLiteral("QPushButton:hover { background-color: %1; }\n")
             .arg(cssColor(shifted(t.accent, b, 8)));
    s += QStringLiteral("QPushButton:pressed { background-color: %1; }\n")
             .arg(cssColor(shifted(t.accent, b, 16)));
    // The keyboard's place: a ring in the text colour, which stands out on the accent fill and on the
    // page alike; the padding gives way so the label stays still.
    s += QStringLiteral("QPushButton:focus { border: 2px solid %1; padding: %2px %3px; }\n")
             .arg(cssColor(theme.textColor))
             .arg(std::max(0.0, theme.buttonPaddingVertical - 2.0))
             .arg(std::max(0.0, theme.buttonPaddingHorizontal - 2.0));
    s += QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }\n")
             .arg(cssColor(withAlpha(theme.textColor, 0.12)), cssColor(withAlpha(theme.textColor, 0.38)));
    s += QStringLiteral("QPushButton[themeRole=\"outlined\"] { background-color: transparent; color: %1; "
                        "border: 1px solid %2; border-radius: %3; }\n")
             .arg(cssColor(t.outlinedButtonText), cssColor(t.outlinedButtonBorder),
                  px(t.outlinedButtonRadius));
    s += QStringLiteral("QPushButton[themeRole=\"outlined\"]:focus { border: 2px solid %1; }\n")
             .arg(cssColor(t.accent));
    s += QStringLiteral("QPushButton[themeRole=\"outlined\"]:hover { background-color: %1; }\n")
             .arg(cssColor(withAlpha(t.accent, 0.08)));
    s += QStringLiteral("QPushButton[themeRole=\"outlined\"]:disabled { background-color: transparent; "
                        "color: %1; border-color: %2; }\n")
             .arg(cssColor(withAlpha(theme.textColor, 0.38)), cssColor(withAlpha(theme.textColor, 0.12)));

    // Filled text fields; the focused border is wider, so the padding gives way to keep the text still.
    const double padV = t.textFieldPaddingVertical, padH = t.textFieldPaddingHorizontal, focus = t.textFieldFocusedBorderWidth;
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox");
    s += QStringLiteral("%1 { background-color: %2; border: %3px solid %4; border-radius: %5; padding: %6px "
                        "%7px; selection-background-color: %8; selection-color: #ffffff; }\n")
             .arg(fields, cssColor(t.textFieldFill))
             .arg(theme.fieldBorderWidth)
             .arg(cssColor(theme.dividerColor), px(t.textFieldRadius))
             .arg(padV)
             .arg(padH)
             .arg(cssColor(t.accent));
    const double grow = std::round(focus) - theme.fieldBorderWidth;
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, "
                        "QComboBox:focus { border: %1 solid %2; padding: %3px %4px; }\n")
             .arg(px(focus), cssColor(t.accent))
             .arg(std::max(0.0, padV - grow))
             .arg(std::max(0.0, padH - grow));
    s += QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }\n"
                        "QComboBox::down-arrow { image: url(:/theme/arrow-down-on-%1.svg); width: 12px; height: 12px; }\n")
             .arg(b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    s += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; border: "
                        "%1px solid %2; background-color: %3; }\n")
             .arg(theme.fieldBorderWidth)
             .arg(cssColor(c.outline), cssColor(theme.cardColor));
    s += QStringLiteral("QCheckBox::indicator { border-radius: 3px; } QRadioButton::indicator { border-radius: 8px; }\n");
    s += QStringLiteral("QCheckBox::indicator:checked { background-color: %1; border-color: %1; image: "
                        "url(:/theme/check.svg); }\n"
                        "QRadioButton::indicator:checked { background-color: %2; border: 5px solid %1; "
                        "width: 8px; height: 8px; }\n")
             .arg(cssColor(t.accent), cssColor(theme.cardColor));
    s += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; padding: 4px 8px; }\n")
             .arg(cssColor(c.inverseSurface), cssColor(c.onInverseSurface));
    return s;
}

void ThemeApplier::applyToApplication(const AppTheme& theme, const QString& languageCode) {
    // One base style on every platform, so the three looks are drawn alike wherever the app runs.
    // Set once: a new style object would replace the one widgets are still drawing with.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(palette(theme));
    QApplication::setFont(font(theme, languageCode));
    const QString sheet = styleSheet(theme, languageCode);
    if (sheet != qApp->styleSheet()) {
        // Qt's restyle for a replaced sheet polishes each widget once per widget above it that it knows
        // (a widget deep in the window many times over); dropping the sheet and setting the new one
        // polishes each widget once per step: the same look, a fraction of the work.
        if (!qApp->styleSheet().isEmpty())
            qApp->setStyleSheet(QString());
        qApp->setStyleSheet(sheet);
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        decorate(window, theme);
}

void ThemeApplier::applyTo(QWidget* root, const AppTheme& theme) {
    root->setPalette(palette(theme));
    root->setFont(font(theme));
    root->setStyleSheet(styleSheet(theme));
    decorate(root, theme);
}

void ThemeApplier::decorate(QWidget* root, const AppTheme& theme) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QByteArray role = w->property(ThemeRole::property).toByteArray();
        double elevation = -1;
        if (role == ThemeRole::card)
            elevation = theme.tokens.card.elevation;
        else if (role == ThemeRole::dialog)
            elevation = theme.tokens.dialog.elevation;
        if (elevation < 0)
            continue;
        if (elevation == 0) {
            w->setGraphicsEffect(nullptr);
            continue;
        }
        auto* shadow = new QGraphicsDropShadowEffect(w);
        shadow->setBlurRadius(elevation * 2.5);
        shadow->setOffset(0, std::max(0.5, elevation / 2));
        shadow->setColor(withAlpha(theme.colors.shadow, theme.brightness() == Brightness::dark ? 0.5 : 0.18));
        w->setGraphicsEffect(shadow);
    }
}
