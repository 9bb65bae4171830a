#include "ui/theme_applier.h"

#include "services/theme/theme_service.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QSet>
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

const char* lookOf(const AppTheme& theme) {
    return theme.brightness() == Brightness::dark ? ThemeLook::dark : ThemeLook::light;
}

// `selector` with `mark` on the widget it styles (its last part, before that part's states and
// sub-controls).
QString marked(const QString& selector, const QString& mark) {
    const qsizetype begin = selector.lastIndexOf(u' ') + 1;
    qsizetype insertAt = selector.size();
    int brackets = 0;
    for (qsizetype i = begin; i < selector.size(); ++i) {
        const QChar c = selector.at(i);
        if (c == u'[')
            ++brackets;
        else if (c == u']')
            --brackets;
        else if (c == u':' && brackets == 0) {
            insertAt = i;
            break;
        }
    }
    return selector.left(insertAt) + mark + selector.mid(insertAt);
}

// Every rule of `sheet` for the widgets of `look` only. The look is on the styled widget itself: a rule
// that looked for it on an ancestor would be matched up the whole tree for each widget.
QString underLook(const QString& sheet, const char* look) {
    const QString mark = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(ThemeLook::property), QLatin1String(look));
    QString out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = sheet.indexOf(u'{', at);
        const qsizetype close = open < 0 ? -1 : sheet.indexOf(u'}', open);
        if (close < 0)
            break;
        QStringList selectors;
        for (const QString& part : sheet.mid(at, open - at).split(u',')) {
            const QString selector = part.trimmed();
            if (!selector.isEmpty())
                selectors << marked(selector, mark);
        }
        out += selectors.join(QStringLiteral(", ")) + u' ' + sheet.mid(open, close - open + 1) + u'\n';
        at = close + 1;
    }
    return out;
}

// Keeps every widget marked with the application's look and restyles, after a change of look, what was
// hidden then when it shows (before its first frame: the screens that follow the look read their
// palette on the same show). Watches the application's events: a widget is marked as it is polished.
class LookKeeper : public QObject {
  public:
    static LookKeeper& instance() {
        static QPointer<LookKeeper> keeper;
        if (!keeper) {
            keeper = new LookKeeper(qApp);
            qApp->installEventFilter(keeper);
        }
        return *keeper;
    }

    const QByteArray& look() const { return m_look; }

    // Every widget takes `look`.
    void mark(const QByteArray& look) {
        m_look = look;
        m_stale.clear();
        for (QWidget* widget : QApplication::allWidgets())
            widget->setProperty(ThemeLook::property, m_look);
    }

    // A change of look under the same style sheet: the widgets that show take it now, the others when
    // they show. Only what shows is restyled in the window's turn.
    void restyle(const QByteArray& look) {
        mark(look);
        QList<QPointer<QWidget>> polished;
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->testAttribute(Qt::WA_WState_Polished))
                polished << widget;
        // A restyle sends palette changes, which a widget may answer by changing its children: each is
        // checked before it is touched.
        for (const QPointer<QWidget>& widget : polished) {
            if (!widget)
                continue;
            if (widget->isVisible())
                widget->style()->polish(widget);
            else
                m_stale.insert(widget.data());
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !m_look.isEmpty() && widget->property(ThemeLook::property).toByteArray() != m_look)
                widget->setProperty(ThemeLook::property, m_look);
        } else if (event->type() == QEvent::Show && !m_stale.isEmpty() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Only a widget that is alive is shown: a stale entry of one deleted since is never touched.
            if (m_stale.remove(widget))
                widget->style()->polish(widget);
        }
        return false;
    }

  private:
    using QObject::QObject;

    QByteArray m_look;
    QSet<QWidget*> m_stale;
};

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
    // A text that takes the focus (a page's heading the keyboard goes on from) shows it as the buttons
    // do; its ring's room is kept while it has none, so the text stays still.
    s += QStringLiteral("QLabel[%1=\"true\"] { border: 2px solid transparent; border-radius: 6px; }\n"
                        "QLabel[%1=\"true\"]:focus { border-color: %2; }\n")
             .arg(QLatin1String(FocusRing::property), cssColor(theme.textColor));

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
    // Set once: a new style object would replace the one widgets are still drawing with, and restyle
    // every widget. Once a style sheet is set the application's style is the sheet's (which has no
    // name) drawing over this one: the one set is remembered rather than read back.
    static QPointer<QStyle> fusion;
    if (!fusion && QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0)
        fusion = QApplication::style();
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        if (fusion)
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(palette(theme));
    QApplication::setFont(font(theme, languageCode));
    LookKeeper& keeper = LookKeeper::instance();
    const QByteArray look = lookOf(theme);
    const QString sheet = applicationStyleSheet(theme, languageCode);
    if (sheet == qApp->styleSheet()) {
        if (keeper.look() != look)
            keeper.restyle(look);
    } else {
        keeper.mark(look);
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

QString ThemeApplier::applicationStyleSheet(const AppTheme& theme, const QString& languageCode) {
    const bool dark = theme.brightness() == Brightness::dark;
    const AppTheme other = ThemeService::buildTheme(theme.look, dark ? Brightness::light : Brightness::dark);
    const AppTheme& light = dark ? other : theme;
    const AppTheme& darkTheme = dark ? theme : other;
    return underLook(styleSheet(light, languageCode), ThemeLook::light) +
           underLook(styleSheet(darkTheme, languageCode), ThemeLook::dark);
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
