/*
 * Checks that a switch between light and dark recolours three settings pages in place, without
 * rebuilding them. A maker function builds each page together with the graph it reads from, and
 * one test runs the same steps over all three. It lets the page finish building, records its
 * widgets, switches the application theme with the page shown and then hidden, and compares
 * colours and widgets after each step. Some colour checks run before any event is processed, so
 * where the event loop turns is part of what is tested.
 */
#include "controllers/integrations/integrations_fixture.h"
#include "controllers/settings_screens_graph.h"
#include "fakes/application_theme_guard.h"
#include "fakes/await_task.h"
#include "services/theme/theme_service.h"
#include "views/integrations_view.h"
#include "views/preferences_view.h"
#include "views/settings_view.h"
#include "widgets/settings_section.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace settings_pages_look_test {

namespace {

// A page over a graph of its own, which lives as long as the page.
struct Page {
    // Held as void because the makers use different graph types; the shared pointer still deletes
    // the right one. Members are destroyed in reverse order, so the view goes first, while the
    // container it was built on is still alive.
    std::shared_ptr<void> graph;
    std::unique_ptr<SettingsPage> view;
};

Page preferences() {
    auto graph = std::make_shared<SettingsScreensGraph>();
    // Set before the view is constructed, so the page finds its tour already completed.
    graph->preferences->setBool("has_completed_tour_preferences", true);
    auto view = std::make_unique<PreferencesView>(*graph->container, false);
    return {graph, std::move(view)};
}

Page settings() {
    auto graph = std::make_shared<SettingsScreensGraph>();
    auto view = std::make_unique<SettingsView>(*graph->container, false);
    return {graph, std::move(view)};
}

Page integrations() {
    auto graph = std::make_shared<IntegrationsGraph>();
    graph->preferences->setBool("has_completed_tour_integrations", true);
    auto view = std::make_unique<IntegrationsView>(*graph->container, graph->hooks(), false);
    return {graph, std::move(view)};
}

void settle() {
    // Several turns, because work handled in one turn can post more for the next.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    // processEvents leaves deleteLater requests pending here, so they are delivered explicitly.
    // Without this a widget due for deletion would still look alive to the QPointer checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every card and caption of `page` is drawn in the brightness `dark`.
::testing::AssertionResult drawnIn(SettingsPage& page, bool dark) {
    const QColor fill = SettingsCardLook::of(DesktopThemePlatform::linux, dark).background;
    const QColor caption = dark ? QColor(0xb0, 0xb4, 0xbc) : QColor(0x5f, 0x63, 0x6b);
    const auto cards = page.findChildren<SettingsCard*>();
    const auto captions = page.findChildren<SettingsSectionHeader*>();
    // With no cards the loop below would pass without having compared anything.
    if (cards.isEmpty())
        return ::testing::AssertionFailure() << "no card";
    for (SettingsCard* card : cards)
        if (card->look().background != fill)
            return ::testing::AssertionFailure() << "card " << card->objectName().toStdString() << " filled "
                                                 << card->look().background.name(QColor::HexArgb).toStdString();
    for (SettingsSectionHeader* header : captions) {
        // A widget may take its final palette only when polished, so this is forced before the
        // colour is read.
        header->ensurePolished();
        if (header->palette().color(QPalette::WindowText) != caption)
            return ::testing::AssertionFailure() << "caption " << header->text().toStdString() << " in "
                                                 << header->palette().color(QPalette::WindowText).name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A change between light and dark makes and deletes no part of a page: the page shown takes the new
// brightness at once, a hidden one when it shows again, before its first frame.
TEST(SettingsPagesLook, AChangeOfBrightnessDrawsNothingAnewAndReachesEveryCard) {
    const AppTheme light = ThemeService::buildLightTheme(DesktopThemePlatform::windows);
    const AppTheme dark = ThemeService::buildDarkTheme(DesktopThemePlatform::windows);
    ApplicationThemeGuard applied(light);
    const std::pair<const char*, std::function<Page()>> cases[] = {
        {"preferences", preferences}, {"settings", settings}, {"integrations", integrations}};
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        ThemeApplier::applyToApplication(light);
        Page page = make();
        SettingsPage& view = *page.view;
        view.resize(1100, 800);
        view.show();
        settle();
        // The page is built over several turns. The widgets must be recorded after the last one,
        // or parts still to come would be counted as made by the theme change.
        while (view.isBuilding())
            QCoreApplication::processEvents();
        settle();
        ASSERT_TRUE(drawnIn(view, false));
        // A QPointer turns null when its widget is deleted, so counting nulls counts deletions.
        // With none deleted, an equal number of widgets also means none was added.
        QList<QPointer<QWidget>> parts;
        for (QWidget* part : view.findChildren<QWidget*>())
            parts << part;

        ThemeApplier::applyToApplication(dark);
        // No event has been processed since the theme was applied, so the page must have been
        // recoloured within that call.
        EXPECT_TRUE(drawnIn(view, true)) << "in the turn of the change";
        settle();
        EXPECT_EQ(parts.count(nullptr), 0) << "no part deleted";
        EXPECT_EQ(view.findChildren<QWidget*>().size(), parts.size()) << "no part made";
        EXPECT_TRUE(drawnIn(view, true));

        view.hide();
        ThemeApplier::applyToApplication(light);
        settle();
        EXPECT_TRUE(drawnIn(view, true)) << "a hidden page waits";
        view.show();
        // Checked straight after show(), without a turn of the event loop, so a recolouring posted
        // for later would fail here.
        EXPECT_TRUE(drawnIn(view, false)) << "and is drawn in the new brightness as it shows";
        settle();
        EXPECT_EQ(parts.count(nullptr), 0);
        EXPECT_EQ(view.findChildren<QWidget*>().size(), parts.size());
    }
}

} // namespace

} // namespace settings_pages_look_test
