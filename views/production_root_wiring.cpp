/*
 * Builds the set of functions through which RootView gets its kept services, account steps,
 * screens and theme, each working on the ProviderContainer it is handed. A screen builder reads
 * notifiers and services from that container, packs them with callbacks into a controller's
 * dependencies and gives these to a new view. Work that goes on after a wait carries a
 * GuardedContainer, so that it can tell whether the container is still there. Styling reads the
 * theme state and one process-wide record of the system's brightness, which a background read
 * corrects before the theme is applied again.
 */
#include "views/production_root_wiring.h"

#include "controllers/reports_controller_wiring.h"
#include "controllers/tray_controller.h"
#include "controllers/tray_controller_provider.h"
#include "i18n/locale_settings.h"
#include "models/app_session.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/hourly_category_aggregate.h"
#include "models/tracking_rule.h"
#include "platform/async/fire_and_forget.h"
#include "platform/cloud/cloud_client.h"
#include "providers/clock_providers.h"
#include "providers/data_preferences_notifier.h"
#include "providers/integration_providers.h"
#include "providers/mcp_providers.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/tracking_providers.h"
#include "providers/tray_providers.h"
#include "providers/worker_providers.h"
#include "services/repository/app_repository.h"
#include "services/repository/supabase_service.h"
#include "services/repository/user_preferences_service.h"
#include "services/shell/app_config.h"
#include "services/tasks/task_service.h"
#include "services/telemetry/analytics_service.h"
#include "services/telemetry/crash_reporter.h"
#include "services/theme/system_brightness.h"
#include "services/theme/theme_service.h"
#include "services/toast/app_toast.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "ui/theme_applier.h"
#include "views/auth_view.h"
#include "views/calendar_view.h"
#include "views/categories_view.h"
#include "views/dashboard_panel.h"
#include "views/dashboard_view.h"
#include "views/integrations_view.h"
#include "views/onboarding_view.h"
#include "views/preferences_view.h"
#include "views/reports_view.h"
#include "views/settings_view.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/sidebar_activity_rail.h"

