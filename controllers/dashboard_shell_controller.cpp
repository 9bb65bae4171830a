/*
 * Keeps the selected section of the signed-in window and runs the work around it: the tracking
 * switch, the start-up sync and rebuilds, the tour requests and the sign-out. Services are reached
 * through m_deps, where many functions may be unset and are tested before use. The constructor
 * wires the listeners; onFirstFrame then leads through runFirstFrame and pregenerateWeeklyStats to
 * coroutines that nobody awaits. These can outlive the controller, so they copy functions into
 * their own frames and test a QPointer after a wait before they touch members again.
 */
#include "controllers/dashboard_shell_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"
#include "providers/pending_navigation_notifier.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"
#include "services/telemetry/analytics_service.h"

#include <QPointer>

namespace {

const QString kDashboardShellControllerTag = QStringLiteral("DashboardView");

// Owns copies of the function, the user id and the day, so a rebuild that rebuildLastDays starts
// without awaiting keeps its callable alive to the end, even when the controller is gone.
QCoro::Task<void> rebuildDetached(std::function<QCoro::Task<void>(QString, DateTime)> rebuild, QString userId,
                                  DateTime day) {
    co_await rebuild(std::move(userId), day);
}

} // namespace

DashboardShellController::DashboardShellController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // The clock and the timers get defaults here because later code uses them without a null test.
    if (!m_deps.clock)
        m_deps.clock = SystemClock::shared();
    if (!m_deps.timers)
        m_deps.timers = QtTimerFactory::shared();
    QPointer<DashboardShellController> self(this);

    if (m_deps.pendingNavigation) {
        // A section asked for while no shell was shown is not opened now; clearing it lets the same
        // request, made again, reach this shell.
        m_deps.pendingNavigation->setState(std::nullopt);
        // The notifier is shared and can outlive the shell while still holding this callback,
        // hence the QPointer. The listeners below capture a plain this and are tied to
        // subscriptions held as members.
        m_deps.pendingNavigation->setOnChanged([self](const std::optional<AppSection>& section) {
            if (self)
                self->onPendingSection(section);
        });
    }
    if (m_deps.tourCompleted) {
        // Taken before listening, so that the first change is compared with the real state and not
        // with the member's initial false.
        m_tourCompleted = m_deps.tourCompleted->state();
        m_tourSubscription = m_deps.tourCompleted->addListener([this](const bool& completed) {
            // exchange stores the new value and returns the old one. Only the step from true to
            // false passes the test below; completing the tour, false to true, does nothing here.
            const bool wasCompleted = std::exchange(m_tourCompleted, completed);
            // The settings screen's replay: back to the dashboard, with its tour.
            if (wasCompleted && !completed) {
                // The section is switched before the tour is requested, so the dashboard is
                // already selected when the tour's listeners run. No screen event is sent for this
                // switch.
                setSelected(kDashboard);
                emit tourRequested();
            }
        });
    }
    if (m_deps.themeState)
        m_themeSubscription =
            m_deps.themeState->addListener([this](const DesktopThemeState&) { emit platformChanged(); });
    if (m_deps.tracking.listen)
        m_trackingSubscription =
            m_deps.tracking.listen([this](bool tracking) { emit trackingChanged(tracking); });

    // The opening section is never selected by a click, so its screen event is sent here.
    logCurrentScreen();
}

DashboardShellController::~DashboardShellController() = default;

AnalyticsService& DashboardShellController::analytics() const {
    return m_deps.analytics ? *m_deps.analytics : AnalyticsService::instance();
}

std::shared_ptr<const Translations> DashboardShellController::texts() const {
    return m_deps.translations ? m_deps.translations() : t();
}

std::optional<ShellUser> DashboardShellController::user() const {
    return m_deps.currentUser ? m_deps.currentUser() : std::nullopt;
}

// --- sections ---------------------------------------------------------------------------------

QString DashboardShellController::screenName(int index) {
    switch (index) {
    case kReports:
        return QStringLiteral("ReportsScreen");
    case kCategories:
        return QStringLiteral("CategoriesScreen");
    case kSettings:
        return QStringLiteral("SettingsScreen");
    case kCalendar:
        return QStringLiteral("CalendarScreen");
    case kIntegrations:
        return QStringLiteral("IntegrationsScreen");
    case kPreferences:
        return QStringLiteral("PreferencesScreen");
    default:
        return QStringLiteral("DashboardScreen");
    }
}

// Without a default label, a compiler can warn when a new section has no case. The return after
// the switch covers values outside the enumerators.
int DashboardShellController::sectionIndex(AppSection section) {
    switch (section) {
    case AppSection::reports:
        return kReports;
    case AppSection::categories:
        return kCategories;
    case AppSection::calendar:
        return kCalendar;
    case AppSection::settings:
        return kSettings;
    case AppSection::integrations:
        return kIntegrations;
    case AppSection::preferences:
        return kPreferences;
    }
    return kDashboard;
}

// A click on the section already shown still sends a screen event: setSelected returns early
// there, but the logging follows regardless.
void DashboardShellController::selectNav(int index) {
    setSelected(index);
    logCurrentScreen();
}

