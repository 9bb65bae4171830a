/*
 * Derives a full light or dark colour scheme from a seed colour. fromSeed() sets up palettes, each
 * with its own chroma, and picks a tone from them for each generated role. tone() takes the hue
 * from the seed and passes lightness, chroma and hue to fromLch(), which converts through Lab and
 * XYZ to sRGB and gives up chroma where the colour does not fit. Nothing is kept between calls, so
 * equal inputs give equal schemes.
 */
#include "services/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Tonal palettes keep a hue and a chroma and vary the tone, which is CIELAB lightness L*. We take hue
// and chroma in CIELAB LCh rather than in CAM16: the tones, which decide contrast, are the same.
namespace {

struct Lab {
    double l, a, b;
};

// Dividing XYZ by this white makes sRGB white come out at lightness 100 with a and b close to 0.
constexpr double kWhite[3] = {0.95047, 1.0, 1.08883};

// The sRGB curve, straight near black and a power above. A channel of 0.5 becomes about 0.214, and
// fromLinear() takes that back to 0.5.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }
double labF(double t) {
    constexpr double d = 6.0 / 29.0;
    // The straight part keeps the slope finite near 0, where that of a cube root grows without
    // limit.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}
double labFInverse(double t) {
    constexpr double d = 6.0 / 29.0;
    // The switch is at d, not d³, because labF() maps d³ (about 0.0089) to d (about 0.207). Both
    // functions have to change together.
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

Lab toLab(const QColor& color) {
    const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhite[0];
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhite[1];
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhite[2];
    return {116 * labF(y) - 16, 500 * (labF(x) - labF(y)), 200 * (labF(y) - labF(z))};
}

// The linear sRGB channels of a Lab colour (outside 0…1 when out of gamut).
void toLinearRgb(const Lab& lab, double rgb[3]) {
    // Reverses toLab(): lightness 50 gives fy = 66/116, about 0.569, and so a y of about 0.184.
    const double fy = (lab.l + 16) / 116;
    const double x = kWhite[0] * labFInverse(fy + lab.a / 500);
    const double y = kWhite[1] * labFInverse(fy);
    const double z = kWhite[2] * labFInverse(fy - lab.b / 200);
    rgb[0] = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    rgb[1] = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    rgb[2] = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
}

bool inGamut(const double rgb[3]) {
    // Rounding may push a channel just past the edge: -5e-10 still counts as inside, and fromLch()
    // clamps it to 0.
    constexpr double eps = 1e-9;
    return std::all_of(rgb, rgb + 3, [](double c) { return c >= -eps && c <= 1 + eps; });
}

QColor fromLch(double l, double chroma, double hue) {
    double rgb[3];
    // Lower the chroma until the colour fits in sRGB.
    double lo = 0, hi = chroma;
    // The full chroma is tried first, so a colour that fits is not reduced at all.
    toLinearRgb({l, hi * std::cos(hue), hi * std::sin(hue)}, rgb);
    if (!inGamut(rgb)) {
        // Bisection with lightness and hue held fixed: lo starts at grey, taken as fitting, and hi
        // is known not to fit. Thirty halvings shrink a range of 48 to under 1e-7.
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            toLinearRgb({l, mid * std::cos(hue), mid * std::sin(hue)}, rgb);
            (inGamut(rgb) ? lo : hi) = mid;
        }
        // The last mid tried may have been rejected, so the channels are computed again from lo.
        toLinearRgb({l, lo * std::cos(hue), lo * std::sin(hue)}, rgb);
    }
    QColor out;
    out.setRgbF(float(std::clamp(fromLinear(rgb[0]), 0.0, 1.0)), float(std::clamp(fromLinear(rgb[1]), 0.0, 1.0)),
                float(std::clamp(fromLinear(rgb[2]), 0.0, 1.0)));
    return out.toRgb();
}

double hueOf(const QColor& c) {
    const Lab lab = toLab(c);
    // In radians, as cos and sin in fromLch() expect; tone() converts its shift from degrees to
    // match.
    return std::atan2(lab.b, lab.a);
}
double chromaOf(const QColor& c) {
    const Lab lab = toLab(c);
    return std::hypot(lab.a, lab.b);
}

} // namespace

QColor ColorScheme::tone(const QColor& seed, double chroma, double tone, double hueShiftDegrees) {
    return fromLch(std::clamp(tone, 0.0, 100.0), chroma, hueOf(seed) + hueShiftDegrees * std::numbers::pi / 180);
}

ColorScheme ColorScheme::fromSeed(const QColor& seed, Brightness brightness, const QColor& primary,
                                  const QColor& surface, const QColor& error) {
    const double seedChroma = chromaOf(seed);
    // At least 48, so a dull seed still gives a lively primary palette: chroma 30 is raised to 48,
    // while 70 stays.
    auto p = [&](double t) { return tone(seed, std::max(seedChroma, 48.0), t); };
    auto s = [&](double t) { return tone(seed, 16, t); };
    // Turning the hue by 60 degrees sets the tertiary colours apart from the primary and secondary
    // ones.
    auto t3 = [&](double t) { return tone(seed, 24, t, 60); };
    auto n = [&](double t) { return tone(seed, 4, t); };
    auto nv = [&](double t) { return tone(seed, 8, t); };
    auto e = [&](double t) { return tone(error, std::max(chromaOf(error), 48.0), t); };

    ColorScheme c;
    c.brightness = brightness;
    const bool light = brightness == Brightness::light;
    // Light schemes sit on tones 40/100/90/10, dark ones on 80/20/30/90.
    const double role = light ? 40 : 80, on = light ? 100 : 20, container = light ? 90 : 30, onContainer = light ? 10 : 90;
    // Taken as given, while the roles around it come from the seed. In a dark scheme onPrimary has
    // tone 20 whatever this colour is, so contrast depends on the caller passing a fitting one.
    c.primary = primary;
    c.onPrimary = p(on);
    c.primaryContainer = p(container);
    c.onPrimaryContainer = p(onContainer);
    c.secondary = s(role);
    c.onSecondary = s(on);
    c.secondaryContainer = s(container);
    c.onSecondaryContainer = s(onContainer);
    c.tertiary = t3(role);
    c.onTertiary = t3(on);
    c.tertiaryContainer = t3(container);
    c.onTertiaryContainer = t3(onContainer);
    c.error = error;
    c.onError = e(on);
    c.errorContainer = e(container);
    c.onErrorContainer = e(onContainer);
    c.surface = surface;
    // The neutral roles have tones of their own: onSurfaceVariant is 80 in a dark scheme, where
    // the accent onContainer roles use 90.
    c.onSurface = n(light ? 10 : 90);
    c.surfaceVariant = nv(light ? 90 : 30);
    c.onSurfaceVariant = nv(light ? 30 : 80);
    c.outline = nv(light ? 50 : 60);
    c.outlineVariant = nv(light ? 80 : 30);
    c.shadow = QColor(Qt::black);
    c.scrim = QColor(Qt::black);
    c.inverseSurface = n(light ? 20 : 90);
    c.onInverseSurface = n(light ? 95 : 20);
    // The primary tone of the opposite brightness, 80 in light and 40 in dark, as it sits on the
    // inverse surface.
    c.inversePrimary = p(light ? 80 : 40);
    return c;
}
