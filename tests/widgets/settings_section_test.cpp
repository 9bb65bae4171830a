/*
 * Checks the look of settings cards for each platform and theme, and the soft shadows painted
 * behind them. The shadow tests work with two counters, shadows drawn and pixels blurred, and
 * compare their values before and after a step, so the totals left by earlier tests do not matter.
 * Cards take their shadows from a shared cache, while the pixel comparisons use softShadowWhole as
 * the reference for both the cache and softShadow.
 */
#include "widgets/settings_section.h"

#include "widgets/soft_shadow.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace settings_section_test {

namespace {

TEST(SettingsCardLook, EachPlatformHasItsCornersBorderAndShadow) {
    struct Case {
        DesktopThemePlatform platform;
        bool dark;
        double radius;
        double border;
        bool shadow;
    };
    const Case cases[] = {
        {DesktopThemePlatform::macos, false, 10, 0.8, false},
        {DesktopThemePlatform::windows, false, 8, 0.5, true},
        {DesktopThemePlatform::windows, true, 8, 0.5, false}, // no shadow in the dark theme
        {DesktopThemePlatform::linux, false, 8, 1.0, false},
        {DesktopThemePlatform::system, false, 8, 1.0, false}, // drawn like linux
    };
    for (const Case& c : cases) {
        const SettingsCardLook look = SettingsCardLook::of(c.platform, c.dark);
        SCOPED_TRACE(desktopThemePlatformName(c.platform).toStdString() + (c.dark ? " dark" : " light"));
        EXPECT_DOUBLE_EQ(look.cornerRadius, c.radius);
        EXPECT_DOUBLE_EQ(look.borderWidth, c.border);
        EXPECT_EQ(look.shadow.has_value(), c.shadow);
    }
    const SettingsCardLook light = SettingsCardLook::of(DesktopThemePlatform::windows, false);
    EXPECT_EQ(light.background, QColor(Qt::white));
    // rgb() reports an opaque alpha in its top byte, so the mask leaves the colour alone: black
    // here, white for the dark border's background below. The alpha has its own check.
    EXPECT_EQ(light.borderColor.rgb() & 0xffffff, 0u);
    // The tolerance leaves room for alpha kept in 8 bits, where one step is about 0.004.
    EXPECT_NEAR(light.borderColor.alphaF(), 0.06, 0.01);
    EXPECT_NEAR(light.shadow->color.alphaF(), 0.02, 0.01);
    EXPECT_EQ(light.shadow->offset, QPointF(0, 1));
    EXPECT_DOUBLE_EQ(light.shadow->blur, 4);
    const SettingsCardLook dark = SettingsCardLook::of(DesktopThemePlatform::linux, true);
    EXPECT_EQ(dark.background.rgb() & 0xffffff, 0xffffffu);
    EXPECT_NEAR(dark.background.alphaF(), 0.02, 0.01);
    EXPECT_NEAR(dark.borderColor.alphaF(), 0.06, 0.01);
}

// The shadows drawn while `paint` runs.
int shadowsDrawnBy(const std::function<void()>& paint) {
    const int before = softShadowsDrawn();
    paint();
    return softShadowsDrawn() - before;
}

// Renders into an image of the card's current size, so the card need not be shown and a resize
// before the call takes effect.
void paintCard(SettingsCard& card) {
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    card.render(&target);
}

TEST(SettingsCard, DrawsItsShadowOncePerPixelRatioAndLookWhateverTheCardsSizes) {
    SettingsCard card(false, DesktopThemePlatform::windows);
    card.resize(317, 121);
    // This first paint fills the cache and its count is left unchecked, since the shared cache may
    // already hold the shadow from elsewhere in the process.
    paintCard(card);
    EXPECT_EQ(shadowsDrawnBy([&] {
                  for (int i = 0; i < 3; ++i)
                      paintCard(card);
              }),
              0)
        << "painted again, the same shadow";
    // A second card object that draws nothing new shows that the cache belongs to no single card.
    SettingsCard twin(false, DesktopThemePlatform::windows);
    twin.resize(card.size());
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(twin); }), 0) << "a card of the same size and look";
    // A page's cards are as wide as the page and each as tall as its rows: they share one blurred core.
    EXPECT_EQ(shadowsDrawnBy([&] {
                  for (const QSize size : {QSize(317, 181), QSize(820, 96), QSize(820, 433), QSize(641, 1200)}) {
                      card.resize(size);
                      paintCard(card);
                  }
              }),
              0)
        << "other sizes";
    card.setLook(true, DesktopThemePlatform::windows);
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(card); }), 0) << "the dark look has none";
    // Going through the dark look must not drop the light shadow from the cache, or this return
    // would draw it again.
    card.setLook(false, DesktopThemePlatform::windows);
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(card); }), 0) << "back to the light look";

    const SettingsCardLook::Shadow& shadow = *card.look().shadow;
    const auto atRatio = [&](double dpr) {
        return SoftShadowCache::shared().shadow(QSize(317, 121), card.look().cornerRadius, 0, shadow.blur,
                                                shadow.color, dpr);
    };
    // Two calls, one drawing: the first misses at ratio 2 and stores its result, the second finds
    // it.
    EXPECT_EQ(shadowsDrawnBy([&] { atRatio(2.0); atRatio(2.0); }), 1) << "another pixel ratio";
    // A blur of 4 without spread adds 4 on each side, so 317x121 grows to 325x129 and, at ratio 2,
    // to an image of 650x258 pixels.
    EXPECT_EQ(atRatio(2.0).size(), QSize(317 + 8, 121 + 8) * 2);
}

