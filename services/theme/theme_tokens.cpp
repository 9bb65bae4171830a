#include "services/theme/theme_tokens.h"

namespace {

// Black or white at the given opacity, the way the tables state them.
QColor black(double opacity) { return QColor(0, 0, 0, qRound(opacity * 255)); }
QColor white(double opacity) { return QColor(255, 255, 255, qRound(opacity * 255)); }
QColor shade(Brightness b, double opacity) { return b == Brightness::dark ? white(opacity) : black(opacity); }
// The toolkit's "black 87 %" is 0xDD, not a rounded 0.87.
const QColor kBlack87 = QColor::fromRgba(0xDD000000);

ThemeTokens windowsTokens(Brightness b) {
    const bool dark = b == Brightness::dark;
    const QColor divider = shade(b, 0.06);
    return ThemeTokens{
        .pageBackground = QColor(dark ? "#202020" : "#F3F3F3"),
        .surface = QColor(dark ? "#2D2D2D" : "#FFFFFF"),
        .divider = divider,
        .accent = QColor("#0078D4"),
        .error = QColor("#E81123"),
        .fontFamily = QStringLiteral("Segoe UI"),
        .appBarTitle = {14, 400},
        .appBarTitleCentered = false,
        .card = {1, 8, 0.5},
        .dialog = {8, 8, 1},
        .elevatedButtonRadius = 4,
        .elevatedButtonElevation = 0,
        .outlinedButtonText = dark ? QColor(Qt::white) : kBlack87,
        .outlinedButtonBorder = divider,
        .outlinedButtonRadius = 4,
        .buttonText = {13, 400},
        .textFieldFill = dark ? white(0.02) : QColor(Qt::white),
        .textFieldPaddingHorizontal = 12,
        .textFieldPaddingVertical = 10,
        .textFieldRadius = 4,
        .textFieldFocusedBorderWidth = 2,
    };
}

ThemeTokens macosTokens(Brightness b) {
    const bool dark = b == Brightness::dark;
    const QColor accent("#007AFF");
    const QColor divider = shade(b, 0.08);
    return ThemeTokens{
        .pageBackground = QColor(dark ? "#1E1E1E" : "#F5F5F7"),
        .surface = QColor(dark ? "#262626" : "#FFFFFF"),
        .divider = divider,
        .accent = accent,
        .error = QColor("#FF453A"),
        .fontFamily = QString(),
        .appBarTitle = {15, 600},
        .appBarTitleCentered = true,
        .card = {0, 10, 0.8},
        .dialog = {10, 12, 0.8},
        .elevatedButtonRadius = 6,
        .elevatedButtonElevation = 0.5,
        .outlinedButtonText = accent,
        .outlinedButtonBorder = divider,
        .outlinedButtonRadius = 6,
        .buttonText = {13, 500},
        .textFieldFill = dark ? white(0.03) : black(0.02),
        .textFieldPaddingHorizontal = 12,
        .textFieldPaddingVertical = 12,
        .textFieldRadius = 6,
        .textFieldFocusedBorderWidth = 1.5,
    };
}

ThemeTokens linuxTokens(Brightness b) {
    const bool dark = b == Brightness::dark;
    const QColor accent("#E95420");
    return ThemeTokens{
        .pageBackground = QColor(dark ? "#2D2D2D" : "#F6F6F6"),
        .surface = QColor(dark ? "#353535" : "#FFFFFF"),
        .divider = shade(b, 0.07),
        .accent = accent,
        .error = QColor("#DF382C"),
        .fontFamily = QStringLiteral("Ubuntu"),
        .appBarTitle = {15, 700},
        .appBarTitleCentered = false,
        .card = {0, 8, 1},
        .dialog = {6, 6, 1},
        .elevatedButtonRadius = 6,
        .elevatedButtonElevation = 0,
        .outlinedButtonText = accent,
        .outlinedButtonBorder = accent,
        .outlinedButtonRadius = 6,
        .buttonText = {13, 700},
        .textFieldFill = dark ? white(0.01) : black(0.01),
        .textFieldPaddingHorizontal = 12,
        .textFieldPaddingVertical = 12,
        .textFieldRadius = 6,
        .textFieldFocusedBorderWidth = 1.5,
    };
}

} // namespace

ThemeTokens ThemeTokens::of(DesktopThemePlatform look, Brightness brightness) {
    switch (resolveDesktopThemePlatform(look)) {
    case DesktopThemePlatform::macos:
        return macosTokens(brightness);
    case DesktopThemePlatform::linux:
        return linuxTokens(brightness);
    case DesktopThemePlatform::windows:
    case DesktopThemePlatform::system:
        break;
    }
    return windowsTokens(brightness);
}