void DashboardShellController::setSelected(int index) {
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged(index);
}

void DashboardShellController::logCurrentScreen() {
    analytics().trackScreen(screenName(m_selectedIndex));
}

void DashboardShellController::onPendingSection(const std::optional<AppSection>& section) {
    if (!section)
        return;
    setSelected(sectionIndex(*section)); // reached from elsewhere: no screen event
    // If this reset calls back into this method, the empty value ends at the first test, so there
    // is no loop.
    m_deps.pendingNavigation->setState(std::nullopt);
}

// --- the rail ---------------------------------------------------------------------------------

bool DashboardShellController::isTracking() const {
    return m_deps.tracking.isTracking && m_deps.tracking.isTracking();
}

void DashboardShellController::toggleTracking() {
    // The event reports the state the click asks for, and it is sent before the switch is tried. A
    // refused or failed toggle has therefore been counted too.
    const bool enabled = !isTracking();
    AnalyticsProperties properties = AnalyticsProperties::object();
    properties["enabled"] = enabled ? "true" : "false";
    analytics().trackFeatureUse(QStringLiteral("tracking_toggle"), properties);
    if (m_deps.tracking.toggleTracking)
        fireAndForget(m_deps.tracking.toggleTracking, kDashboardShellControllerTag,
                      QStringLiteral("Failed to toggle tracking"));
}

QString DashboardShellController::userLabel() const {
    const auto current = user();
    if (current && current->email && !current->email->isEmpty())
        return *current->email;
    return texts()->sidebar.offline_user();
}

QString DashboardShellController::initials() const {
    const auto current = user();
    if (current && current->email && !current->email->isEmpty())
        return current->email->left(2).toUpper();
    return QStringLiteral("U");
}

QString DashboardShellController::accountLabel() const {
    return texts()->sidebar.free_account();
}

QString DashboardShellController::signOutLabel() const {
    return texts()->settings.sign_out();
}

QString DashboardShellController::trackingTooltip() const {
    const auto strings = texts();
    return isTracking() ? strings->sidebar.tracking_active() : strings->sidebar.tracking_paused();
}

DesktopThemePlatform DashboardShellController::platform() const {
    const DesktopThemePlatform chosen =
        m_deps.themeState ? m_deps.themeState->state().platform : DesktopThemePlatform::system;
    return resolveDesktopThemePlatform(chosen);
}

// Compares the resolved look, not the chosen one: a user on `system` gets 38 where that resolves
// to macos, and 24 otherwise.
int DashboardShellController::topInset() const {
    return platform() == DesktopThemePlatform::macos ? 38 : 24;
}

// --- start-up and tour --------------------------------------------------------------------------

void DashboardShellController::onFirstFrame() {
    if (m_firstFrameDone)
        return;
    // Set before the work starts, not when it ends, so a second call during the permission wait
    // does not start everything again.
    m_firstFrameDone = true;
    fireAndForget(runFirstFrame(), kDashboardShellControllerTag, QStringLiteral("Start-up work failed"));
}

QCoro::Task<void> DashboardShellController::runFirstFrame() {
    QPointer<DashboardShellController> self(this);
    // The function is copied into this frame because the controller, and m_deps with it, can be
    // destroyed while the wait lasts. Tracking is started only after the wait.
    if (auto ensure = m_deps.ensureAccessibilityPermission)
        co_await ensure();
    if (!self)
        co_return;
    // Without a signed-in user the tracking switch leaves tracking off.
    if (!isTracking() && m_deps.tracking.toggleTracking)
        fireAndForget(m_deps.tracking.toggleTracking, kDashboardShellControllerTag,
                      QStringLiteral("Failed to start tracking"));
    pregenerateWeeklyStats();
    // The start-up work above is not awaited, so the tour request does not have to wait until the
    // sync and the rebuilds have ended.
    if (m_deps.tourCompleted && !m_deps.tourCompleted->state())
        emit tourRequested();
}

void DashboardShellController::pregenerateWeeklyStats() {
    const auto current = user();
    if (!current)
        return;
    // The id and the instant are taken once, so the rebuilt days are all counted from the same
    // moment even when midnight passes during the work.
    fireAndForget(runStartupWork(current->id, m_deps.clock->now()), kDashboardShellControllerTag);
    fireAndForget(finishReclassification(), kDashboardShellControllerTag);
}

QCoro::Task<void> DashboardShellController::finishReclassification() {
    QPointer<DashboardShellController> self(this);
    auto finish = m_deps.finishReclassification;
    auto refresh = m_deps.triggerRefresh;
    if (!finish)
        co_return;
    // The screens read totals from before the rule change meanwhile; they read them again once the
    // changed days are rebuilt.
    const bool finished = co_await finish();
    // Refreshes only when there was unfinished work; otherwise this step changed no totals and a
    // reload would gain nothing.
    if (finished && self && refresh)
        refresh();
}

