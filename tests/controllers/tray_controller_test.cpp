/*
 * Exercises the tray controller through a fake tray backend: a test clicks a menu item by its key,
 * runs the pending events, then checks the menu, the log and the recorded events. The fixture
 * builds the controller from hand-made dependencies whose callbacks all append to one `events`
 * list, so the order of steps across tracking, refresh and the window channel can be compared in
 * one place. One test runs the controller over the full provider graph instead, and the last one
 * swaps in the real task service. Work started by a click may finish later, which is why
 * `processEvents` or `runUntil` comes before most checks.
 */
#include "controllers/tray_controller.h"

#include "controllers/tray_controller_provider.h"
#include "models/app_session.h"
#include "providers/tracking_providers.h"
#include "providers/tray_providers.h"
#include "platform/channel/in_process_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/window_channel_protocol.h"
#include "platform/prefs/preferences_store.h"
#include "providers/menu_bar_display_mode_notifier.h"
#include "providers/pending_navigation_notifier.h"
#include "services/tray/task_service_tray_tasks.h"
#include "services/tray/tray_service.h"
#include "services/tray/tray_task_operations.h"
#include "services/shell/window_control_service.h"

#include "fakes/await_task.h"
#include "fakes/fake_tray_backend.h"
#include "fakes/log_capture.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "fakes/scripted_window_probe.h"
#include "fakes/time_zone_guard.h"
#include "fakes/tray_sample_tasks.h"
#include "providers/provider_graph_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tray_controller_test {

namespace {

// Task store in memory whose two failure switches can be flipped in the middle of a test.
class FakeTrayTasks final : public TrayTaskOperations {
  public:
    // Returned whole by each read, whatever range was asked for.
    std::vector<Task> tasks;
    QStringList completed; // ids, in order
    // Start and end of each read. The entry is added before the failure check, so failed reads
    // count too.
    std::vector<std::pair<DateTime, DateTime>> reads;
    bool failRead = false;
    bool failComplete = false;

