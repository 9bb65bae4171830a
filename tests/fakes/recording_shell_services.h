/*
 * Stands in for the services around the dashboard shell and hands them over as a set of callbacks.
 * Most callbacks go through one coroutine that records the call, waits on a gate if one is set,
 * and then completes or throws. A test sets the user, gates and failures, builds the controller
 * from dependencies(), and reads the record afterwards. The callbacks point back into this object,
 * so it must stay in place and outlive the controller that uses them.
 */
#pragma once

#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/recording_analytics_client.h"
#include "platform/prefs/preferences_store.h"
#include "providers/pending_navigation_notifier.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"
#include "services/telemetry/analytics_service.h"
#include "controllers/dashboard_shell_controller.h"
#include "services/repository/user_preferences_service.h"

#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

// Everything the dashboard shell reaches outside itself, as recording fakes: each call is written to
// `calls` in order ("pull categories", "rebuild <day>", "flush" …). A gate can hold a call in flight.
struct RecordingShellServices {
    // Members are initialised in the order they are declared, so the clock, client and store must
    // stand above the services built from them.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 2, 9, 30));
    std::shared_ptr<RecordingAnalyticsClient> analyticsClient = std::make_shared<RecordingAnalyticsClient>();
    std::unique_ptr<AnalyticsService> analytics = std::make_unique<AnalyticsService>(analyticsClient, clock);
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<PendingNavigationNotifier> pendingNavigation =
        std::make_shared<PendingNavigationNotifier>();
    std::shared_ptr<ThemeStateNotifier> themeState = std::make_shared<ThemeStateNotifier>(store);
    std::shared_ptr<TourCompletedNotifier> tourCompleted = newTourNotifier();

    std::optional<ShellUser> user = ShellUser{QStringLiteral("user-1"), QStringLiteral("ada@example.com")};
    bool tracking = false;
    // Calls named here wait for their gate before they complete.
    std::map<QString, ManualGate*> gates;
    // Calls that begin with one of these throw once they are reached.
    QStringList failing;
    QStringList calls;

    // A fresh notifier over the same store, as the next run of the program would build it.
    std::shared_ptr<TourCompletedNotifier> newTourNotifier() const {
        return std::make_shared<TourCompletedNotifier>(
            store, std::make_shared<UserPreferencesService>(nullptr, clock));
    }

    // The user and the tracking state are read when the shell asks, so a test can change them
    // after the controller is built. The analytics pointer does not own its service, and the one
    // manual clock serves as both clock and timer factory, so advancing it moves both.
    DashboardShellController::Dependencies dependencies() {
        DashboardShellController::Dependencies d;
        d.analytics = analytics.get();
        d.pendingNavigation = pendingNavigation;
        d.tourCompleted = tourCompleted;
        d.themeState = themeState;
        d.currentUser = [this] { return user; };
        d.tracking.isTracking = [this] { return tracking; };
        // Only records the request; the tracking state stays as it is until the test calls
        // setTracking.
        d.tracking.toggleTracking = [this] { return run(QStringLiteral("toggle tracking")); };
        // Keeps a single listener: a second call replaces the first, and the returned
        // subscription's function clears it.
        d.tracking.listen = [this](std::function<void(bool)> listener) {
            trackingListener = std::move(listener);
            return Subscription([this] { trackingListener = {}; });
        };
        d.ensureAccessibilityPermission = [this] { return run(QStringLiteral("ensure permission")); };
        // Both values are filled in by one arg call, so a percent sign in the user id is not taken
        // for a placeholder.
        d.rebuildDay = [this](QString userId, DateTime day) {
            return run(QStringLiteral("rebuild %1 %2").arg(userId, day.toIso8601()));
        };
        d.rebuildDueDays = [this](QString userId) { return run(QStringLiteral("due days of ") + userId); };
        d.pullFromCloud = [this](StartupPull what) { return run(QStringLiteral("pull ") + pullName(what)); };
        d.revertStaleScheduledTasks = [this] { return run(QStringLiteral("revert stale tasks")); };
        // This and releaseMemory are plain calls that complete at once, so gates and failures do
        // not apply to them.
        d.triggerRefresh = [this] { calls << QStringLiteral("refresh"); };
        d.releaseMemory = [this] { calls << QStringLiteral("release memory"); };
        d.flushOfflineQueue = [this] { return run(QStringLiteral("flush")); };
        d.signOut = [this] { return run(QStringLiteral("sign out")); };
        d.clock = clock;
        d.timers = clock;
        return d;
    }

    // Switches tracking as the tracking notifier would, telling the shell.
    void setTracking(bool on) {
        // Set before the listener runs, so a listener that asks isTracking sees the new state. The
        // listener is told even when the value did not change.
        tracking = on;
        if (trackingListener)
            trackingListener(on);
    }

    // The names of the analytics events sent so far.
    QStringList events() const {
        // A screen name is added after a space, so an event "view" with the screen_name "tasks" is
        // listed as "view tasks".
        QStringList names;
        for (const auto& call : analyticsClient->events()) {
            QString name = QString::fromStdString(call["event"].get<std::string>());
            if (call["props"].contains("screen_name"))
                name += QLatin1Char(' ') +
                        QString::fromStdString(call["props"]["screen_name"].get<std::string>());
            names << name;
        }
        return names;
    }

    // These names follow "pull " in the recorded call, so they are also what a test writes in
    // gates and failing, as in "pull sessions". With no default case, a compiler can warn when an
    // enumerator has no name here.
    static QString pullName(StartupPull what) {
        switch (what) {
        case StartupPull::categories:
            return QStringLiteral("categories");
        case StartupPull::trackingRules:
            return QStringLiteral("tracking rules");
        case StartupPull::sessions:
            return QStringLiteral("sessions");
        case StartupPull::dailySummaries:
            return QStringLiteral("daily summaries");
        case StartupPull::categoryAggregates:
            return QStringLiteral("category aggregates");
        }
        return {};
    }

    std::function<void(bool)> trackingListener;

  private:
    // Takes the name by value because the coroutine still needs it after a wait, when the caller's
    // text may be gone.
    QCoro::Task<void> run(QString name) {
        calls << name;
        // Decided before the wait, so changing the failing list while a call is held does not
        // alter how that call ends.
        bool fails = false;
        for (const QString& prefix : failing)
            fails = fails || name.startsWith(prefix);
        if (ManualGate* gate = gateFor(name))
            co_await gate->wait();
        // Thrown after the gate, so a test can hold a call in flight and then let it fail.
        if (fails)
            throw std::runtime_error("failed: " + name.toStdString());
    }

    // Matches by prefix, so a gate under "pull" holds all the pulls. The map is walked in key
    // order and the first match wins: with both "pull" and "pull sessions" set, "pull" sorts first
    // and also takes the sessions call.
    ManualGate* gateFor(const QString& name) const {
        for (const auto& [prefix, gate] : gates)
            if (name.startsWith(prefix))
                return gate;
        return nullptr;
    }
};