// Lengths are in logical pixels; dpr turns them into image pixels.
struct ShadowCase {
    QSize card;
    double radius;
    int spread;
    double blur;
    double dpr;
};
// The cases mix a large card, cards short in one or both directions, a spread, and whole and
// fractional pixel ratios. Only 820x512 exceeds 200 both ways, so it alone reaches the check on
// blurred pixels further down.
const ShadowCase kShadowCases[] = {{{820, 512}, 8, 0, 4, 1}, {{333, 47}, 10, 2, 6, 2}, {{40, 300}, 8, 0, 4, 1},
                                   {{20, 20}, 8, 0, 4, 1}, {{301, 77}, 8, 0, 4, 1.5}};
const QColor kShadowColor(20, 30, 40, 90);

// What the cache paints from the core is, pixel for pixel, the image of the whole shadow drawn in its place.
TEST(SoftShadowCache, PaintsFromTheCoreWhatTheWholeShadowsImageHolds) {
    for (const ShadowCase& c : kShadowCases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3").arg(c.card.width()).arg(c.card.height()).arg(c.dpr).toStdString());
        const int margin = softShadowMargin(c.blur, c.spread);
        // The extra 10 and 9 leave bare canvas around the shadow when it is placed at (4, 3), so
        // paint that strays outside it also breaks the comparison.
        const QSize room = c.card + QSize(2 * margin + 10, 2 * margin + 9);
        const auto canvas = [&](const std::function<void(QPainter&)>& draw) {
            QImage image(room * c.dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter is made, so both ways of drawing use logical coordinates on
            // an image with dpr times as many pixels.
            image.setDevicePixelRatio(c.dpr);
            image.fill(QColor(250, 250, 250));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter);
            return image;
        };
        const QPointF at(4, 3);
        const QImage expected = canvas([&](QPainter& p) {
            p.drawImage(at, softShadowWhole(c.card, c.radius, c.spread, c.blur, kShadowColor, c.dpr));
        });
        // A new cache for each case, so nothing drawn for an earlier one can be reused here.
        SoftShadowCache cache;
        const QImage painted = canvas(
            [&](QPainter& p) { cache.paint(p, at, c.card, c.radius, c.spread, c.blur, kShadowColor, c.dpr); });
        EXPECT_TRUE(painted == expected);
    }
}

TEST(SoftShadow, ALargeCardBlursOnlyACoreAndMatchesTheWholeBlurPixelForPixel) {
    for (const ShadowCase& c : kShadowCases) {
        const QImage whole = softShadowWhole(c.card, c.radius, c.spread, c.blur, kShadowColor, c.dpr);
        // Read after the reference is drawn, so the difference below holds the work of softShadow
        // alone.
        const qint64 before = softShadowPixelsBlurred();
        const QImage image = softShadow(c.card, c.radius, c.spread, c.blur, kShadowColor, c.dpr);
        EXPECT_EQ(image.size(), whole.size()) << c.card.width() << "x" << c.card.height();
        EXPECT_EQ(image.devicePixelRatio(), whole.devicePixelRatio());
        EXPECT_TRUE(image == whole) << c.card.width() << "x" << c.card.height();
        if (c.card.width() > 200 && c.card.height() > 200) {
            // For 820x512 the whole image is 828x520, or 430560 pixels, so fewer than 21528 may be
            // blurred. Smaller cards are left out because a core can take up much of their area.
            // The cast widens the product before it is multiplied.
            EXPECT_LT(softShadowPixelsBlurred() - before, qint64(whole.width()) * whole.height() / 20)
                << "a core, not the whole card";
        }
    }
}

TEST(SettingsSectionHeader, ShowsItsTitleInCapitalsWhateverTheTranslationsCase) {
    // The accented letter must be raised too, and the ampersand must come back from text() single
    // and unchanged.
    SettingsSectionHeader header(QStringLiteral("Données & stockage"), false);
    EXPECT_EQ(header.text(), QStringLiteral("DONNÉES & STOCKAGE"));
}

} // namespace

} // namespace settings_section_test
