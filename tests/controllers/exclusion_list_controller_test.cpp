/*
 * Checks how the lists of excluded applications and domains are edited and stored, and that a
 * running tracker obeys them. Until the first change a list shows the defaults and has no stored
 * entry; a change stores the whole list, which from then on stands in for the defaults, even when
 * empty. Controllers and tracker share one container, which is how an edit reaches the tracking.
 */
#include "controllers/exclusion_list_controller.h"

#include "fakes/qstring_printer.h"
#include "models/app_session.h"
#include "providers/tracking_providers.h"
#include "services/tracking/tracking_service.h"
#include "settings_screens_graph.h"

#include <gtest/gtest.h>

namespace exclusion_list_controller_test {

namespace {

using Kind = ExclusionListController::Kind;

TEST(ExclusionList, OpeningAndClosingWithoutAChangeWritesNothing) {
    SettingsScreensGraph graph;
    ExclusionListController apps(*graph.container, Kind::applications);
    ExclusionListController domains(*graph.container, Kind::domains);
    EXPECT_EQ(apps.entries(), TrackingExclusions::defaultBlacklistApps());
    EXPECT_EQ(domains.entries(), TrackingExclusions::defaultBlacklistDomains());
    EXPECT_EQ(apps.entries().first(), "Keychain Access");
    // The missing key is what keeps the defaults in force, so merely opening a list must not
    // create it.
    EXPECT_FALSE(graph.preferences->containsKey("blacklist_apps"));
    EXPECT_FALSE(graph.preferences->containsKey("blacklist_domains"));
}

TEST(ExclusionList, AddsTrimmedEntriesAfterTheDefaultsAndRefusesBlanksAndExactRepeats) {
    SettingsScreensGraph graph;
    ExclusionListController apps(*graph.container, Kind::applications);
    EXPECT_FALSE(awaitTask(apps.add("   ")));
    EXPECT_FALSE(graph.preferences->containsKey("blacklist_apps"));

    EXPECT_TRUE(awaitTask(apps.add("  Chrome ")));
    // Compared after trimming: "  Chrome " was stored as "Chrome", so this is an exact repeat.
    EXPECT_FALSE(awaitTask(apps.add("Chrome")));
    EXPECT_TRUE(awaitTask(apps.add("chrome"))); // the letter case makes another entry
    QStringList expected = TrackingExclusions::defaultBlacklistApps();
    expected << "Chrome"
             << "chrome";
    EXPECT_EQ(apps.entries(), expected);
    EXPECT_EQ(graph.preferences->getStringList("blacklist_apps"), expected);

    // Opened again: the stored list in its stored order.
    ExclusionListController again(*graph.container, Kind::applications);
    EXPECT_EQ(again.entries(), expected);
}

TEST(ExclusionList, DeletingEveryEntryStoresAnEmptyListAndTheDefaultsDoNotReturn) {
    SettingsScreensGraph graph;
    ExclusionListController domains(*graph.container, Kind::domains);
    // Ends because each awaited removal shortens the list, until no entry is left at index 0.
    while (!domains.entries().isEmpty())
        awaitTask(domains.removeAt(0));
    // A stored empty list is not the same as no stored list; the latter would bring the defaults
    // back.
    EXPECT_EQ(graph.preferences->getStringList("blacklist_domains"), QStringList{});
    ExclusionListController again(*graph.container, Kind::domains);
    EXPECT_TRUE(again.entries().isEmpty());
}

// While tracking runs: an application added in the dialog is not recorded at the next poll, one
// removed from it is.
TEST(ExclusionList, TheRunningTrackerFollowsEachChangeAtTheNextPoll) {
    SettingsScreensGraph graph;
    graph.cloud.signIn();
    awaitTask(graph.container->read(trackingStateProvider.notifier())->toggleTracking());
    ASSERT_TRUE(graph.container->read(trackingStateProvider));
    const auto sessionsOf = [&](const QString& app) {
        int count = 0;
        for (const AppSession& session : graph.repository->localStore().get<AppSession>())
            count += session.appName == app;
        return count;
    };
    // The clock has to move for the tracker to poll, and the event loop has to run for the result
    // to be stored.
    const auto showFor = [&](const QString& app, int seconds) {
        graph.probe->show(app, QStringLiteral("window"));
        graph.clock->advanceSeconds(seconds);
        processEvents();
    };

    ExclusionListController apps(*graph.container, Kind::applications);
    awaitTask(apps.add("Zoom"));
    showFor("Zoom", 10);
    EXPECT_EQ(sessionsOf("Zoom"), 0);

    // One of the default entries, hence looked up by its name. Once removed, ten seconds in front
    // give one session.
    awaitTask(apps.removeAt(int(apps.entries().indexOf("1Password"))));
    showFor("1Password", 10);
    EXPECT_EQ(sessionsOf("1Password"), 1);

    // Ends the polling before the graph is destroyed.
    awaitTask(graph.container->read(trackingStateProvider.notifier())->stopTracking());
}

} // namespace

} // namespace exclusion_list_controller_test