    // Being a coroutine, it delivers its exception to the caller that awaits the task, as a
    // failing database read would.
    QCoro::Task<std::vector<Task>> getTasksInRange(DateTime start, DateTime end) override {
        reads.emplace_back(start, end);
        if (failRead)
            throw std::runtime_error("database_closed");
        std::vector<Task> copy = tasks; // GCC 12 moves a member named in co_return
        co_return copy;
    }
    // Records the id but leaves `tasks` unchanged, so a completed task is still returned by later
    // reads. A task without an id is recorded as an empty string.
    QCoro::Task<void> completeTask(Task task) override {
        if (failComplete)
            throw std::runtime_error("store refused");
        completed << task.id.value_or(QString());
        co_return;
    }
};

class TrayControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window control service sends on this same messenger, so its calls to the host land
        // in `events`. The channel object is a temporary; the handler stays registered with the
        // messenger.
        MethodChannel(QString(WindowChannelProtocol::kChannel), &messenger)
            .setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
                // The suffix tells whether the icon was still up when the call arrived:
                // "showWindow (icon shown)" while the tray is visible, plain "quitApp" once it has
                // gone.
                events << call.method + (backend->iconShown ? QStringLiteral(" (icon shown)") : QString());
                result->success();
            });
        // The two tasks touch without overlapping: at the starting time of 09:30 "a" is current,
        // and from 10:00 it is "b".
        tasks->tasks = {trayTask("a", "Write report", trayTestDay(9), trayTestDay(10)),
                        trayTask("b", "Review", trayTestDay(10), trayTestDay(11))};
        controller = TrayController::create(dependencies());
    }

    // The callbacks capture the fixture and look up `controller` when they run. They can therefore
    // be made before the controller exists, and they follow a test that replaces it.
    TrayController::Dependencies dependencies() {
        TrayController::Dependencies d;
        d.trayService = trayService;
        // The exit callback leaves its own mark, so a test can tell it apart from a "quitApp" sent
        // to the host.
        d.windowControl = std::make_shared<WindowControlService>([this] { events << "exit"; }, &messenger);
        d.tasks = tasks;
        d.tracking.isTracking = [this] { return tracking; };
        // The state flips before the refresh; the other way round, the rebuilt menu would still
        // show the old state.
        d.tracking.toggleTracking = [this]() -> QCoro::Task<void> {
            events << "toggle";
            tracking = !tracking;
            co_await controller->refreshMenu(); // what the tracking-state listener does
        };
        // Notes the request, then waits at the gate, so a test can look at the tray while the stop
        // is pending. `failStop` is read after the gate opens; a failed stop leaves `tracking`
        // true and records no "session stored".
        d.tracking.stopTracking = [this]() -> QCoro::Task<void> {
            events << "stop tracking";
            co_await stopGate.wait();
            if (failStop)
                throw std::runtime_error("tracker refused");
            tracking = false;
            events << "session stored";
        };
        // Gives the same figures for any range, and fails on its own, independently of the task
        // read.
        d.loadTodayFigures = [this](DateTime, DateTime) -> QCoro::Task<TrayTodayFigures> {
            if (failFigures)
                throw std::runtime_error("no sessions");
            co_return TrayTodayFigures{7500, 76.0};
        };
        // The returned task is dropped, yet the refresh still runs, because a QCoro task starts at
        // once and does not depend on its handle.
        d.triggerRefresh = [this] {
            events << "refresh";
            controller->refreshMenu(); // what the refresh-counter listener does, not awaited
        };
        d.displayMode = displayMode;
        d.pendingNavigation = pendingNavigation;
        d.clock = clock;
        return d;
    }

    // Clears the calls made during start-up, so later checks on `calls` see just what the test
    // caused.
    void initTray() {
        awaitTask(controller->init());
        backend->calls.clear();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(trayTestDay(9, 30));
    std::shared_ptr<FakeTrayBackend> backend = std::make_shared<FakeTrayBackend>();
    std::shared_ptr<TrayService> trayService = std::make_shared<TrayService>(backend);
    std::shared_ptr<FakeTrayTasks> tasks = std::make_shared<FakeTrayTasks>();
    std::shared_ptr<MenuBarDisplayModeNotifier> displayMode =
        std::make_shared<MenuBarDisplayModeNotifier>(std::make_shared<InMemoryPreferencesStore>());
    std::shared_ptr<PendingNavigationNotifier> pendingNavigation =
        std::make_shared<PendingNavigationNotifier>();
    InProcessMessenger messenger;
    QStringList events;
    bool tracking = true;
    bool failStop = false;
    bool failFigures = false;
    // Holds `stopTracking` back until a test opens it.
    ManualGate stopGate;
    LogCapture log;
    // Declared last, so the fixture lets go of it first, while the messenger, the gate and the log
    // still exist.
    std::shared_ptr<TrayController> controller;
};

TEST_F(TrayControllerTest, InitShowsTheTrayWithTodaysMenu) {
    // Before `init` a refresh does nothing: it does not even read the tasks.
    awaitTask(controller->refreshMenu());
    EXPECT_TRUE(tasks->reads.empty()) << "nothing before init";

    awaitTask(controller->init());
    // The second `init` has no effect, as the single listener and the single read below show.
    awaitTask(controller->init());
    EXPECT_EQ(backend->count(QStringLiteral("addListener")), 1);
    ASSERT_EQ(tasks->reads.size(), 1u);
    // The range runs from local midnight to the next midnight, although the clock stands at 09:30.
    EXPECT_EQ(tasks->reads[0].first, DateTime::local(2026, 3, 2));
    EXPECT_EQ(tasks->reads[0].second, DateTime::local(2026, 3, 3));
    EXPECT_TRUE(backend->iconShown);
    ASSERT_NE(backend->find(QStringLiteral("tray_complete_task:a")), nullptr);
    // Enabled because 09:30 falls inside "a", which runs from 09:00 to 10:00.
    EXPECT_FALSE(backend->find(QStringLiteral("tray_complete_current_task"))->disabled);
    EXPECT_EQ(backend->menu.front().label, QStringLiteral("Tracking active"));
}