namespace {

const QString kProductionRootWiringTag = QStringLiteral("Main");

// The listener does nothing on purpose: what counts is the subscription, which is held for as long
// as the vector it is moved into.
template <class T>
void keep(std::vector<ProviderSubscription>& into, ProviderContainer& c, const ProviderOf<T>& provider) {
    into.push_back(c.listen(provider, [](const std::optional<T>&, const T&) {}));
}

// The caller owns the subscriptions, so destroying the returned vector ends all of them together.
std::vector<ProviderSubscription> keepServicesAlive(ProviderContainer& c) {
    std::vector<ProviderSubscription> subs;
    keep(subs, c, trayControllerProvider);
    keep(subs, c, mcpServerProvider);
    // The braced list compiles only while its elements share one pointer type. A coordinator whose
    // provider has another value type needs a keep call of its own, like the ones around this
    // loop.
    for (const auto* coordinator :
         {&googleCalendarSyncCoordinatorProvider, &todoistSyncCoordinatorProvider,
          &trelloSyncCoordinatorProvider, &githubSyncCoordinatorProvider, &asanaSyncCoordinatorProvider,
          &jiraSyncCoordinatorProvider, &linearSyncCoordinatorProvider, &mondaySyncCoordinatorProvider,
          &notionSyncCoordinatorProvider, &outlookCalendarSyncCoordinatorProvider,
          &appleCalendarSyncCoordinatorProvider})
        keep(subs, c, *coordinator);
    keep(subs, c, dailyUsageReporterProvider);
    return subs;
}

// Asked anew at each call, so a changed language is seen without wiring anything again. Falls back
// to "en" while there is no LocaleSettings instance.
QString currentLanguageCode() {
    LocaleSettings* settings = LocaleSettings::instance();
    return settings ? settings->currentLocale().languageCode() : QStringLiteral("en");
}

// The lambdas hold the container by reference and read their provider when called, not here. After
// invalidateRepository, clearOfflineQueue therefore asks the container again instead of using a
// repository kept from before. In return, the container has to outlive these dependencies.
AccountChangeHandler::Dependencies accountDependencies(ProviderContainer& c) {
    AccountChangeHandler::Dependencies d;
    d.setCrashUser = [](const QString& userId) { CrashReporter::setUser(userId); };
    d.clearCrashUser = [] { CrashReporter::clearUser(); };
    d.stopTracking = [&c] { return c.read(trackingStateProvider.notifier())->stopTracking(); };
    d.pauseTracking = [&c] { return c.read(trackingStateProvider.notifier())->pauseTracking(); };
    d.clearOfflineQueue = [&c] { return c.read(appRepositoryProvider)->clearOfflineQueue(); };
    // Configuring and invalidating are two separate steps here, and the caller sets their order.
    // resetRepository below configures first, so that a repository read after the invalidation
    // finds the new configuration in place.
    d.configureRepository = [] { return AppRepository::configure(SUPABASE_ANON_KEY(), SUPABASE_URL()); };
    d.invalidateRepository = [&c] { c.invalidate(appRepositoryProvider); };
    d.triggerRefresh = [&c] { c.read(dashboardRefreshProvider.notifier())->triggerRefresh(); };
    d.deleteJobsForDifferentUser = [&c](const QString& userId) {
        return c.read(appRepositoryProvider)->deleteOfflineQueueJobsForDifferentUser(userId);
    };
    d.syncPreferences = [&c] {
        return c.read(userPreferencesServiceProvider)->syncPreferences(currentLanguageCode());
    };
    // The written return type matters: without it the lambda would deduce a plain AnalyticsService
    // and return by value instead of referring to the one instance.
    d.analytics = []() -> AnalyticsService& { return AnalyticsService::instance(); };
    d.languageCode = &currentLanguageCode;
    return d;
}

// Reads the theme state at each call and waits for nothing: the system's brightness is passed in,
// and the callers here pass the last one recorded.
AppTheme currentTheme(ProviderContainer& c, Brightness systemBrightness) {
    const DesktopThemeState state = c.read(themeStateProvider);
    return ThemeService::buildTheme(state.platform, effectiveBrightness(state.mode, systemBrightness));
}

// The last brightness the operating system reported; light until it answered.
Brightness& systemBrightness() {
    // One value for the whole process, made at first use. It is returned by reference because
    // followSystemBrightness writes the new answer through it.
    static Brightness brightness = Brightness::light;
    return brightness;
}

// The callback is taken by value, so the coroutine's frame owns it and it is still valid after the
// wait. An answer equal to the recorded one ends the task with no restyling.
QCoro::Task<void> followSystemBrightness(std::function<void()> themeChanged) {
    const Brightness read = co_await SystemBrightness::read();
    if (read == systemBrightness())
        co_return;
    // Recorded before themeChanged runs, and the order is essential. With light recorded and dark
    // read, the restyling leads to another read, which finds dark equal to dark and ends. Were the
    // record still light, each read would set off the next restyling without end.
    systemBrightness() = read;
    // Restyled as on a theme change, the shown dashboard too (it keeps the theme it was built with).
    // That update reads once more, finds this answer and stops.
    themeChanged();
}

// Styles at once with the recorded brightness, then asks the system only if the mode follows it.
// On a dark system the first call thus styles as light, and the answer brings a second styling as
// dark. In the other modes nothing is read, so the record may be old when the mode returns to
// system.
void applyTheme(ProviderContainer& c, std::function<void()> themeChanged) {
    ThemeApplier::applyToApplication(currentTheme(c, systemBrightness()), currentLanguageCode());
    if (c.read(themeStateProvider).mode == ThemeMode::system)
        fireAndForget(followSystemBrightness(std::move(themeChanged)), kProductionRootWiringTag);
}

// The container of the window's graph, checked after each wait: the window may be gone by then.
struct GuardedContainer {
    // Holds only a weak reference to the token, so a guard never prolongs the container's life. A
    // copy can travel by value into a coroutine.
    explicit GuardedContainer(ProviderContainer& container) : c(&container), alive(container.aliveToken()) {}
    // The pointer is good only until the next wait. Call this again after each co_await instead of
    // keeping the result or using c directly.
    ProviderContainer* get() const { return alive.expired() ? nullptr : c; }

