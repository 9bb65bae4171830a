#pragma once

#include "services/theme/theme_mode.h"

#include <QColor>

// The colour roles of a Material Design 3 scheme.
struct ColorScheme {
    Brightness brightness;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;

    // The scheme generated from `seed` by tonal palettes for `brightness`, with primary, surface and
    // error then set to the given colours.
    static ColorScheme fromSeed(const QColor& seed, Brightness brightness, const QColor& primary, const QColor& surface,
                                const QColor& error);
    // A colour of the seed's hue at CIELAB lightness `tone` (0 black … 100 white), as colourful as
    // `chroma` allows within sRGB.
    static QColor tone(const QColor& seed, double chroma, double tone, double hueShiftDegrees = 0);
};
