#include "bench/gui_stall_probe.h"
#include "bench/made_once.h"
#include "bench/year_on_file.h"
#include "controllers/categories/categories_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rules_controller.h"
#include "controllers/dashboard_shell_controller.h"
#include "models/tracking_rule.h"
#include "platform/offline/offline_queue.h"
#include "providers/settings_providers.h"
#include "providers/tour_completed_notifier.h"
#include "providers/tracking_providers.h"
#include "services/repository/authenticated_http_client.h"
#include "services/repository/data_preferences.h"
#include "services/repository/repository_remote.h"
#include "services/theme/theme_service.h"
#include "tests/fakes/scripted_window_probe.h"
#include "tools/local_cloud/local_cloud_backend.h"
#include "tools/local_cloud/local_cloud_defaults.h"
#include "tools/local_cloud/local_http_server.h"
#include "ui/theme_applier.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "views/production_root_wiring.h"
#include "widgets/coach_mark_tour.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// The signed-in window over a year of history (about 100,000 sessions) and the shared categories and
// some 1,100 default rules that every start and sign-in pulls from the backend (the local backend on a
// loopback port; offline storage, so only the default rules and the categories are asked for):
// - start: the dashboard built over a new connection to the records file until its start-up work has
//   ended and it stayed idle for a second;
// - sign-in: the dashboard built again over the open records, as after signing in;
// - the categories section opened from the rail the first time, and again from the dashboard later,
//   until its apps and rules are shown.
// "longest_stall_ms": the longest the window could not answer (a 5 ms timer's longest wait);
// "gui_cpu_ms": the CPU time of the window's thread meanwhile; "default_rules": the rules stored.
namespace year_with_default_rules_bench { // named apart: the test build compiles the benchmarks in batches

// The local backend holding the shared categories and default rules, answering on a loopback port.
struct RulesBackend {
    std::shared_ptr<Clock> clock = SystemClock::shared();
    QString key = QStringLiteral("bench-key");
    LocalCloudBackend backend{clock, key};
    LocalHttpServer server{0, [this](const CloudRequest& request) { return backend.handle(request); }};
    int rules = 0;

    explicit RulesBackend(int) { rules = LocalCloudDefaults::builtIn()->installInto(backend.tables()).rules; }
};

// The year's records file opened with the cloud client and queue of the start-up (the storage mode is
// offline: only shared data is read from the backend).
struct SyncedYear {
    YearOnFile& year = madeOnce<YearOnFile>(365);
    RulesBackend& cloud = madeOnce<RulesBackend>(0);
    QTemporaryDir queueDir;

    std::shared_ptr<AppRepository> open() {
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
        auto authenticated =
            std::make_shared<AuthenticatedHttpClient>(std::make_shared<HttpClientSender>(), cloud.key);
        auto queue = OfflineQueue::create(queueDir.filePath(OfflineQueue::kDatabaseFileName), authenticated,
                                          cloud.key, year.clock, QtTimerFactory::shared());
        auto client = std::make_shared<CloudClient>(cloud.server.baseUrl(), cloud.key, queue->client(),
                                                    std::make_shared<InMemoryCredentialStore>(), year.clock);
        return std::make_shared<AppRepository>(year.dir.path(),
                                               std::make_unique<RepositoryRemote>(client, queue));
    }
};

// The year with the default rules stored once, as every start after the first finds them.
struct YearWithDefaultRules {
    SyncedYear synced;
    qint64 rules = 0;

    explicit YearWithDefaultRules(int) {
        auto repository = synced.open();
        runToEnd(repository->pullDefaultRules());
        rules = qint64(repository->localStore().get<TrackingRule>().size());
    }
};

struct Window {
    YearWithDefaultRules& data = madeOnce<YearWithDefaultRules>(0);
    SyncedYear synced;
    std::shared_ptr<AppRepository> repository = synced.open();
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(std::vector<Override>{
        clockProvider.overrideWithValue(data.synced.year.clock),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferencesStore>()),
        credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
        supabaseServiceProvider.overrideWithValue(data.synced.year.supabase),
        appRepositoryProvider.overrideWithValue(repository),
        activeWindowProbeProvider.overrideWithValue(
            std::shared_ptr<ActiveWindowProbe>(std::make_shared<ScriptedWindowProbe>()))});
    std::unique_ptr<QWidget> view;
    int refreshes = 0;
    ProviderSubscription refreshed;