QCoro::Task<void> DashboardShellController::runStartupWork(QString userId, DateTime now) {
    QPointer<DashboardShellController> self(this);
    // Both start at once and interleave at their waits.
    QCoro::Task<void> sync = runStartupSync();
    QCoro::Task<void> rebuilds = rebuildLastDays(std::move(userId), now);
    std::exception_ptr failure;
    // Both tasks are awaited even when the first one throws, so what follows runs only after both
    // have ended. The first failure is kept; a second one is dropped.
    for (QCoro::Task<void>* work : {&sync, &rebuilds}) {
        try {
            co_await std::move(*work);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Stands before the rethrow, so the release is also scheduled after a failure. The callback
    // holds a copy of releaseMemory instead of the controller, and the handle is kept as a member.
    if (self && self->m_deps.releaseMemory)
        self->m_releaseTimer = self->m_deps.timers->singleShot(kReleaseDelay, [release = self->m_deps.releaseMemory] {
            // A timer's failure would reach the event loop: it is logged here, and the memory stays.
            try {
                release();
            } catch (...) {
                AppLogger::warning(kDashboardShellControllerTag, QStringLiteral("Could not give back memory"),
                                   ErrorInfo::fromCurrentException());
            }
        });
    // Passed on last; it ends in the fireAndForget call of pregenerateWeeklyStats.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DashboardShellController::runStartupSync() {
    QPointer<DashboardShellController> self(this);
    auto pull = m_deps.pullFromCloud;
    auto revert = m_deps.revertStaleScheduledTasks;
    auto refresh = m_deps.triggerRefresh;
    // The first failure ends the whole sequence. If the sessions pull throws, categories and
    // tracking rules have been fetched, while the summaries, the aggregates, the revert and the
    // refresh are skipped. The failure is logged here and not passed on, so runStartupWork sees
    // this task end normally.
    try {
        // Each step reaches into the screen's services: none runs once the screen is gone.
        for (StartupPull what : kStartupPulls) {
            if (!self)
                co_return;
            if (pull)
                co_await pull(what);
        }
        if (self && revert)
            co_await revert();
    } catch (...) {
        AppLogger::warning(kDashboardShellControllerTag,
                           QStringLiteral("Error syncing data from Supabase on startup"),
                           ErrorInfo::fromCurrentException());
        co_return;
    }
    // One refresh stands for all the pulls, so the screens do not reload once per record type.
    if (self && refresh)
        refresh();
}

QCoro::Task<void> DashboardShellController::rebuildLastDays(QString userId, DateTime now) {
    QPointer<DashboardShellController> self(this);
    auto rebuild = m_deps.rebuildDay;
    auto refresh = m_deps.triggerRefresh;
    // The days an earlier run cut off, however long ago: beside the last days, on their own.
    if (m_deps.rebuildDueDays)
        fireAndForget(m_deps.rebuildDueDays(userId), kDashboardShellControllerTag);
    // Tested after the due days are started, so those still run when rebuildDay is unset.
    if (!rebuild)
        co_return;
    // Oldest first and today last; each rebuild runs on by itself. Between the days the event loop
    // gets its turn, so the window stays responsive while the rebuilds start.
    for (int daysBack = kRebuiltDays - 1; daysBack > 0; --daysBack) {
        fireAndForget(rebuildDetached(rebuild, userId, now.addDays(-daysBack)), kDashboardShellControllerTag);
        co_await yieldToEventLoop();
        if (!self)
            co_return;
    }
    // Only today's rebuild is awaited, so its end, and not that of the six detached ones, decides
    // when the refresh is sent.
    co_await rebuild(userId, now);
    if (self && refresh)
        refresh();
}

void DashboardShellController::completeMainTour() {
    if (m_deps.tourCompleted)
        fireAndForget(m_deps.tourCompleted->completeTour(), kDashboardShellControllerTag,
                      QStringLiteral("Failed to complete the tour"));
}

// --- sign-out ---------------------------------------------------------------------------------------

QCoro::Task<void> DashboardShellController::signOut() {
    QPointer<DashboardShellController> self(this);
    std::unique_ptr<ProgressHandle> dialog;
    // The presenter is optional; without it the sign-out runs with no dialog. Ownership of the
    // handle later moves into the sequence.
    if (m_progressPresenter)
        dialog = m_progressPresenter(texts()->settings.sign_out() + QStringLiteral("..."));
    SignOutSequence steps;
    // Read before the sequence runs, because currentUser gives none once the cloud sign-out is
    // done.
    if (const auto current = user())
        steps.userId = current->id;
    // The functions are copied out of m_deps, not moved, so the shell keeps working and signOut
    // can be called again after a failure.
    steps.rebuildDay = m_deps.rebuildDay;
    steps.flushOfflineQueue = m_deps.flushOfflineQueue;
    steps.stopRecordsWork = m_deps.stopRecordsWork;
    // The services of a shell that is gone are gone too.
    steps.stillWanted = [self] { return !self.isNull(); };
    steps.signOut = m_deps.signOut;
    steps.clock = m_deps.clock;
    steps.timers = m_deps.timers;
    // The sequence receives its own steps and the dialog, so it does not depend on this
    // controller's members while it runs. Its failure reaches the caller through this await.
    co_await SignOutSequence::run(std::move(steps), kDashboardShellControllerTag, std::move(dialog));
}
