#pragma once

#include "services/theme/desktop_theme_platform.h"
#include "services/theme/theme_mode.h"

#include <QColor>
#include <QString>

// The band across the window that says tracking cannot save: the same in every look, so that it
// reads as an alarm whatever the theme.
namespace AlertBandColors {
inline const QColor background = QColor(0xB3, 0x26, 0x1E);
inline const QColor text = QColor(Qt::white);
} // namespace AlertBandColors

// The handful of values from which each platform look builds its whole theme. Sizes are logical pixels.
struct ThemeTokens {
    struct TextToken {
        double size = 0;
        int weight = 0;
    };
    struct SurfaceShape {
        double elevation = 0;
        double radius = 0;
        double borderWidth = 0;
    };

    QColor pageBackground;
    QColor surface;   // cards, dialogs
    QColor divider;   // also the border of cards, dialogs and fields
    QColor accent;    // seed and primary colour
    QColor error;
    QString fontFamily; // empty: the platform's default font

    TextToken appBarTitle;
    bool appBarTitleCentered = false;
    SurfaceShape card;
    SurfaceShape dialog;

    double elevatedButtonRadius = 0; // accent background, white text
    double elevatedButtonElevation = 0;
    QColor outlinedButtonText;
    QColor outlinedButtonBorder;
    double outlinedButtonRadius = 0;
    TextToken buttonText;

    QColor textFieldFill;
    double textFieldPaddingHorizontal = 0;
    double textFieldPaddingVertical = 0;
    double textFieldRadius = 0;
    double textFieldFocusedBorderWidth = 0;

    // The tokens of one look; `system` must be resolved first (it gives the running platform's look).
    static ThemeTokens of(DesktopThemePlatform look, Brightness brightness);
};