TEST_F(TrayControllerTest, PausingFromTheMenuRebuildsTheStatusAndToggle) {
    initTray();
    ASSERT_TRUE(backend->click(QStringLiteral("tray_toggle_tracking")));
    processEvents();
    // No "refresh" appears: the menu was rebuilt by the `refreshMenu` call inside
    // `toggleTracking`, not through the refresh counter.
    EXPECT_EQ(events, QStringList{"toggle"});
    EXPECT_EQ(backend->menu.front().label, QStringLiteral("Tracking paused"));
    EXPECT_EQ(backend->find(QStringLiteral("tray_toggle_tracking"))->label,
              QStringLiteral("Resume tracking"));
}

TEST_F(TrayControllerTest, CompleteCurrentTaskPicksTheTaskCurrentAtClickTime) {
    initTray(); // built at 09:30, when "a" ran
    // Moving the clock rebuilds nothing, so the menu on show still dates from 09:30. At 10:15 the
    // current task is "b", and completing "a" here would mean the choice was made when the menu
    // was built.
    clock->set(trayTestDay(10, 15));
    ASSERT_TRUE(backend->click(QStringLiteral("tray_complete_current_task")));
    processEvents();
    EXPECT_EQ(tasks->completed, QStringList{"b"});
    EXPECT_EQ(events, QStringList{"refresh"});

    // "b" ended at 11:00, so this click finds nothing to complete and the list stays as it was.
    clock->set(trayTestDay(11, 30)); // no task runs any more
    backend->click(QStringLiteral("tray_complete_current_task"));
    processEvents();
    EXPECT_EQ(tasks->completed, QStringList{"b"});
}

TEST_F(TrayControllerTest, CompletingByIdLooksTheTaskUpAmongTodaysTasks) {
    initTray();
    ASSERT_TRUE(backend->click(QStringLiteral("tray_complete_task:a")));
    processEvents();
    EXPECT_EQ(tasks->completed, QStringList{"a"});
    EXPECT_EQ(events, QStringList{"refresh"});

    events.clear();
    // No menu item has this key, so the click is handed straight to the service's listener
    // interface instead of going through the backend.
    static_cast<TrayListener&>(*trayService)
        .onTrayMenuItemClick(TrayMenuItem{.key = QStringLiteral("tray_complete_task:zzz")});
    processEvents();
    EXPECT_EQ(tasks->completed, QStringList{"a"});
    // An unknown id ends in a warning: nothing is completed and no refresh is asked for.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.at(AppLogger::Level::warning),
              QStringList{"[TrayController] Tray asked to complete unknown task zzz"});
}

TEST_F(TrayControllerTest, AFailedCompletionIsLoggedAndTriggersNoRefresh) {
    initTray();
    tasks->failComplete = true;
    backend->click(QStringLiteral("tray_complete_task:b"));
    processEvents();
    // The refresh follows a completion that succeeded; here the exception comes first.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.at(AppLogger::Level::warning),
              QStringList{"[TrayController] Failed to complete task from tray"});
}

TEST_F(TrayControllerTest, WindowItemsShowTheWindowAndAskForTheirSection) {
    initTray();
    backend->click(QStringLiteral("tray_open_app"));
    processEvents();
    EXPECT_EQ(events, QStringList{"showWindow (icon shown)"});
    // Opening the app shows the window without asking for a section, unlike the two items below.
    EXPECT_FALSE(pendingNavigation->state().has_value());

    backend->click(QStringLiteral("tray_create_task"));
    processEvents();
    EXPECT_EQ(pendingNavigation->state(), AppSection::calendar);
    pendingNavigation->setState(std::nullopt); // as the dashboard shell does once shown
    backend->click(QStringLiteral("tray_settings"));
    processEvents();
    EXPECT_EQ(pendingNavigation->state(), AppSection::settings);
    // One call for each of the three clicks, every one made with the icon in place.
    EXPECT_EQ(events.count(QStringLiteral("showWindow (icon shown)")), 3);
}