    ProviderContainer* c;
    std::weak_ptr<const void> alive;
};

// The cloud's copies alone: the local rows are not read (a year of sessions read on the window's thread
// would hold it for a second, and nothing here would use them).
template <class T> void pull(GuardedContainer c) {
    // Does nothing once the container is gone. It returns void and awaits nothing, so
    // pullFromCloud cannot report how the refresh went.
    if (ProviderContainer* container = c.get())
        container->read(appRepositoryProvider)->refreshFromCloud<T>();
}

QCoro::Task<void> pullDefaultRules(GuardedContainer c) {
    if (ProviderContainer* container = c.get())
        co_await container->read(appRepositoryProvider)->pullDefaultRules();
}

// Each kind asks for one model type. There is no default branch: a StartupPull value without a
// case here would finish without pulling anything.
QCoro::Task<void> pullFromCloud(GuardedContainer c, StartupPull what) {
    switch (what) {
    case StartupPull::categories:
        pull<Category>(c);
        break;
    case StartupPull::trackingRules:
        // The default rules are awaited before the rules are refreshed. The container may vanish
        // during this wait, which is why pull gets the guard and checks it again.
        co_await pullDefaultRules(c);
        pull<TrackingRule>(c);
        break;
    case StartupPull::sessions:
        pull<AppSession>(c);
        break;
    case StartupPull::dailySummaries:
        pull<DailySummary>(c);
        break;
    case StartupPull::categoryAggregates:
        pull<HourlyCategoryAggregate>(c);
        break;
    }
}

QCoro::Task<void> revertStaleTasks(GuardedContainer c) {
    if (ProviderContainer* container = c.get())
        co_await container->read(taskServiceProvider)->revertStaleScheduledTasks();
}

// The shared pointer keeps the old repository alive through the waits, even if the container lets
// go of it. Its queue is cleared first, then the configuration is set, and the provider is
// invalidated last. Only that last step needs the container; the first two run without it.
QCoro::Task<void> resetRepository(GuardedContainer c, std::shared_ptr<AppRepository> repository) {
    co_await repository->clearOfflineQueue();
    co_await AppRepository::configure(SUPABASE_ANON_KEY(), SUPABASE_URL());
    if (ProviderContainer* container = c.get())
        container->invalidate(appRepositoryProvider);
}

void showToast(AppToastVariant variant, const QString& text,
               std::optional<std::chrono::milliseconds> duration) {
    // With no messenger at present the message is dropped, not kept for later.
    ToastService* messenger = AppToast::messengerKey().current();
    if (!messenger)
        return;
    AppToast::Options options;
    options.variant = variant;
    // A duration given by the caller wins for every variant. Without one, an error gets
    // kErrorDuration and any other variant kDefaultDuration.
    options.duration = duration.value_or(variant == AppToastVariant::error ? AppToast::kErrorDuration
                                                                           : AppToast::kDefaultDuration);
    AppToast::show(*messenger, text, std::move(options));
}

// The view is made without a parent, so whoever receives it has to take ownership. The same holds
// for the onboarding and the dashboard.
QWidget* buildAuth(ProviderContainer& c) {
    AuthController::Dependencies d;
    d.supabase = c.read(supabaseServiceProvider);
    d.locale = c.read(localeStateProvider.notifier());
    d.refresh = c.read(dashboardRefreshProvider.notifier());
    // Started without being awaited, so the controller goes on at once; accountDependencies
    // instead hands the task back to its caller.
    d.stopTracking = [&c] {
        fireAndForget(c.read(trackingStateProvider.notifier())->stopTracking(), kProductionRootWiringTag);
    };
    // Works in two stages: the repository is picked when this is called, and the returned step may
    // run later. The step then clears the queue of that very repository, even if the provider has
    // built another meanwhile.
    d.prepareRepositoryReset = [&c]() -> AuthController::RepositoryResetStep {
        std::shared_ptr<AppRepository> repository = c.read(appRepositoryProvider);
        return [guarded = GuardedContainer(c), repository] { return resetRepository(guarded, repository); };
    };
    d.toast = &showToast;
    return new AuthView(std::move(d));
}

QWidget* buildOnboarding(ProviderContainer& c) {
    OnboardingController::Dependencies d;
    d.locale = c.read(localeStateProvider.notifier());
    d.consent = c.read(analyticsConsentProvider.notifier());
    d.checkAccessibilityPermission = [&c] {
        return c.read(trackingServiceProvider)->checkAccessibilityPermission();
    };
    d.repository = [&c] { return c.read(appRepositoryProvider); };
    d.currentUserId = &currentCloudUserId;
    d.userPreferences = c.read(userPreferencesServiceProvider);
    d.applyStorageMode = [&c](DataStoragePreference preference) {
        return c.read(dataPreferencesProvider.notifier())->setStoragePreference(preference);
    };
    d.onboardingCompleted = c.read(onboardingCompletedProvider.notifier());
    // A plain reading at each call. No listener is set here, unlike the dashboard's
    // tracking.listen.
    d.isTrackingOn = [&c] { return c.read(trackingStateProvider); };
    d.toggleTracking = [&c] { return c.read(trackingStateProvider.notifier())->toggleTracking(); };
    return new OnboardingView(std::move(d));
}

// Gives no user both when there is no cloud client and when nobody is signed in; the shell cannot
// tell the two apart.
std::optional<ShellUser> currentShellUser() {
    const std::shared_ptr<CloudClient> client = CloudClient::shared();
    if (!client)
        return std::nullopt;
    const std::optional<CloudUser> user = client->auth().currentUser();
    if (!user)
        return std::nullopt;
    // An empty address becomes an absent one, so an id "u1" with an empty email yields {"u1",
    // nullopt}. The explicit optional is needed because nullopt and a QString have no common type
    // for the conditional.
    return ShellUser{user->id, user->email.isEmpty() ? std::nullopt : std::optional<QString>(user->email)};
}

QWidget* buildReports(ProviderContainer& c, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
    ReportsView::Parts parts;
    parts.reports = createReportsController(c);
    parts.aiInsights = createAiInsightsCardController(c, &showToast);
    parts.tasks = createReportsTaskBlockController(c);
    parts.tour = reportsTourFlag(c);
    return new ReportsView(std::move(parts), isDark, platform, parent);
}

QWidget* buildDashboard(ProviderContainer& c) {
    DashboardShellController::Dependencies d;
    d.pendingNavigation = c.read(pendingNavigationProvider.notifier())->inner();
    d.tourCompleted = c.read(tourCompletedProvider.notifier());
    d.themeState = c.read(themeStateProvider.notifier());
    d.currentUser = &currentShellUser;
    d.tracking.isTracking = [&c] { return c.read(trackingStateProvider); };
    d.tracking.toggleTracking = [&c] { return c.read(trackingStateProvider.notifier())->toggleTracking(); };
    // Follows the tracker across its rebuilds (a new repository after a sign-up): the dot tells the truth.
    d.tracking.listen = [&c](std::function<void(bool)> listener) {
        return listenToTracking(c, std::move(listener));
    };
    // No ensureAccessibilityPermission: reading the foreground window needs no permission here.
    // The start's rebuilds of the last days (and the sign-out's) read off the window's thread.
    d.rebuildDay = [&c](QString userId, DateTime day) {
        return c.read(aggregationServiceProvider)
            ->rebuild(std::move(userId), day, {.failureLoggedOnly = true});
    };
    d.rebuildDueDays = [&c](QString userId) {
        return c.read(aggregationServiceProvider)->rebuildDueDays(std::move(userId));
    };
    d.finishReclassification = [&c] { return c.read(trackingServiceProvider)->finishInterruptedRecalculation(); };
    // The guard is made at the moment of the call, while the container exists, and the coroutine
    // then keeps its own copy for its waits.
    d.pullFromCloud = [&c](StartupPull what) { return pullFromCloud(GuardedContainer(c), what); };
    d.revertStaleScheduledTasks = [&c] { return revertStaleTasks(GuardedContainer(c)); };
    // Here the guard is captured while wiring, not made at the call as above, so a call arriving
    // after the container is gone does nothing.
    d.releaseMemory = [guarded = GuardedContainer(c)] {
        if (ProviderContainer* container = guarded.get())
            container->read(appRepositoryProvider)->releaseMemory();
    };
    d.triggerRefresh = [&c] { c.read(dashboardRefreshProvider.notifier())->triggerRefresh(); };
    d.flushOfflineQueue = [&c] { return c.read(appRepositoryProvider)->flushOfflineQueue(); };
    d.stopRecordsWork = [&c] { return c.read(appRepositoryProvider)->longJobs().cancelAndAwait(); };
    d.signOut = [&c] { return c.read(supabaseServiceProvider)->signOut(); };
    d.clock = c.read(clockProvider);
    d.timers = c.read(timerFactoryProvider);
    auto* view = new DashboardView(new DashboardShellController(std::move(d)));
    // Sets the look the dashboard starts with; later changes reach it through updateScreen.
    view->setTheme(currentTheme(c, systemBrightness()));
    // Makes a section's widget when the view asks for it, with the look passed at that moment and
    // the given parent as its Qt owner.
    view->setSectionFactory([&c](int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) -> QWidget* {
        if (index == DashboardShellController::kCategories)
            return new CategoriesView({.container = &c, .toast = &showToast}, isDark, platform, parent);
        if (index == DashboardShellController::kDashboard)
            return new DashboardPanel({.container = &c, .toast = &showToast}, isDark, platform, parent);
        if (index == DashboardShellController::kReports)
            return buildReports(c, isDark, platform, parent);
        if (index == DashboardShellController::kCalendar)
            return new CalendarView(new CalendarController({.container = &c, .toast = &showToast}), isDark,
                                    platform, parent);
        // Takes no platform, because it watches the look's platform itself and draws again when
        // that changes.
        if (index == DashboardShellController::kPreferences)
            return new PreferencesView(c, isDark, parent);
        if (index == DashboardShellController::kSettings)
            return new SettingsView(c, isDark, parent);
        if (index == DashboardShellController::kIntegrations)
            return new IntegrationsView(c, IntegrationsHooks{}, isDark, parent);
        // An index without a branch above yields no widget, so a new section constant needs its
        // own branch.
        return nullptr;
    });
    return view;
}

} // namespace

