/*
 * Drives the shell's navigation, start-up work, tracking toggle and sign-out against services that
 * write every recorded call into one list of texts, so that the order across different services
 * can be compared directly. A gate holds a named call, the failing list makes one throw, and the
 * clock moves when a test advances it. Start-up work runs in the background after onFirstFrame(),
 * so tests call settle() before they read the list. Several tests destroy the shell while work is
 * held, to pin what may still happen afterwards.
 */
#include "controllers/dashboard_shell_controller.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_shell_services.h"
#include "storage/preference_keys.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace dashboard_shell_controller_test {

namespace {

using Shell = DashboardShellController;

// Builds the text recorded when a day is rebuilt for user-1. The time of 9:30 is part of the
// compared text; day(3, 2) is today for these tests, the last day the start-up rebuilds.
QString day(int month, int dayOfMonth) {
    return QStringLiteral("rebuild user-1 ") + DateTime::local(2026, month, dayOfMonth, 9, 30).toIso8601();
}

// Runs the event loop until the shell's background work has settled (each rebuild yields once).
void settle() {
    // Two turns for each rebuilt day and four more: with the seven days of the start-up, 18 turns.
    // Work that needs more turns than this would be judged too early by the tests that count
    // calls.
    processEvents(2 * Shell::kRebuiltDays + 4);
}

TEST(DashboardShellController, RailSelectionReportsEachScreenOnceAndPendingSectionsReportNone) {
    RecordingShellServices services;
    services.pendingNavigation->setState(AppSection::settings); // asked for before the shell existed
    Shell shell(services.dependencies());
    EXPECT_EQ(shell.selectedIndex(), Shell::kDashboard);
    EXPECT_FALSE(services.pendingNavigation->state().has_value()) << "a stale request is dropped, not opened";
    // Attached after the construction, so it counts the changes made from here on.
    QSignalSpy changes(&shell, &Shell::selectedIndexChanged);

    services.pendingNavigation->setState(AppSection::calendar);
    EXPECT_EQ(shell.selectedIndex(), Shell::kCalendar);
    // The shell takes the request out as soon as it has followed it. Left in place, the same
    // section could not be asked for a second time as a new change.
    EXPECT_FALSE(services.pendingNavigation->state().has_value());
    services.pendingNavigation->setState(AppSection::calendar); // the section already shown
    EXPECT_EQ(shell.selectedIndex(), Shell::kCalendar);
    EXPECT_FALSE(services.pendingNavigation->state().has_value());
    // Two requests, one change: asking for the section already shown is used up without a signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(services.events(), QStringList{"screen_view_cust DashboardScreen"});

    // Eight selections give seven events. The repeated reports screen is silent, and the index 42,
    // which belongs to no screen, is reported as the dashboard. The calendar was shown earlier
    // through a pending request and is reported now, when the rail selects it.
    for (int index : {Shell::kReports, Shell::kReports, Shell::kCategories, Shell::kSettings,
                      Shell::kCalendar, Shell::kIntegrations, Shell::kPreferences, 42})
        shell.selectNav(index);
    EXPECT_EQ(services.events(),
              (QStringList{"screen_view_cust DashboardScreen", "screen_view_cust ReportsScreen",
                           "screen_view_cust CategoriesScreen", "screen_view_cust SettingsScreen",
                           "screen_view_cust CalendarScreen", "screen_view_cust IntegrationsScreen",
                           "screen_view_cust PreferencesScreen", "screen_view_cust DashboardScreen"}));

    // The indexes are written as numbers, so renumbering the rail fails here even if the shell's
    // constants move along with it.
    const std::pair<AppSection, int> sections[] = {
        {AppSection::reports, 1},  {AppSection::categories, 2},   {AppSection::settings, 3},
        {AppSection::calendar, 4}, {AppSection::integrations, 5}, {AppSection::preferences, 6}};
    for (const auto& [section, index] : sections) {
        services.pendingNavigation->setState(section);
        EXPECT_EQ(shell.selectedIndex(), index);
    }
    // Still the eight from the rail, although the loop has just switched through six screens.
    EXPECT_EQ(services.events().size(), 8) << "no screen event for a pending section";
}

TEST(DashboardShellController, FirstFrameWorkRunsOnceAndInOrder) {
    RecordingShellServices services;
    ManualGate permission;
    // The shell stops at this call until the gate opens. The gate is declared before the shell and
    // so outlives it.
    services.gates[QStringLiteral("ensure permission")] = &permission;
    Shell shell(services.dependencies());
    QSignalSpy tours(&shell, &Shell::tourRequested);
    // Puts the tour into the same list as the calls, which makes its place among the rebuilds
    // comparable.
    QObject::connect(&shell, &Shell::tourRequested, [&] { services.calls << QStringLiteral("tour"); });

    shell.onFirstFrame();
    // Comes while the first call still waits for the permission, and the one further down comes
    // after it was granted. Neither may start the work again.
    shell.onFirstFrame();
    settle();
    EXPECT_EQ(services.calls, QStringList{"ensure permission"}) << "nothing before the permission is settled";

    permission.open();
    shell.onFirstFrame();
    settle();
    // The sync comes first and ends in a refresh of its own; then the seven days are rebuilt from
    // the oldest, 24 February, to today, 2 March. The tour is asked for once the first rebuild has
    // yielded, not after all of them. The second refresh follows today's rebuild, so the screens
    // read its result.
    EXPECT_EQ(services.calls,
              (QStringList{"ensure permission", "toggle tracking", "pull categories", "pull tracking rules",
                           "pull sessions", "pull daily summaries", "pull category aggregates",
                           "revert stale tasks", "refresh", "due days of user-1", day(2, 24), "tour",
                           day(2, 25), day(2, 26),
                           day(2, 27), day(2, 28), day(3, 1), day(3, 2), "refresh"}));
    EXPECT_EQ(tours.count(), 1);
    EXPECT_EQ(services.events(), QStringList{"screen_view_cust DashboardScreen"})
        << "start-up is no toggle event";
}

TEST(DashboardShellController, FirstFrameLeavesRunningTrackingAloneAndDoesNoDataWorkWithoutUser) {
    RecordingShellServices services;
    // Each of the three settings removes one part of the start-up: tracking already runs, so it is
    // not toggled (a toggle would stop it); without a user there is nothing to pull or rebuild;
    // and the finished tour is not asked for. The permission is what remains.
    services.tracking = true;
    services.user.reset();
    awaitTask(services.tourCompleted->completeTour());
    Shell shell(services.dependencies());
    QSignalSpy tours(&shell, &Shell::tourRequested);
    shell.onFirstFrame();
    settle();
    EXPECT_EQ(services.calls, QStringList{"ensure permission"});
    EXPECT_EQ(tours.count(), 0);
}

TEST(DashboardShellController, AFailedStartupPullSkipsTheRestOfTheSyncButNotTheRebuilds) {
    // Set up before the shell, so that a warning from its first steps is caught too.
    LogCapture log;
    RecordingShellServices services;
    services.tracking = true;
    // The third of the five pulls. The two after it, the reverting of stale tasks and the refresh
    // at the end of the sync are skipped, while the rebuilds do not depend on the sync and run in
    // full.
    services.failing << QStringLiteral("pull sessions");
    Shell shell(services.dependencies());
    shell.onFirstFrame();
    settle();
    EXPECT_FALSE(services.calls.contains("pull daily summaries"));
    EXPECT_FALSE(services.calls.contains("revert stale tasks"));
    // A start-up without failures refreshes twice, once for the sync and once for today's rebuild.
    EXPECT_EQ(services.calls.count("refresh"), 1) << "only today's rebuild refreshes";
    EXPECT_EQ(services.calls.last(), "refresh");
    EXPECT_EQ(services.calls.filter("rebuild").size(), Shell::kRebuiltDays);
    EXPECT_TRUE(log.contains(AppLogger::Level::warning,
                             "[DashboardView] Error syncing data from Supabase on startup"))
        << log.all().toStdString();
}

TEST(DashboardShellController, TheMemoryIsGivenBackOnceAfterTheStartupWorkAndTheScreensReadsHaveEnded) {
    // The cases differ in which piece of work ends last or fails, because the release has to wait
    // for the sync and the rebuilds alike, in whatever order they end, and a failed sync counts as
    // ended.
    const struct {
        const char* what;
        QString failing;
        QString held; // a call held until the end
    } cases[] = {
        {"all ends well", {}, {}},
        {"a pull fails", QStringLiteral("pull sessions"), {}},
        {"the sync ends last", {}, QStringLiteral("revert")},
        {"today's rebuild ends last", {}, day(3, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingShellServices services;
        services.tracking = true;
        if (!c.failing.isEmpty())
            services.failing << c.failing;
        ManualGate gate;
        if (!c.held.isEmpty())
            services.gates[c.held] = &gate;
        Shell shell(services.dependencies());
        shell.onFirstFrame();
        settle();
        // With nothing held, this is the whole delay and the memory is released. With a call held
        // it must have no effect, since the delay has not begun.
        services.clock->advance(Shell::kReleaseDelay);
        settle();
        if (!c.held.isEmpty()) {
            EXPECT_FALSE(services.calls.contains("release memory")) << "not while work goes on";
            gate.open();
            settle();
            // The delay counts from the end of the last work, not from the first frame: one second
            // short of it nothing is released, although the clock already went through a full
            // delay before the gate opened.
            services.clock->advance(Shell::kReleaseDelay - std::chrono::seconds(1));
            EXPECT_FALSE(services.calls.contains("release memory")) << "the screens read once more first";
            services.clock->advance(std::chrono::seconds(1));
        }
        EXPECT_EQ(services.calls.count("release memory"), 1);
        // Last in the list as well, so no read or refresh comes after the release.
        EXPECT_EQ(services.calls.last(), "release memory");
    }

    // A shell that is gone gives nothing back.
    RecordingShellServices services;
    services.tracking = true;
    auto shell = std::make_unique<Shell>(services.dependencies());
    shell->onFirstFrame();
    settle();
    // Destroyed with all the work done and the delay still running, so advancing the clock reaches
    // the moment at which the release would have come.
    shell.reset();
    services.clock->advance(Shell::kReleaseDelay);
    EXPECT_FALSE(services.calls.contains("release memory"));
}

TEST(DashboardShellController, WorkEndingAfterTheShellIsGoneRefreshesNothing) {
    RecordingShellServices services;
    services.tracking = true;
    // One gate for each of the two pieces of work that end in a refresh, the sync and today's
    // rebuild.
    ManualGate revert, today;
    services.gates[QStringLiteral("revert")] = &revert;
    services.gates[day(3, 2)] = &today;
    auto shell = std::make_unique<Shell>(services.dependencies());
    shell->onFirstFrame();
    settle();
    // Makes sure today's rebuild was really reached and waits at its gate. Otherwise the missing
    // refresh at the end would prove nothing.
    ASSERT_TRUE(services.calls.contains(day(3, 2)));
    // The shell has to go before the gates open, so that both pieces of work resume without it.
    shell.reset();
    revert.open();
    today.open();
    settle();
    EXPECT_FALSE(services.calls.contains("refresh"));
}

TEST(DashboardShellController, ARuleChangeLeftUnfinishedIsFinishedAfterTheFirstFrameThenTheScreensReadAgain) {
    for (const bool leftUnfinished : {true, false}) {
        SCOPED_TRACE(leftUnfinished);
        RecordingShellServices services;
        services.tracking = true;
        ManualGate finishing;
        Shell::Dependencies deps = services.dependencies();
        // The captures belong to the lambda object and not to the coroutine's frame.
        // leftUnfinished is read after the wait, so the function handed over in deps has to be
        // alive until then.
        deps.finishReclassification = [&services, &finishing, leftUnfinished]() -> QCoro::Task<bool> {
            services.calls << QStringLiteral("finish re-classification");
            co_await finishing.wait();
            co_return leftUnfinished;
        };
        Shell shell(std::move(deps));
        shell.onFirstFrame();
        settle();
        EXPECT_EQ(services.calls.count("finish re-classification"), 1);
        // Counted while the gate is closed and the other start-up work is done, so the comparison
        // below sees just what the finishing adds.
        const qsizetype refreshes = services.calls.count("refresh");
        finishing.open();
        settle();
        // The result tells whether there was something to finish. True means stored data has
        // changed and the screens read once more; false adds no refresh.
        EXPECT_EQ(services.calls.count("refresh"), refreshes + (leftUnfinished ? 1 : 0));
        if (leftUnfinished) {
            EXPECT_EQ(services.calls.last(), "refresh");
        }
    }
}

TEST(DashboardShellController, TrackingToggleSendsTheNewStateAndFollowsTheNotifier) {
    RecordingShellServices services;
    Shell shell(services.dependencies());
    QSignalSpy changes(&shell, &Shell::trackingChanged);
    shell.toggleTracking();
    processEvents();
    EXPECT_EQ(services.calls, QStringList{"toggle tracking"});
    // The event carries the state being asked for: tracking is off, so it says "true", as text and
    // not as a boolean.
    const auto event = services.analyticsClient->events().back();
    EXPECT_EQ(event["event"], "feature_used");
    EXPECT_EQ(event["props"],
              (nlohmann::ordered_json{{"feature_name", "tracking_toggle"}, {"enabled", "true"}}));
    // The shell does not assume that its request succeeded. The label keeps the old state until
    // the notifier reports a new one.
    EXPECT_EQ(shell.trackingTooltip(), "TRACKING PAUSED");

    // Plays the notifier's part, since the recorded toggle does not change the state by itself.
    services.setTracking(true);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(shell.trackingTooltip(), "TRACKING ACTIVE");
    shell.toggleTracking();
    EXPECT_EQ(services.analyticsClient->events().back()["props"]["enabled"], "false");
}

TEST(DashboardShellController, ProfileLabelsFollowTheUser) {
    struct Case {
        std::optional<ShellUser> user;
        QString userLabel;
        QString initials;
    };
    // With an address, the label is the address and the initials are its first two letters in
    // capitals. No address, an empty one and no user at all give the same fallback, so an empty
    // text is not shown as a label.
    const Case cases[] = {
        {ShellUser{"u", QStringLiteral("ada@example.com")}, "ada@example.com", "AD"},
        {ShellUser{"u", std::nullopt}, "Offline User", "U"},
        {ShellUser{"u", QString()}, "Offline User", "U"},
        {std::nullopt, "Offline User", "U"},
    };
    for (const Case& c : cases) {
        RecordingShellServices services;
        services.user = c.user;
        Shell shell(services.dependencies());
        EXPECT_EQ(shell.userLabel(), c.userLabel);
        EXPECT_EQ(shell.initials(), c.initials);
        // The account and sign-out labels are the same for all four users.
        EXPECT_EQ(shell.accountLabel(), "Free Account");
        EXPECT_EQ(shell.signOutLabel(), "Sign Out");
    }
}

TEST(DashboardShellController, TopInsetFollowsTheChosenLook) {
    RecordingShellServices services;
    Shell shell(services.dependencies());
    QSignalSpy changes(&shell, &Shell::platformChanged);
    EXPECT_EQ(shell.topInset(), 24);
    // The inset follows the look chosen in the theme's state: 38 for the macOS look, and 24 again
    // for the Windows one.
    services.themeState->setPlatform(DesktopThemePlatform::macos);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(shell.topInset(), 38);
    services.themeState->setPlatform(DesktopThemePlatform::windows);
    EXPECT_EQ(shell.topInset(), 24);
}

// The dialog the shell opened, as the view's handle would close it.
struct RecordingProgress {
    // Not owned: the list has to outlive the presenter and the handles it gives out.
    QStringList* calls;
    // The function keeps a copy of the pointer and not of this object, so it can be used after the
    // temporary it was made from is gone, as in the sign-out tests.
    Shell::ProgressPresenter presenter() {
        return [calls = calls](const QString& text) -> std::unique_ptr<Shell::ProgressHandle> {
            *calls << QStringLiteral("open dialog ") + text;
            struct Handle final : Shell::ProgressHandle {
                QStringList* calls;
                explicit Handle(QStringList* c) : calls(c) {}
                // Recorded on an explicit close. A handle that was merely destroyed would leave
                // "close dialog" out of the list and fail the comparison.
                void close() override { *calls << QStringLiteral("close dialog"); }
            };
            return std::make_unique<Handle>(calls);
        };
    }
};

TEST(DashboardShellController, AHangingFlushStillSignsOutAfterFiveSeconds) {
    LogCapture log;
    RecordingShellServices services;
    ManualGate flush; // never opened: the queue cannot reach the cloud
    services.gates[QStringLiteral("flush")] = &flush;
    Shell shell(services.dependencies());
    shell.setProgressPresenter(RecordingProgress{&services.calls}.presenter());

    bool done = false;
    // The lambda is kept in a variable because its coroutine reaches shell and done through the
    // lambda's captures after it resumes.
    auto running = [&]() -> QCoro::Task<void> {
        co_await shell.signOut();
        done = true;
    };
    // The task runs at once up to the held flush, so the dialog, today's rebuild and the flush are
    // recorded without a turn of the event loop.
    auto task = running();
    EXPECT_EQ(services.calls, (QStringList{"open dialog Sign Out...", day(3, 2), "flush"}));

    // One millisecond short of the limit, and the step below completes it, which pins the wait at
    // exactly 5000 ms.
    services.clock->advance(std::chrono::milliseconds(4999));
    processEvents();
    EXPECT_FALSE(done);
    EXPECT_FALSE(services.calls.contains("sign out"));

    services.clock->advance(std::chrono::milliseconds(1));
    processEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(services.calls,
              (QStringList{"open dialog Sign Out...", day(3, 2), "flush", "close dialog", "sign out"}));
    EXPECT_TRUE(log.contains(AppLogger::Level::warning, "[DashboardView] Error during logout sync"));
    EXPECT_EQ(flush.waitingCount(), 1) << "the flush itself is not cancelled";
}

TEST(DashboardShellController, SignOutGoesOnWhateverTheSyncDoes) {
    struct Case {
        const char* what;
        QStringList failing;
        bool signedIn;
        QStringList expected;
        bool warns;
    };
    // A quick and a failing flush give the same calls and differ in the warning alone. Without a
    // user there is nothing to rebuild or flush, but the dialog still opens and closes and the
    // sign-out itself still runs.
    const Case cases[] = {
        {"quick flush",
         {},
         true,
         {"open dialog Sign Out...", day(3, 2), "flush", "close dialog", "sign out"},
         false},
        {"failing flush",
         {"flush"},
         true,
         {"open dialog Sign Out...", day(3, 2), "flush", "close dialog", "sign out"},
         true},
        {"signed out already", {}, false, {"open dialog Sign Out...", "close dialog", "sign out"}, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        RecordingShellServices services;
        services.failing = c.failing;
        if (!c.signedIn)
            services.user.reset();
        Shell shell(services.dependencies());
        shell.setProgressPresenter(RecordingProgress{&services.calls}.presenter());
        awaitTask(shell.signOut());
        EXPECT_EQ(services.calls, c.expected) << c.what;
        EXPECT_EQ(log.contains(AppLogger::Level::warning, "Error during logout sync"), c.warns) << c.what;
    }
}

TEST(DashboardShellController, AFailedCloudSignOutReachesTheCaller) {
    RecordingShellServices services;
    // A failed flush is logged and passed over; a failed sign-out is not, because the caller has
    // to learn that it did not succeed. The exception comes out when the task is awaited.
    services.failing << QStringLiteral("sign out");
    Shell shell(services.dependencies());
    EXPECT_THROW(awaitTask(shell.signOut()), std::runtime_error);
}

TEST(DashboardShellController, ACompletedTourStaysCompletedAndAReplayShowsItOnTheDashboard) {
    RecordingShellServices services;
    // Held by pointer, so that a second shell can take its place further down as the next run
    // would.
    auto shell = std::make_unique<Shell>(services.dependencies());
    QSignalSpy tours(shell.get(), &Shell::tourRequested);
    shell->onFirstFrame();
    settle();
    ASSERT_EQ(tours.count(), 1);
    shell->completeMainTour(); // what both the tour's finish and its skip do
    processEvents();
    EXPECT_EQ(services.store->getBool(PreferenceKeys::hasCompletedTour), true);

    // The next run of the program: a new notifier reads the stored flag.
    services.tourCompleted = services.newTourNotifier();
    shell = std::make_unique<Shell>(services.dependencies());
    // The first spy watched a shell that no longer exists, so the new one needs its own. Its count
    // of zero after the first frame is also the base for the replay below.
    QSignalSpy nextTours(shell.get(), &Shell::tourRequested);
    shell->onFirstFrame();
    settle();
    EXPECT_EQ(nextTours.count(), 0);

    // The settings screen's replay: back to the dashboard, tour again; no screen event for the switch.
    shell->selectNav(Shell::kReports);
    // Taken after the rail's own event for the reports screen, so the comparison covers the replay
    // alone.
    const int eventsBefore = int(services.events().size());
    awaitTask(services.tourCompleted->resetTour());
    EXPECT_EQ(nextTours.count(), 1);
    EXPECT_EQ(shell->selectedIndex(), Shell::kDashboard);
    EXPECT_EQ(int(services.events().size()), eventsBefore);
}

} // namespace

} // namespace dashboard_shell_controller_test
