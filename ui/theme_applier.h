#pragma once

#include "services/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

// `color` with `opacity` (0 to 1) in place of its own alpha.
QColor withAlpha(QColor color, double opacity);
// A colour as a style sheet writes it: #rrggbb when opaque, else rgba() with an alpha of 0 to 255.
QString cssColor(const QColor& color);

// Widgets say which themed part they are through the dynamic property "themeRole"; everything else
// is styled by its class.
namespace ThemeRole {
inline constexpr const char* property = "themeRole";
inline constexpr const char* page = "page";
inline constexpr const char* appBar = "appBar";
inline constexpr const char* appBarTitle = "appBarTitle";
inline constexpr const char* card = "card";
inline constexpr const char* dialog = "dialog";
inline constexpr const char* outlined = "outlined"; // a QPushButton drawn as an outlined button
inline constexpr const char* secondaryText = "secondaryText";
inline constexpr const char* errorText = "errorText";
inline constexpr const char* divider = "divider";
} // namespace ThemeRole

// A widget that is not a control yet takes the focus (a heading): the dynamic property "focusRing" set
// to true draws the keyboard's ring around it while it has the focus.
namespace FocusRing {
inline constexpr const char* property = "focusRing";
} // namespace FocusRing

// The look a widget is drawn in: the dynamic property "themeLook" ("light" or "dark"), set on each widget
// as it is polished. The application's style sheet holds both looks, each rule for the widgets of its
// look, so a change of look changes no style sheet: it restyles what shows, and the rest when it shows.
namespace ThemeLook {
inline constexpr const char* property = "themeLook";
inline constexpr const char* light = "light";
inline constexpr const char* dark = "dark";
} // namespace ThemeLook

// Draws Qt widgets with an AppTheme: a palette, a font and one style sheet, plus shadows for raised
// cards and dialogs.
class ThemeApplier {
public:
    // The faces that draw what the theme's font lacks, for the language the texts are shown in.
    // Japanese, Korean and Chinese share the Han code points but not their shapes, and the system's
    // own fallback follows the system's language rather than the one chosen in the app.
    static QStringList fallbackFamilies(const QString& languageCode);

    static QPalette palette(const AppTheme& theme);
    // `languageCode`: the language of the shown texts (empty: no preferred fallback).
    static QFont font(const AppTheme& theme, const QString& languageCode = {});
    // The sheet of one look, for a widget of its own (applyTo).
    static QString styleSheet(const AppTheme& theme, const QString& languageCode = {});
    // The application's sheet: the light and the dark look of `theme`'s platform, each under its look
    // (ThemeLook); `theme` stands for its own brightness.
    static QString applicationStyleSheet(const AppTheme& theme, const QString& languageCode = {});

    // The whole application: every window, present and future (shadows: call decorate on new parts).
    // A change of brightness alone restyles the widgets that show at once and each hidden one when it
    // shows, before it is drawn.
    static void applyToApplication(const AppTheme& theme, const QString& languageCode = {});
    // One widget and its children.
    static void applyTo(QWidget* root, const AppTheme& theme);
    // Gives the cards and dialogs under `root` the shadow of their elevation.
    static void decorate(QWidget* root, const AppTheme& theme);
};