TEST_F(TrayControllerTest, QuitStoresTheSessionThenRemovesTheIconThenAsksTheHost) {
    initTray();
    ASSERT_TRUE(backend->click(QStringLiteral("tray_quit")));
    processEvents();
    // The gate is still closed, so quitting is held inside `stopTracking`, just after its first
    // event.
    EXPECT_EQ(events, QStringList{"stop tracking"});
    EXPECT_TRUE(backend->iconShown) << "the icon stays until tracking has stopped";

    stopGate.open();
    // Checked before any events are run: opening the gate resumes the quit at once, and it gets as
    // far as removing the icon.
    EXPECT_FALSE(backend->iconShown);
    processEvents();
    // "quitApp" has no suffix, so the icon was gone before the host was asked. "exit" is absent,
    // so the exit callback did not run.
    EXPECT_EQ(events, (QStringList{"stop tracking", "session stored", "quitApp"}));
    EXPECT_EQ(backend->calls.filter(QStringLiteral("destroy")).size(), 1);
}

TEST_F(TrayControllerTest, AFailedStopIsLoggedAndTheProgramStillQuits) {
    initTray();
    failStop = true;
    backend->click(QStringLiteral("tray_quit"));
    // `failStop` is already set when the gate opens, so the resumed stop throws instead of storing
    // the session.
    stopGate.open();
    processEvents();
    // "session stored" is missing, but the quit still reaches the host.
    EXPECT_EQ(events, (QStringList{"stop tracking", "quitApp"}));
    EXPECT_FALSE(backend->iconShown);
    EXPECT_EQ(log.at(AppLogger::Level::warning),
              QStringList{"[TrayController] Stopping tracking before quitting failed"});
    // The failure is handled as a warning and does not surface as an error.
    EXPECT_TRUE(log.at(AppLogger::Level::error).isEmpty());
}

TEST_F(TrayControllerTest, AFailedRefreshKeepsTheLastMenu) {
    initTray();
    // A copy, so it keeps the old menu to compare with after the refresh.
    const auto shown = backend->menu;
    tasks->tasks.push_back(trayTask("c", "Later", trayTestDay(15), trayTestDay(16)));
    // The figures are loaded after the tasks, so this failure strikes with the new list already
    // fetched: `todayTasks` grows from two to three while the menu stays the same.
    failFigures = true;
    awaitTask(controller->refreshMenu());
    EXPECT_EQ(backend->menu, shown);
    EXPECT_EQ(controller->todayTasks().size(), 3u) << "the tasks fetched before the failure are kept";
    // Now the read itself fails, one step earlier, and gives the same warning.
    tasks->failRead = true;
    awaitTask(controller->refreshMenu());
    EXPECT_EQ(log.at(AppLogger::Level::warning),
              (QStringList{"[TrayController] Failed to refresh tray menu",
                           "[TrayController] Failed to refresh tray menu"}));

    // With both reads working again, the failure moves to the last step, handing the menu to the
    // backend. It adds a third warning.
    failFigures = tasks->failRead = false;
    backend->failOn = QStringLiteral("setContextMenu");
    awaitTask(controller->refreshMenu());
    EXPECT_EQ(log.at(AppLogger::Level::warning).size(), 3);
}

