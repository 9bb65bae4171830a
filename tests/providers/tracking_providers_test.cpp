/*
 * Tests tracking as a graph of providers: the switch, the tracking service behind it and the read
 * models that show its sessions. Time comes from a manual clock and the active window from a
 * scripted probe, so a start can be held halfway while another call arrives. Toggling changes the
 * switch, the service writes sessions into the local store, and the read models answer from caches
 * until a refresh or a switch invalidates them. Some tests replace the two session windows to
 * count reads or to tell store and memory apart.
 */
#include "providers/tracking_providers.h"

#include "fakes/await_task.h"
#include "fakes/scripted_window_probe.h"
#include "provider_graph_fixture.h"
#include "providers/activity_days.h"
#include "providers/activity_read_models.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace tracking_providers_test {

namespace {

// Adds a scripted probe and an owned container to the provider fixture. The repository override
// from the base captures `this`, so a graph must stay where it was built.
struct TrackingGraph : ProviderGraphFixture {
    std::shared_ptr<ScriptedWindowProbe> probe = std::make_shared<ScriptedWindowProbe>();
    // Declared last, so it is destroyed first, while the probe, the temporary folder and the cloud
    // that its providers use still exist.
    std::unique_ptr<ProviderContainer> container;

    // Further overrides go in here because the container takes the whole list when it is made. The
    // probe shows a window before any test can start tracking, so a first probe has something to
    // find.
    explicit TrackingGraph(std::vector<Override> extra = {}) {
        auto overrides = baseOverrides();
        overrides.push_back(activeWindowProbeProvider.overrideWithValue(probe));
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        probe->show(QStringLiteral("Code"), QStringLiteral("main.cpp"));
    }
    std::shared_ptr<TrackingStateNotifier> notifier() {
        return container->read(trackingStateProvider.notifier());
    }
};

// The sessions are taken by value because the coroutine keeps its parameters in its own frame; a
// reference could outlive the caller's vector.
QCoro::Task<SharedSessions> answer(std::vector<AppSession> sessions) {
    co_return std::make_shared<const std::vector<AppSession>>(std::move(sessions));
}

// The days before today as their read hands them on: with the 14 of them before today.
QCoro::Task<EarlierSessions> answerEarlier(std::vector<AppSession> sessions, DateTime now) {
    // Computed before the next statement moves `sessions` away; the other order would pick the
    // recent ones from a moved-from vector.
    std::vector<AppSession> recent = ActivityDays::recentSessions(sessions, now);
    co_return EarlierSessions{.sessions = std::make_shared<const std::vector<AppSession>>(std::move(sessions)),
                              .recent = std::make_shared<const std::vector<AppSession>>(std::move(recent))};
}

} // namespace

TEST(TrackingProviders, TwoOverlappingTogglesLeaveOnePollTimer) {
    TrackingGraph g;
    g.cloud.signIn();
    auto notifier = g.notifier();

    // While the probe is held the first start cannot finish, which makes the second toggle overlap
    // it for certain.
    g.probe->hold(); // the first start waits for its first probe
    auto first = notifier->toggleTracking();
    auto second = notifier->toggleTracking(); // the end of onboarding and the first frame, at once
    g.probe->release();
    awaitTask(std::move(first));
    awaitTask(std::move(second));

    // The second toggle does not undo the first: a call made while a start is under way leaves
    // tracking on.
    EXPECT_TRUE(g.container->read(trackingStateProvider));
    // Compared as a difference, since other timers may run as well: what counts is how many end
    // with the switch.
    const int whileOn = g.clock->activeTimerCount(); // the poll timer, and the unknown app's rule poll

    awaitTask(notifier->toggleTracking());
    EXPECT_FALSE(g.container->read(trackingStateProvider));
    EXPECT_EQ(whileOn - g.clock->activeTimerCount(), 1); // exactly one poll timer went away
}