// Nothing here is bound to a container: the functions receive it as an argument, so the wiring can
// be made before one exists.
RootView::Wiring productionRootWiring() {
    RootView::Wiring w;
    w.keepAlive = &keepServicesAlive;
    w.accountDependencies = &accountDependencies;
    w.auth = &buildAuth;
    w.onboarding = &buildOnboarding;
    w.dashboard = &buildDashboard;
    w.applyTheme = &applyTheme;
    // Returns true when the screen was updated in place and false when it was not. The widget's
    // own class decides, not the Screen value, which is left unnamed. A null screen matches no
    // cast and gives false.
    w.updateScreen = [](ProviderContainer& c, QWidget* screen, RootView::Screen) {
        // Every screen is brought up to date in place: the dashboard keeps its section and tour,
        // sign-in what was typed and its mode, the onboarding its answers (and their funnels run on).
        if (auto* dashboard = qobject_cast<DashboardView*>(screen)) {
            // Of the three screens, only the dashboard is handed a theme; the other two just renew
            // their texts here.
            dashboard->setTheme(currentTheme(c, systemBrightness()));
            dashboard->retranslate();
            return true;
        }
        if (auto* auth = qobject_cast<AuthView*>(screen)) {
            auth->retranslate();
            return true;
        }
        if (auto* onboarding = qobject_cast<OnboardingView*>(screen)) {
            onboarding->retranslate();
            return true;
        }
        return false;
    };
    return w;
}
