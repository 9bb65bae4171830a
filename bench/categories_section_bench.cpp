#include "bench/gui_stall_probe.h"
#include "bench/offscreen_application.h"
#include "bench/section_shell.h"
#include "controllers/categories/categories_controller.h"
#include "controllers/categories/category_classification_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rules_controller.h"
#include "controllers/dashboard_shell_controller.h"
#include "providers/pending_navigation_notifier.h"
#include "providers/settings_providers.h"
#include "providers/theme_state_notifier.h"
#include "providers/tour_completed_notifier.h"
#include "providers/tracking_providers.h"
#include "services/repository/user_preferences_service.h"
#include "services/theme/theme_service.h"
#include "services/tracking/tracking_service.h"
#include "storage/model_adapter.h"
#include "tests/fakes/scripted_window_probe.h"
#include "tools/local_cloud/local_cloud_defaults.h"
#include "ui/theme_applier.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "widgets/coach_mark_tour.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <memory>

// The categories section opened from the rail the way the signed-in window does it, over a store that
// holds the shared categories and default rules of the local backend and eight rules of the user's own
// (1,134 rules): the time from the click to the painted section, and the resident memory left behind.
// The first visit builds the section; a later one comes back to it from the dashboard.
namespace categories_section_bench { // named apart: the test build compiles the benchmarks in batches

const DateTime kNow = DateTime::local(2026, 12, 15, 15, 0);

class FixedClock final : public Clock {
  public:
    DateTime now() const override { return kNow; }
};

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct DefaultRulesStore {
    QTemporaryDir dir;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(dir.path());
    QString user = QStringLiteral("u1");
    std::shared_ptr<SupabaseService> supabase;
    qint64 rules = 0;

    explicit DefaultRulesStore(int) : clock((offscreenApplication(), std::make_shared<FixedClock>())) {
        supabase = signedInAccount(user, clock);
        const auto defaults = LocalCloudDefaults::builtIn();
        LocalStore& store = repository->localStore();
        std::map<qint64, std::shared_ptr<const Category>> categories;
        for (const auto& row : defaults->categoryRows()) {
            auto category = std::make_shared<const Category>(adapterFor<Category>().fromSupabase(row));
            store.upsert(*category);
            categories[*category->id] = category;
        }
        std::vector<TrackingRule> all;
        const auto text = [](const nlohmann::ordered_json& row, const char* key) -> std::optional<QString> {
            return row.at(key).is_null()
                       ? std::nullopt
                       : std::optional(QString::fromStdString(row.at(key).get<std::string>()));
        };
        for (const auto& row : defaults->ruleRows())
            all.push_back(TrackingRule({.id = text(row, "id"),
                                        .appName = text(row, "app_name"),
                                        .urlDomain = text(row, "url_domain"),
                                        .windowTitleRegex = text(row, "window_title_regex"),
                                        .category = categories.at(row.at("category_id").get<qint64>())}));
        // The user's own: some one-field mappings (one of them overriding a default rule) and fuller ones.
        const auto first = categories.begin()->second;
        for (int i = 0; i < 8; ++i)
            all.push_back(TrackingRule(
                {.id = QStringLiteral("own-%1").arg(i),
                 .userId = user,
                 .appName = i == 0 ? std::optional(QStringLiteral("Code")) : QStringLiteral("Tool %1").arg(i),
                 .urlDomain =
                     i % 3 == 1 ? std::optional(QStringLiteral("site%1.example.com").arg(i)) : std::nullopt,
                 .windowTitleRegex = i % 4 == 2 ? std::optional(QStringLiteral(".*draft.*")) : std::nullopt,
                 .category = first}));
        rules = qint64(all.size());
        store.upsertAll(all);
        // A day of sessions in forty applications, so the first tab has cards to show.
        std::vector<AppSession> sessions;
        DateTime t = kNow.startOfDay().addSeconds(8 * 3600);
        for (int i = 0; i < 200; ++i, t = t.addSeconds(120))
            sessions.push_back(AppSession({.id = QStringLiteral("s%1").arg(i),
                                           .userId = user,
                                           .appName = QStringLiteral("App %1").arg(i % 40),
                                           .windowTitle = QStringLiteral("Window"),
                                           .category = first,
                                           .startTime = t,
                                           .endTime = t.addSeconds(100),
                                           .durationSeconds = 100}));
        store.upsertAll(sessions);
    }
};

// The signed-in window with its dashboard showing (a stand-in page), and the categories section the
// production shell builds.
struct Shell {
    DefaultRulesStore& data = madeOnce<DefaultRulesStore>(0);
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::unique_ptr<DashboardView> view;

