#include "widgets/settings_section.h"

#include "widgets/soft_shadow.h"

#include <QImage>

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
    EXPECT_EQ(light.borderColor.rgb() & 0xffffff, 0u);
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

void paintCard(SettingsCard& card) {
    QImage target(card.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    card.render(&target);
}

TEST(SettingsCard, DrawsItsShadowOncePerSizePixelRatioAndLook) {
    SettingsCard card(false, DesktopThemePlatform::windows);
    card.resize(317, 121); // a size no other test paints
    EXPECT_EQ(shadowsDrawnBy([&] {
                  for (int i = 0; i < 3; ++i)
                      paintCard(card);
              }),
              1)
        << "painted again, the same shadow";
    SettingsCard twin(false, DesktopThemePlatform::windows);
    twin.resize(card.size());
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(twin); }), 0) << "a card of the same size and look";
    card.resize(317, 181);
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(card); paintCard(card); }), 1) << "another size";
    card.setLook(true, DesktopThemePlatform::windows);
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(card); }), 0) << "the dark look has none";
    card.setLook(false, DesktopThemePlatform::windows);
    EXPECT_EQ(shadowsDrawnBy([&] { paintCard(card); }), 0) << "back to the light look";

    const SettingsCardLook::Shadow& shadow = *card.look().shadow;
    const auto atRatio = [&](double dpr) {
        return SoftShadowCache::shared().shadow(QSize(317, 121), card.look().cornerRadius, 0, shadow.blur,
                                                shadow.color, dpr);
    };
    EXPECT_EQ(shadowsDrawnBy([&] { atRatio(2.0); atRatio(2.0); }), 1) << "another pixel ratio";
    EXPECT_EQ(atRatio(2.0).size(), QSize(317 + 8, 121 + 8) * 2);
}

TEST(SoftShadow, ALargeCardBlursOnlyACoreAndMatchesTheWholeBlurPixelForPixel) {
    struct Case {
        QSize card;
        double radius;
        int spread;
        double blur;
        double dpr;
    };
    const QColor color(20, 30, 40, 90);
    for (const Case& c : {Case{{820, 512}, 8, 0, 4, 1}, Case{{333, 47}, 10, 2, 6, 2}, Case{{40, 300}, 8, 0, 4, 1},
                          Case{{20, 20}, 8, 0, 4, 1}}) {
        const QImage whole = softShadowWhole(c.card, c.radius, c.spread, c.blur, color, c.dpr);
        const qint64 before = softShadowPixelsBlurred();
        const QImage image = softShadow(c.card, c.radius, c.spread, c.blur, color, c.dpr);
        EXPECT_EQ(image.size(), whole.size()) << c.card.width() << "x" << c.card.height();
        EXPECT_EQ(image.devicePixelRatio(), whole.devicePixelRatio());
        EXPECT_TRUE(image == whole) << c.card.width() << "x" << c.card.height();
        if (c.card.width() > 200 && c.card.height() > 200) {
            EXPECT_LT(softShadowPixelsBlurred() - before, qint64(whole.width()) * whole.height() / 20)
                << "a core, not the whole card";
        }
    }
}

TEST(SettingsSectionHeader, ShowsItsTitleInCapitalsWhateverTheTranslationsCase) {
    SettingsSectionHeader header(QStringLiteral("Données & stockage"), false);
    EXPECT_EQ(header.text(), QStringLiteral("DONNÉES & STOCKAGE"));
}

} // namespace

} // namespace settings_section_test
