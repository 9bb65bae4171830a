#pragma once

#include "controllers/sign_out_sequence.h"
#include "models/date_time.h"
#include "platform/async/clock.h"
#include "platform/async/subscription.h"
#include "providers/app_section.h"
#include "services/theme/desktop_theme_platform.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class PendingNavigationNotifier;
class ThemeStateNotifier;
class TourCompletedNotifier;
class Translations;

// The cloud records pulled into the local store when the dashboard opens, in this order.
enum class StartupPull { categories, trackingRules, sessions, dailySummaries, categoryAggregates };

// The signed-in user as the shell shows it.
struct ShellUser {
    QString id;
    std::optional<QString> email;
};

// The logic of the signed-in window's frame: which section is shown, the tracking switch, sign-out, the
// work that runs after the first frame and the dashboard's guided tour. The shell widget draws it and
// forwards the user's clicks; what comes from the services reaches it through `Dependencies`.
class DashboardShellController : public QObject {
    Q_OBJECT
  public:
    using AsyncAction = std::function<QCoro::Task<void>()>;

    // Section indices: what the rail reports and what `selectedIndex` holds.
    static constexpr int kDashboard = 0;
    static constexpr int kReports = 1;
    static constexpr int kCategories = 2;
    static constexpr int kSettings = 3;
    static constexpr int kCalendar = 4;
    static constexpr int kIntegrations = 5;
    static constexpr int kPreferences = 6;

    static constexpr std::chrono::milliseconds kSignOutFlushLimit = SignOutSequence::kFlushLimit;
    static constexpr int kRebuiltDays = 7;
    // After the start-up's work has ended, the screens it refreshed read once more: the memory is
    // given back once they are done.
    static constexpr std::chrono::seconds kReleaseDelay{2};
    static constexpr std::array<StartupPull, 5> kStartupPulls{
        StartupPull::categories, StartupPull::trackingRules, StartupPull::sessions,
        StartupPull::dailySummaries, StartupPull::categoryAggregates};

    struct Tracking {
        std::function<bool()> isTracking;
        // Starts or stops tracking; starting is refused without a signed-in user.
        AsyncAction toggleTracking;
        // Tells the listener the new state each time tracking switches on or off.
        std::function<Subscription(std::function<void(bool)>)> listen;
    };

    // The sign-out progress dialog that was opened; closing it closes that dialog and no other.
    using ProgressHandle = SignOutProgress;
    using ProgressPresenter = std::function<std::unique_ptr<ProgressHandle>(const QString& text)>;

    struct Dependencies {
        AnalyticsService* analytics = nullptr; // AnalyticsService::instance() when unset
        std::shared_ptr<PendingNavigationNotifier> pendingNavigation;
        std::shared_ptr<TourCompletedNotifier> tourCompleted;
        std::shared_ptr<ThemeStateNotifier> themeState;
        // The cloud sign-in's user; none when signed out.
        std::function<std::optional<ShellUser>()> currentUser;
        Tracking tracking;
        // Completes once the probe may read windows (a dialog may ask the user first).
        AsyncAction ensureAccessibilityPermission;
        // Rebuilds the user's aggregates of the local calendar day of `day`; never fails.
        std::function<QCoro::Task<void>(QString userId, DateTime day)> rebuildDay;
        // Rebuilds the days of the account that a cut rebuild left due, wherever they lie, and hands
        // what the account owes the cloud to the queue; never fails.
        std::function<QCoro::Task<void>(QString userId)> rebuildDueDays;
        // Finishes the signed-in account's re-classification that an earlier run left unfinished; true
        // when there was one.
        std::function<QCoro::Task<bool>()> finishReclassification;
        // Fetches the cloud copies of one record type into the local store; reads no local rows.
        std::function<QCoro::Task<void>(StartupPull what)> pullFromCloud;
        // Gives back the memory the start-up's reads left behind (the records' cached pages).
        std::function<void()> releaseMemory;
        AsyncAction revertStaleScheduledTasks;
        // Adds one to the refresh counter.
        std::function<void()> triggerRefresh;
        AsyncAction flushOfflineQueue;
        // Stops the long work on the records before the sign-out changes the account.
        AsyncAction stopRecordsWork;
        AsyncAction signOut;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<TimerFactory> timers;
        // The current texts; the app's current locale when unset.
        std::function<std::shared_ptr<const Translations>()> translations;
    };

    explicit DashboardShellController(Dependencies dependencies, QObject* parent = nullptr);
    ~DashboardShellController() override;

    // --- sections ---
    int selectedIndex() const { return m_selectedIndex; }
    // A rail entry's click: shows the section and reports its screen name.
    void selectNav(int index);
    // "DashboardScreen" for every index outside the table.
    static QString screenName(int index);
    static int sectionIndex(AppSection section);

    // --- the rail ---
    bool isTracking() const;
    // The tracking indicator's click.
    void toggleTracking();
    QString userLabel() const;
    QString initials() const;
    QString accountLabel() const;
    QString signOutLabel() const;
    QString trackingTooltip() const;
    // The chosen look, `system` resolved to the look of the running platform.
    DesktopThemePlatform platform() const;
    int topInset() const;

    // --- start-up and tour ---
    // Called by the shell after its first frame; the start-up work runs once per shell.
    void onFirstFrame();
    // The dashboard tour was finished or skipped: either way it counts as completed.
    void completeMainTour();

    // --- sign-out ---
    void setProgressPresenter(ProgressPresenter presenter) { m_progressPresenter = std::move(presenter); }
    // Rebuilds today and flushes the offline queue (waiting at most 5 s), then signs out of the cloud.
    // A failure of the cloud sign-out itself is passed on.
    QCoro::Task<void> signOut();

  signals:
    void selectedIndexChanged(int index);
    void trackingChanged(bool tracking);
    // The chosen look changed (the rail's top inset may follow).
    void platformChanged();
    // Show the dashboard's guided tour now.
    void tourRequested();

  private:
    AnalyticsService& analytics() const;
    std::shared_ptr<const Translations> texts() const;
    std::optional<ShellUser> user() const;
    void setSelected(int index);
    void logCurrentScreen();
    void onPendingSection(const std::optional<AppSection>& section);
    QCoro::Task<void> runFirstFrame();
    void pregenerateWeeklyStats();
    // The start-up sync and the rebuild of the last days side by side; once both have ended, the
    // memory is given back.
    QCoro::Task<void> runStartupWork(QString userId, DateTime now);
    QCoro::Task<void> runStartupSync();
    QCoro::Task<void> rebuildLastDays(QString userId, DateTime now);
    QCoro::Task<void> finishReclassification();

    Dependencies m_deps;
    int m_selectedIndex = kDashboard;
    bool m_firstFrameDone = false;
    bool m_tourCompleted = false;
    ProgressPresenter m_progressPresenter;
    Subscription m_tourSubscription;
    Subscription m_themeSubscription;
    Subscription m_trackingSubscription;
    std::unique_ptr<TimerHandle> m_releaseTimer;
};
