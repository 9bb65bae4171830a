#pragma once

#include "bench/gui_stall_probe.h"
#include "bench/made_once.h"
#include "bench/year_on_file.h"
#include "controllers/dashboard_shell_controller.h"
#include "controllers/reports_controller_wiring.h"
#include "i18n/locale_settings.h"
#include "providers/locale_settings_source.h"
#include "providers/pending_navigation_notifier.h"
#include "providers/settings_providers.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"
#include "services/repository/user_preferences_service.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/dashboard_view.h"
#include "views/reports_view.h"
#include "widgets/coach_mark_tour.h" // the window's tour pointer needs its type


#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The signed-in window of "u1" in the light look, its sections made by `sections`, every tour completed.
// The reports section as the application builds it (without its toasts).
inline QWidget* benchReportsView(ProviderContainer& c, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
    ReportsView::Parts parts;
    parts.reports = createReportsController(c);
    parts.aiInsights = createAiInsightsCardController(c, {});
    parts.tasks = createReportsTaskBlockController(c);
    parts.tour = reportsTourFlag(c);
    return new ReportsView(std::move(parts), isDark, platform, parent);
}

inline std::unique_ptr<DashboardView> signedInWindow(
    const std::shared_ptr<Clock>& clock, const std::shared_ptr<PreferencesStore>& preferences,
    DashboardView::SectionFactory sections) {
    DashboardShellController::Dependencies d;
    d.pendingNavigation = std::make_shared<PendingNavigationNotifier>();
    d.tourCompleted =
        std::make_shared<TourCompletedNotifier>(preferences, std::make_shared<UserPreferencesService>(nullptr, clock));
    runToEnd(d.tourCompleted->completeTour());
    d.themeState = std::make_shared<ThemeStateNotifier>(preferences);
    d.currentUser = [] { return ShellUser{QStringLiteral("u1"), QStringLiteral("ada@example.com")}; };
    d.clock = clock;
    const AppTheme theme = ThemeService::buildLightTheme(DesktopThemePlatform::windows);
    ThemeApplier::applyToApplication(theme);
    auto view = std::make_unique<DashboardView>(new DashboardShellController(std::move(d)));
    view->setTheme(theme);
    view->setSectionFactory(std::move(sections));
    return view;
}

// The signed-in window over a year of history (365 days, YearOnFile), its sections made by `factory`
// (null: a stand-in page), every section's tour completed. `untilPainted` times an action from its start to
// the window painted once it stopped changing: "ms" (manual time), "stall" the longest the window could not
// answer meanwhile (a 5 ms timer's longest wait), "cpu" the window's thread's CPU time meanwhile (which a
// busy machine does not stretch).
struct SectionShell {
    using Factory = std::function<QWidget*(ProviderContainer&, int index, bool isDark, DesktopThemePlatform,
                                           QWidget* parent)>;

    YearOnFile& year = madeOnce<YearOnFile>(365);
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<AppRepository> repository = year.open();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<DashboardView> view;

    explicit SectionShell(Factory factory) {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(year.clock), sharedPreferencesProvider.overrideWithValue(preferences),
            credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
            supabaseServiceProvider.overrideWithValue(year.supabase),
            appRepositoryProvider.overrideWithValue(repository),
            // The preferences and integrations sections read the language.
            localeSourceProvider.overrideWithValue(std::static_pointer_cast<LocaleSource>(
                std::make_shared<LocaleSettingsSource>(LocaleSettings::instance())))});
        for (const char* section : {"calendar", "reports", "integrations", "preferences", "categories"})
            preferences->setBool(QStringLiteral("has_completed_tour_") + QLatin1String(section), true);
        view = signedInWindow(year.clock, preferences,
                              [c = container.get(), factory = std::move(factory)](
                                  int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) {
                                  return factory(*c, index, isDark, platform, parent);
                              });
        view->resize(1280, 720);
        view->show();
        // The probe's clock must run, or the turns wait for whatever event comes next (a 30 s timer).
        GuiStallProbe settle;
        settle.start();
        settle.turnFor(50);
        settle.stop();
    }

    ~SectionShell() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
    }

    struct Timed {
        double ms;
        double stall;
        double cpu; // the window's thread, until painted
    };
    // From `act` to the window painted once nothing marked a change (`watch` connects the marker) and the
    // loop was not held for 50 ms.
    Timed untilPainted(const std::function<void()>& act,
                       const std::function<QMetaObject::Connection(std::function<void()>)>& watch = {}) {
        GuiStallProbe probe;
        const double cpuFrom = GuiStallProbe::threadCpuMs();
        probe.start();
        act();
        double lastChange = probe.elapsed();
        QMetaObject::Connection watching;
        if (watch)
            watching = watch([&] { lastChange = probe.elapsed(); });
        probe.turnUntil([&] { return probe.elapsed() - std::max(lastChange, probe.lastBusy()) > 50; });
        QObject::disconnect(watching);
        // Done when it last changed or last held the loop (laying out and painting what changed): the
        // window paints itself through the loop, as the application's does, and that paint is measured
        // where it runs. A paint shorter than the probe's busy mark (8 ms) may end after `done`.
        const double done = std::max(lastChange, probe.lastBusy());
        return {done, probe.stop(), GuiStallProbe::threadCpuMs() - cpuFrom};
    }
};

// The figures of timed runs, as counters of the benchmark.
struct StallFigures {
    double longest = 0;
    double cpu = 0;
    void add(benchmark::State& state, const SectionShell::Timed& timed) {
        state.SetIterationTime(timed.ms / 1000);
        longest = std::max(longest, timed.stall);
        cpu += timed.cpu;
    }
    void report(benchmark::State& state) const {
        state.counters["longest_stall_ms"] = longest;
        state.counters["gui_cpu_ms"] = cpu / double(state.iterations());
    }
};