    Window() {
        // The shell reads the signed-in user from the process-wide cloud client.
        CloudClient::setShared(signedInCloud(data.synced.year.user, data.synced.year.clock));
        runToEnd(container->read(tourCompletedProvider.notifier())->completeTour());
        runToEnd(container->read(categoriesTourCompletedProvider.notifier())->completeTour());
        ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
        refreshed =
            container->listen(dashboardRefreshProvider, [this](const auto&, const auto&) { ++refreshes; });
    }
    ~Window() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        refreshed = {};
        container.reset();
        repository.reset();
        CloudClient::setShared(nullptr);
    }

    DashboardView* dashboard() const { return qobject_cast<DashboardView*>(view.get()); }

    // The dashboard built and shown, until its start-up work has ended and it stayed idle for a second:
    // the longest stall after the first frame.
    double start(GuiStallProbe& probe) {
        const int before = refreshes;
        view.reset(productionRootWiring().dashboard(*container));
        view->resize(1280, 720);
        view->show();
        benchmark::DoNotOptimize(view->grab());
        probe.start();
        // The start-up sync and the rebuild of today each end with a refresh of the screens.
        probe.turnUntil([&] { return refreshes >= before + 2; });
        probe.turnFor(1000);
        return probe.stop();
    }

    CategoriesView* categories() const { return qobject_cast<CategoriesView*>(dashboard()->currentPage()); }

    // From the click on the rail's entry until its apps and rules are shown and painted: the longest stall.
    double openCategories(GuiStallProbe& probe) {
        probe.start();
        dashboard()->controller()->selectNav(DashboardShellController::kCategories);
        const auto ready = [](const TabLoadState& s) { return s.kind == TabLoadState::Kind::ready; };
        // The apps' tab shows first; the rules' rows are laid out once their tab shows.
        probe.turnUntil([&] { return categories() && ready(categories()->controller()->apps()->loadState()); });
        benchmark::DoNotOptimize(view->grab());
        probe.turnFor(50);
        return probe.stop();
    }
    void openDashboard() {
        dashboard()->controller()->selectNav(DashboardShellController::kDashboard);
        GuiStallProbe probe;
        probe.start();
        probe.turnFor(300);
        probe.stop();
    }
};

// Each iteration: `prepare` a window (not timed), then `act` on it, timed, with the longest stall it gave.
void measure(benchmark::State& state, const std::function<void(Window&)>& prepare,
             const std::function<double(Window&, GuiStallProbe&)>& act) {
    double longest = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        prepare(*window);
        GuiStallProbe probe;
        state.ResumeTiming();
        const double from = GuiStallProbe::threadCpuMs();
        longest = std::max(longest, act(*window, probe));
        cpu += GuiStallProbe::threadCpuMs() - from;
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["gui_cpu_ms"] = cpu / double(state.iterations());
    state.counters["default_rules"] = double(madeOnce<YearWithDefaultRules>(0).rules);
    state.counters["sessions_in_db"] = double(madeOnce<YearOnFile>(365).sessions);
}

double start(Window& window, GuiStallProbe& probe) {
    return window.start(probe);
}

void started(Window& window) {
    GuiStallProbe settle;
    window.start(settle);
}

void BM_StartWithDefaultRulesOverAYear(benchmark::State& state) {
    measure(
        state, [](Window&) {}, start);
}
BENCHMARK(BM_StartWithDefaultRulesOverAYear)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(4));

// After a sign-in the window builds the dashboard again over the records already open.
void BM_SignInWithDefaultRulesOverAYear(benchmark::State& state) {
    measure(state, started, start);
}
BENCHMARK(BM_SignInWithDefaultRulesOverAYear)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(4));

void BM_CategoriesFirstOpenOverAYear(benchmark::State& state) {
    measure(state, started,
            [](Window& window, GuiStallProbe& probe) { return window.openCategories(probe); });
}
BENCHMARK(BM_CategoriesFirstOpenOverAYear)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(4));

// Back from the dashboard to the categories section.
void BM_CategoriesLaterOpenOverAYear(benchmark::State& state) {
    measure(
        state,
        [](Window& window) {
            started(window);
            GuiStallProbe first;
            window.openCategories(first);
            window.openDashboard();
        },
        [](Window& window, GuiStallProbe& probe) { return window.openCategories(probe); });
}
BENCHMARK(BM_CategoriesLaterOpenOverAYear)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(4));

} // namespace