TEST_F(TrayControllerTest, WithoutATrayTheControllerStaysIdle) {
    // Has to be set before `start`, which then leaves the backend untouched.
    backend->supported = false;
    controller->start();
    processEvents();
    EXPECT_TRUE(backend->calls.isEmpty());
    // Disposing of a tray that was not set up makes no backend calls either.
    controller->disposeTray();
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(TrayControllerTest, DisposeRemovesTheIconOnceInitialised) {
    controller->start();
    processEvents();
    EXPECT_TRUE(backend->iconShown);
    // Takes down both halves of the set-up: the icon and the listener.
    controller->disposeTray();
    EXPECT_FALSE(backend->iconShown);
    EXPECT_TRUE(backend->listeners.empty());
}

// The tray over the provider graph, on the day the clocks go back (25 hours): the tracking switch, the
// refresh counter, the title mode and today's figures reach the menu.
TEST(TrayControllerProvider, TheMenuFollowsTrackingRefreshesAndTheTitleModeOverTheCalendarsDay) {
    // Has to come before the first `DateTime::local`, so that the times below are resolved in this
    // zone.
    TimeZoneGuard zone("Europe/Berlin");
    const auto at = [](int hour, int minute) { return DateTime::local(2026, 10, 25, hour, minute); };
    ProviderGraphFixture f;
    f.clock->set(at(22, 0));
    auto backend = std::make_shared<FakeTrayBackend>();
    auto probe = std::make_shared<ScriptedWindowProbe>();
    probe->show(QStringLiteral("Code"), QStringLiteral("main.cpp"));
    InProcessMessenger messenger;
    auto overrides = f.baseOverrides();
    overrides.push_back(trayBackendProvider.overrideWithValue(backend));
    overrides.push_back(windowControlServiceProvider.overrideWithValue(
        std::make_shared<WindowControlService>([] {}, &messenger)));
    overrides.push_back(activeWindowProbeProvider.overrideWithValue(probe));
    ProviderContainer container(std::move(overrides));
    // The session and the tasks below carry this id, so they belong to the signed-in account.
    const QString me = f.cloud.signIn().user.id;
    LocalStore& store = container.read(appRepositoryProvider)->localStore();
    // 20:00 to 21:30 is 90 minutes, or 5400 seconds; the title check further down expects it as
    // "1h 30m".
    store.upsert(AppSession({.id = QStringLiteral("s"),
                             .userId = me,
                             .appName = QStringLiteral("Mail"),
                             .startTime = at(20, 0),
                             .endTime = at(21, 30),
                             .durationSeconds = 5400}));
    // Each task lasts ten minutes. Writing straight to the local store does not go through the
    // refresh counter.
    const auto addTask = [&](const char* id, int hour, int minute) {
        store.upsert(Task({.id = QString::fromLatin1(id),
                           .userId = me,
                           .title = QString::fromLatin1(id),
                           .status = QStringLiteral("scheduled"),
                           .scheduledStart = at(hour, minute),
                           .scheduledEnd = at(hour, minute + 10)}));
    };
    // Midnight plus 24 hours is 23:00 on this day, because the hour from 02:00 is lived twice. A
    // day measured that way would miss a task at 23:30.
    addTask("late", 23, 30); // in the day's 25th hour

    // Reading the provider creates the controller; the container keeps it, so the result is not
    // stored here.
    container.read(trayControllerProvider);
    // The tray starts in the background; the days before today are read on a worker.
    ASSERT_TRUE(runUntil([&] { return backend->iconShown && !backend->menu.empty(); }));
    EXPECT_EQ(backend->menu.front().label, QStringLiteral("Tracking paused"));
    EXPECT_NE(backend->find(QStringLiteral("tray_complete_task:late")), nullptr);

    backend->click(QStringLiteral("tray_toggle_tracking"));
    // The start builds its engine on a worker first.
    runUntil([&] { return backend->menu.front().label == QStringLiteral("Tracking active"); });
    // The click has to change the provider's state too, not just the menu label.
    EXPECT_TRUE(container.read(trackingStateProvider));
    EXPECT_EQ(backend->menu.front().label, QStringLiteral("Tracking active"));

    addTask("later", 23, 40);
    // The new task is in the store but not yet in the menu; this bump of the counter makes the
    // controller read again.
    container.read(dashboardRefreshProvider.notifier())->triggerRefresh();
    // The result of the wait is ignored on purpose: if it runs out, the expectation after it
    // reports what is missing.
    runUntil([&] { return backend->find(QStringLiteral("tray_complete_task:later")); });
    EXPECT_NE(backend->find(QStringLiteral("tray_complete_task:later")), nullptr);

    const std::shared_ptr<TrayService> tray = container.read(trayServiceProvider);
    // The clock stands at 22:00 and the first task starts at 23:30, so no task is current even
    // though tracking is on.
    EXPECT_EQ(tray->title(), QStringLiteral("No active task"));
    container.read(menuBarDisplayModeProvider.notifier())->inner()->setMode(MenuBarDisplayMode::dailyHours);
    runUntil([&] { return tray->title() == QStringLiteral("1h 30m"); });
    EXPECT_EQ(tray->title(), QStringLiteral("1h 30m"));
    // Both tasks are still ahead at 22:00; "late" at 23:30 comes before "later" at 23:40.
    container.read(menuBarDisplayModeProvider.notifier())->inner()->setMode(MenuBarDisplayMode::nextTask);
    runUntil([&] { return tray->title() == QStringLiteral("late"); });
    EXPECT_EQ(tray->title(), QStringLiteral("late"));
}

// The tray over the real task service, with two accounts' tasks of today in one database: the menu
// lists the signed-in account's, and a task of another account cannot be completed from it.
TEST_F(TrayControllerTest, TheMenuListsAndCompletesTheSignedInAccountsTasksOnly) {
    QTemporaryDir dir;
    auto repository = std::make_shared<AppRepository>(dir.path());
    // The service asks for the user through a lambda that refers to this variable, so assigning to
    // it switches accounts without rebuilding anything.
    std::optional<QString> user = QStringLiteral("first");
    auto service = std::make_shared<TaskService>(repository, TaskService::Integrations{}, [&user] { return user; },
                                                 clock);
    // Sets the owner explicitly and returns the task as the repository gave it back, whose id the
    // last completion check uses.
    const auto store = [&](const char* id, const char* owner, int hour) {
        Task task = trayTask(QString::fromLatin1(id), QString::fromLatin1(id), trayTestDay(hour), trayTestDay(hour + 1));
        task.userId = QString::fromLatin1(owner);
        return awaitTask(repository->upsert(task));
    };
    store("firsts", "first", 9);
    const Task seconds = store("seconds", "second", 10);
    // Reuses the fixture's dependencies except for the tasks. The controller from `SetUp` is
    // replaced before `initTray`, so it was not initialised, and the callbacks reach the new one.
    TrayController::Dependencies d = dependencies();
    d.tasks = std::make_shared<TaskServiceTrayTasks>([service] { return service; });
    controller = TrayController::create(std::move(d));
    initTray();
    EXPECT_NE(backend->find(QStringLiteral("tray_complete_task:firsts")), nullptr);
    EXPECT_EQ(backend->find(QStringLiteral("tray_complete_task:seconds")), nullptr);

    // The menu of the first account is still shown when the second signs in: completing from it
    // changes nothing of the first account's.
    user = QStringLiteral("second");
    ASSERT_TRUE(backend->click(QStringLiteral("tray_complete_task:firsts")));
    processEvents();
    // This is the warning for a failed completion, not the one for an unknown task: the controller
    // still held "firsts" in its list, and the refusal came from completing it as the second user.
    EXPECT_EQ(log.at(AppLogger::Level::warning), QStringList{"[TrayController] Failed to complete task from tray"});
    // Switched back so that the service looks the task up as its owner, who finds it still
    // scheduled.
    user = QStringLiteral("first");
    EXPECT_EQ(awaitTask(service->getTaskById(QStringLiteral("firsts")))->status, QStringLiteral("scheduled"));

    user = QStringLiteral("second");
    // Changing `user` notifies nobody, so the menu has to be refreshed by hand to show the second
    // account's tasks.
    awaitTask(controller->refreshMenu());
    EXPECT_EQ(backend->find(QStringLiteral("tray_complete_task:firsts")), nullptr);
    ASSERT_TRUE(backend->click(QStringLiteral("tray_complete_task:seconds")));
    processEvents();
    // The same click that was refused for the other account's task goes through for the user's
    // own.
    EXPECT_EQ(awaitTask(service->getTaskById(*seconds.id))->status, QStringLiteral("completed"));

    // Signed out, the menu lists no task.
    user.reset();
    awaitTask(controller->refreshMenu());
    EXPECT_TRUE(controller->todayTasks().empty());
}

} // namespace

} // namespace tray_controller_test
