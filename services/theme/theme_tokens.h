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
        double size;
        int weight;
    };
    struct SurfaceShape {
        double elevation;
        double radius;
        double borderWidth;
    };

    QColor pageBackground;
    QColor surface;   // cards, dialogs
    QColor divider;   // also the border of cards, dialogs and fields
    QColor accent;    // seed and primary colour
    QColor error;
    QString fontFamily; // empty: the platform's default font

    TextToken appBarTitle;
    bool appBarTitleCentered;
    SurfaceShape card;
    SurfaceShape dialog;

    double elevatedButtonRadius; // accent background, white text
    double elevatedButtonElevation;
    QColor outlinedButtonText;
    QColor outlinedButtonBorder;
    double outlinedButtonRadius;
    TextToken buttonText;

    QColor textFieldFill;
    double textFieldPaddingHorizontal;
    double textFieldPaddingVertical;
    double textFieldRadius;
    double textFieldFocusedBorderWidth;

    // The tokens of one look; `system` must be resolved first (it gives the running platform's look).
    static ThemeTokens of(DesktopThemePlatform look, Brightness brightness);
};