TEST(TrackingProviders, ASignOutDuringTheStartLeavesTrackingOffForTheNextAccount) {
    TrackingGraph g;
    g.cloud.signIn();
    auto notifier = g.notifier();
    g.probe->hold(); // the start waits for its first probe
    auto starting = notifier->toggleTracking();
    // The stop arrives while the start still waits for its probe. Once the probe is released, the
    // start must not bring tracking back after the stop.
    auto stopping = notifier->stopTracking(); // the sign-out
    g.probe->release();
    awaitTask(std::move(starting));
    awaitTask(std::move(stopping));
    EXPECT_FALSE(g.container->read(trackingStateProvider));
    EXPECT_FALSE(g.container->read(trackingServiceProvider)->isRunning());
    // The service not running is not enough; a timer left behind would go on polling for the next
    // account.
    EXPECT_EQ(g.clock->activeTimerCount(), 0);

    // A switch that arrives during a stop acts after it: on again, with one poll timer.
    auto stoppingAgain = notifier->stopTracking();
    // Called before the stop was awaited. The toggle acts on the state the stop leaves, which is
    // off, and so switches on.
    auto toggling = notifier->toggleTracking();
    awaitTask(std::move(stoppingAgain));
    awaitTask(std::move(toggling));
    EXPECT_TRUE(g.container->read(trackingStateProvider));
    EXPECT_TRUE(g.container->read(trackingServiceProvider)->isRunning());
}

TEST(TrackingProviders, StopTrackingSwitchesOffAndRecomputesOnlyWhenOnButAlwaysStopsTheService) {
    TrackingGraph g;
    const QString me = g.cloud.signIn().user.id;
    auto notifier = g.notifier();
    auto& c = *g.container;
    auto repository = c.read(appRepositoryProvider);
    // Writes straight into the local store, so no provider is told of the new row and a cached
    // read model keeps its old count. The row carries the signed-in user's id because the read
    // models leave out other accounts.
    const auto storeSession = [&](const QString& id) {
        repository->localStore().upsert(AppSession({.id = id,
                                                    .userId = me,
                                                    .appName = QStringLiteral("Mail"),
                                                    .startTime = g.clock->now().addSeconds(-60)}));
    };
    const auto todayCount = [&] { return awaitTask(c.readFuture(todaySessionsProvider)).size(); };

    awaitTask(notifier->toggleTracking());
    ASSERT_TRUE(c.read(trackingStateProvider));
    // Taken after the start, since tracking may have stored a session of its own; the later checks
    // compare with this count.
    const std::size_t before = todayCount();
    storeSession(QStringLiteral("written-behind-the-read-models"));
    EXPECT_EQ(todayCount(), before); // cached
    awaitTask(notifier->stopTracking());
    EXPECT_FALSE(c.read(trackingStateProvider));
    EXPECT_FALSE(c.read(trackingServiceProvider)->isRunning());
    // The rise by one is the row stored above: the stop made the read model compute again.
    EXPECT_EQ(todayCount(), before + 1); // the caches were invalidated

    // Off: the service is stopped all the same (here it was started behind the switch's back), and
    // nothing is recomputed.
    awaitTask(c.read(trackingServiceProvider)->start());
    ASSERT_TRUE(c.read(trackingServiceProvider)->isRunning());
    const std::size_t off = todayCount();
    storeSession(QStringLiteral("another"));
    awaitTask(notifier->stopTracking());
    EXPECT_FALSE(c.read(trackingServiceProvider)->isRunning());
    EXPECT_FALSE(c.read(trackingStateProvider));
    // The row "another" is in the store, yet the count stays at the cached value, which shows that
    // a stop with the switch off invalidates nothing.
    EXPECT_EQ(todayCount(), off);
}