    Shell() {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(data.clock),
            sharedPreferencesProvider.overrideWithValue(preferences),
            credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
            supabaseServiceProvider.overrideWithValue(data.supabase),
            appRepositoryProvider.overrideWithValue(data.repository),
            activeWindowProbeProvider.overrideWithValue(
                std::shared_ptr<ActiveWindowProbe>(std::make_shared<ScriptedWindowProbe>()))});
        runToEnd(container->read(categoriesTourCompletedProvider.notifier())->completeTour());
        runToEnd(container->read(trackingServiceProvider)->initEngine());
        ProviderContainer* c = container.get();
        view = signedInWindow(data.clock, preferences,
                              [c](int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) -> QWidget* {
                                  if (index != DashboardShellController::kCategories)
                                      return nullptr;
                                  return new CategoriesView({.container = c, .toast = {}}, isDark, platform, parent);
                              });
        view->resize(1280, 720);
        view->show();
        settle();
    }

    ~Shell() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CategoriesView* categories() const { return qobject_cast<CategoriesView*>(view->currentPage()); }

    // From the click on the rail's entry to the painted section, its apps read: the longest the
    // window could not answer meanwhile.
    double open(int index) {
        GuiStallProbe probe;
        probe.start();
        view->controller()->selectNav(index);
        if (index == DashboardShellController::kCategories) {
            // The apps' tab shows first; the rules' rows are laid out once their tab shows.
            const auto ready = [](const TabLoadState& s) { return s.kind == TabLoadState::Kind::ready; };
            probe.turnUntil([&] { return categories() && ready(categories()->controller()->apps()->loadState()); });
        }
        benchmark::DoNotOptimize(view->grab());
        return probe.stop();
    }
    // A tab chosen in the open section, until painted: the longest the window could not answer.
    double showTab(int tab) {
        GuiStallProbe probe;
        probe.start();
        categories()->controller()->setCurrentTab(tab);
        if (tab == CategoriesController::rulesTab)
            probe.turnUntil([&] {
                return categories()->controller()->rules()->loadState().kind == TabLoadState::Kind::ready;
            });
        probe.turnFor(20);
        benchmark::DoNotOptimize(view->grab());
        return probe.stop();
    }
};

void BM_CategoriesFirstOpen(benchmark::State& state) {
    std::unique_ptr<Shell> shell;
    double grown = 0, longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shell.reset();
        shell = std::make_unique<Shell>();
        const double before = residentMegabytes();
        state.ResumeTiming();
        longest = std::max(longest, shell->open(DashboardShellController::kCategories));
        state.PauseTiming();
        grown += residentMegabytes() - before;
        state.ResumeTiming();
    }
    shell.reset();
    state.counters["rules"] = double(madeOnce<DefaultRulesStore>(0).rules);
    state.counters["rss_growth_mb"] = grown / double(state.iterations());
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_CategoriesFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(3));

// Back from the dashboard to the categories section, ten times; the memory is what ten visits added.
void BM_CategoriesLaterOpen(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCategories);
    shell.open(DashboardShellController::kDashboard);
    Shell::settle();
    const double before = residentMegabytes();
    for (auto _ : state) {
        shell.open(DashboardShellController::kCategories);
        state.PauseTiming();
        shell.open(DashboardShellController::kDashboard);
        Shell::settle();
        state.ResumeTiming();
    }
    state.counters["rss_after_mb"] = residentMegabytes();
    state.counters["rss_growth_mb"] = residentMegabytes() - before;
}
BENCHMARK(BM_CategoriesLaterOpen)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(10));

// The Advanced Rules tab chosen in the open section, until painted ("longest_stall_ms": the first time,
// when the tab is built; "later_stall_ms": chosen again).
void BM_CategoriesRulesTabShown(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCategories);
    double first = -1, later = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shell.showTab(CategoriesController::appsTab);
        state.ResumeTiming();
        const double stall = shell.showTab(CategoriesController::rulesTab);
        if (first < 0)
            first = stall;
        else
            later = std::max(later, stall);
    }
    state.counters["longest_stall_ms"] = first;
    state.counters["later_stall_ms"] = later;
}
BENCHMARK(BM_CategoriesRulesTabShown)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(5));

// Light to dark and back with the rules tab showing, until painted.
void BM_CategoriesThemeSwitch(benchmark::State& state) {
    Shell shell;
    shell.open(DashboardShellController::kCategories);
    shell.categories()->controller()->setCurrentTab(CategoriesController::rulesTab);
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        const AppTheme theme = ThemeService::buildTheme(DesktopThemePlatform::windows,
                                                        dark ? Brightness::dark : Brightness::light);
        ThemeApplier::applyToApplication(theme);
        shell.view->setTheme(theme);
        Shell::settle();
        benchmark::DoNotOptimize(shell.view->grab());
    }
    ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
}
BENCHMARK(BM_CategoriesThemeSwitch)->Unit(benchmark::kMillisecond)->Iterations(benchIterations(4));

} // namespace