TEST(TrackingProviders, TheDotTellsTheTruthAcrossASignUpsResetASignOutAndTheNextAccount) {
    TrackingGraph g;
    g.cloud.signIn();
    auto& c = *g.container;
    std::vector<bool> dot; // what the dashboard's dot shows, in order
    const Subscription following = listenToTracking(c, [&](bool on) { dot.push_back(on); });
    // The service is read from the container on each call, because a new repository brings a new
    // tracker; a pointer kept from before would tell about the old one.
    const auto running = [&] { return c.read(trackingServiceProvider)->isRunning(); };
    // Looks the repository up anew for the same reason, so the count belongs to the current store.
    const auto sessions = [&] {
        return c.read(appRepositoryProvider)->localStore().get<AppSession>().size();
    };

    awaitTask(g.notifier()->toggleTracking()); // the dashboard's first frame
    // One entry only: the listener was not called with the initial off.
    ASSERT_EQ(dot, std::vector<bool>{true});

    // A new account's first sign-in: tracking pauses while the repository is reset under it, then goes
    // on with the new tracker, and the dot with it.
    awaitTask(g.notifier()->pauseTracking());
    c.invalidate(appRepositoryProvider);
    // No task is returned for the restart, so the event loop is run until the service reports
    // running, for at most 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running(); }, 5000));
    EXPECT_TRUE(c.read(trackingStateProvider));
    EXPECT_TRUE(dot.back());
    // The fixture gives each repository a folder of its own, "db1" and then "db2", so the session
    // from before the reset is not counted here.
    EXPECT_EQ(sessions(), 1u); // written into the new repository
    g.probe->show(QStringLiteral("Slack"), QStringLiteral("general"));
    // The window has changed, but it is noticed only by a poll; moving the manual clock by five
    // seconds makes one due, and the second session follows.
    g.clock->advanceSeconds(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions() == 2u; }, 5000));
    EXPECT_TRUE(dot.back());

    // A sign-out: off, and it stays off for the next account until that one switches it on.
    awaitTask(g.notifier()->stopTracking());
    c.invalidate(appRepositoryProvider);
    // The read and the event loop give a restart its chance to happen; without them the check
    // below could pass merely because nothing had run yet.
    c.read(trackingStateProvider);
    QCoreApplication::processEvents();
    EXPECT_FALSE(running());
    EXPECT_FALSE(dot.back());
    g.cloud.signIn(QStringLiteral("grace@example.com"));
    awaitTask(g.notifier()->toggleTracking());
    EXPECT_TRUE(running());
    EXPECT_TRUE(dot.back());
    awaitTask(g.notifier()->stopTracking());
    EXPECT_FALSE(dot.back());
}

TEST(TrackingProviders, ToggleWithoutSignedInUserStaysOff) {
    TrackingGraph g;
    // The toggle completes without an error and changes nothing, so a caller learns the outcome
    // from the state.
    awaitTask(g.notifier()->toggleTracking());
    EXPECT_FALSE(g.container->read(trackingStateProvider));
}

TEST(TrackingProviders, TodaysSessionsShowOnlyTheSignedInUsersRows) {
    TrackingGraph g;
    const QString me = g.cloud.signIn().user.id;
    auto repository = g.container->read(appRepositoryProvider);
    // Both rows lie in the same local store and differ in their owner, so only the filter by user
    // can keep the second one out.
    for (const QString& user : {me, QStringLiteral("former-account")})
        repository->localStore().upsert(AppSession({.id = user,
                                                    .userId = user,
                                                    .appName = QStringLiteral("Code"),
                                                    .startTime = g.clock->now().addSeconds(-60)}));
    const auto sessions = awaitTask(g.container->readFuture(todaySessionsProvider));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].userId, me);
}

TEST(TrackingProviders, EverySessionReadModelDerivesFromOneReadOfEachWindowPerRefresh) {
    // Counters and sessions are shared pointers because the overrides copy them into their
    // lambdas, while the test goes on reading and filling them.
    auto todayReads = std::make_shared<int>(0);
    auto earlierReads = std::make_shared<int>(0);
    auto stored = std::make_shared<std::vector<AppSession>>();
    // Each window answers the stored sessions that start in it.
    const auto window = [stored](Ref& ref, std::shared_ptr<int> reads, bool today) {
        // This watch ties the window to the refresh counter; without it a refresh would not read
        // the window again and the counts would stay at 1.
        ref.watch(dashboardRefreshProvider);
        ++*reads;
        const DateTime midnight = ref.watch(clockProvider)->now().toLocal().startOfDay();
        std::vector<AppSession> inWindow;
        // One test serves both windows: with `today` true it keeps sessions from local midnight
        // on, with false those before it, so a session falls into one window and never into both.
        for (const AppSession& s : *stored)
            if ((s.startTime >= midnight) == today)
                inWindow.push_back(s);
        return inWindow;
    };
    TrackingGraph g({localTodaySessionsProvider.overrideWith(
                         [window, todayReads](Ref& ref) { return answer(window(ref, todayReads, true)); }),
                     localEarlierSessionsProvider.overrideWith([window, earlierReads](Ref& ref) {
                         return answerEarlier(window(ref, earlierReads, false), ref.watch(clockProvider)->now());
                     })});
    // The Code session starts an hour before now and counts as today's only if the manual clock
    // stands at least an hour past local midnight; Mail, two days back, belongs to the earlier
    // window.
    const DateTime now = g.clock->now();
    *stored = {AppSession({.id = QStringLiteral("code"),
                           .appName = QStringLiteral("Code"),
                           .startTime = now.addSeconds(-3600),
                           .durationSeconds = 3600}),
               AppSession({.id = QStringLiteral("mail"),
                           .appName = QStringLiteral("Mail"),
                           .startTime = now.addDays(-2),
                           .durationSeconds = 600})};
    // The history's distinct names are read from the store on a worker's connection: it holds them too.
    g.container->read(appRepositoryProvider)->localStore().upsertAll(*stored);
    auto& c = *g.container;

    // These five reads overlap in what they need; the counts after them show that each window was
    // still read once and shared.
    const auto today = awaitTask(c.readFuture(todaySessionsProvider));
    const auto recent = awaitTask(c.readFuture(recentHistoricalSessionsProvider));
    const auto weekly = awaitTask(c.readFuture(weeklyStatsProvider));
    const QStringList apps = awaitTask(c.readFuture(uniqueAppsProvider));
    awaitTask(c.readFuture(uniqueDomainsProvider));
    EXPECT_EQ(*todayReads, 1);
    EXPECT_EQ(*earlierReads, 1);
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0].appName, QStringLiteral("Code"));
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ((*recent)[0].appName, QStringLiteral("Mail"));
    ASSERT_EQ(weekly.size(), 7u);
    // The last of the seven entries holds the Code session: 3600 s at half weight out of 3600 s
    // tracked is 50 percent.
    EXPECT_DOUBLE_EQ(weekly.rbegin()->second, 50.0); // an uncategorised hour weighs one half
    EXPECT_EQ(apps, (QStringList{QStringLiteral("Code"), QStringLiteral("Mail")}));

    // One refresh allows one more read of each window, however many read models ask again, so both
    // counts go from 1 to 2.
    c.read(dashboardRefreshProvider.notifier())->triggerRefresh();
    awaitTask(c.readFuture(todaySessionsProvider));
    awaitTask(c.readFuture(recentHistoricalSessionsProvider));
    awaitTask(c.readFuture(weeklyStatsProvider));
    awaitTask(c.readFuture(uniqueAppsProvider));
    awaitTask(c.readFuture(uniqueDomainsProvider));
    EXPECT_EQ(*todayReads, 2);
    EXPECT_EQ(*earlierReads, 2);

    // Switching tracking on makes today's sessions read afresh.
    stored->push_back(AppSession(
        {.appName = QStringLiteral("Terminal"), .startTime = now.addSeconds(-60), .durationSeconds = 60}));
    // A user is needed first, as a toggle without one stays off and would invalidate nothing.
    g.cloud.signIn();
    awaitTask(g.notifier()->toggleTracking());
    // Code and Terminal start today, Mail does not. The tracker's own session is absent because
    // the replaced window answers from `stored`, not from the local store.
    EXPECT_EQ(awaitTask(c.readFuture(todaySessionsProvider)).size(), 2u);
}

// The categories screen's reads of the whole history's names and of every rule run on workers' connections,
// and the names come from the store, not from the sessions the window's thread holds.
TEST(TrackingProviders, TheHistorysNamesAndEveryRuleAreReadOffTheWindowsThread) {
    // This session exists only in the two replaced windows and never in the store. If the names
    // were taken from memory, "Held" or its domain would turn up in the lists below.
    const AppSession held({.id = QStringLiteral("held"),
                           .appName = QStringLiteral("Held"),
                           .windowTitle = QStringLiteral("held.example.org - Page"),
                           .startTime = DateTime::local(2026, 1, 1, 9, 0)});
    TrackingGraph g({localTodaySessionsProvider.overrideWith([held](Ref& ref) {
                         ref.watch(dashboardRefreshProvider);
                         return answer({held});
                     }),
                     localEarlierSessionsProvider.overrideWith([held](Ref& ref) {
                         ref.watch(dashboardRefreshProvider);
                         return answerEarlier({held}, ref.watch(clockProvider)->now());
                     })});
    const QString me = g.cloud.signIn().user.id;
    LocalStore& store = g.container->read(appRepositoryProvider)->localStore();
    const DateTime now = g.clock->now();
    // One session lies 40 days back and one is from today, so a list that covers only recent days
    // would miss "Code".
    store.upsertAll(std::vector<AppSession>{
        AppSession({.id = QStringLiteral("old"),
                    .userId = me,
                    .appName = QStringLiteral("Code"),
                    .windowTitle = QStringLiteral("main.cpp"),
                    .startTime = now.addDays(-40)}),
        AppSession({.id = QStringLiteral("today"),
                    .userId = me,
                    .appName = QStringLiteral("Google Chrome"),
                    .windowTitle = QStringLiteral("github.com - Pull requests"),
                    .startTime = now.addSeconds(-60)})});
    // The category is stored first and the rule is built from what the store returned.
    const auto code = std::make_shared<const Category>(
        store.upsert(Category{.id = 3, .displayName = QStringLiteral("Code"), .isFocusCategory = true}));
    store.upsert(TrackingRule({.id = QStringLiteral("rule"), .appName = QStringLiteral("Code"), .category = code}));
    QStringList onTheWindowsThread;
    // Set after the rows are written, so it notes only the reads made by the providers below. The
    // list is appended to on the application's thread alone and needs no lock, although the
    // observer may also be called from workers.
    store.setReadObserver([&](const QString& type, const std::vector<LocalQuery>&) {
        if (QThread::currentThread() == qApp->thread())
            onTheWindowsThread << type;
    });

    auto& c = *g.container;
    EXPECT_EQ(awaitTask(c.readFuture(uniqueAppsProvider)), (QStringList{"Code", "Google Chrome"}));
    // Only the browser's title yields a domain: "github.com - Pull requests" gives "github.com",
    // while "main.cpp" gives nothing.
    EXPECT_EQ(awaitTask(c.readFuture(uniqueDomainsProvider)), QStringList{"github.com"});
    const std::vector<TrackingRule> rules = awaitTask(c.readFuture(trackingRulesProvider));
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].id, QStringLiteral("rule"));
    // An empty list means that no observed read ran on the application's thread; a failure names
    // the record types that did.
    EXPECT_EQ(onTheWindowsThread, QStringList());
    // The observer holds a reference to the local list, which is destroyed before the graph and
    // its store; removing it keeps a late read from writing into a dead object.
    store.setReadObserver({});
}

} // namespace tracking_providers_test
