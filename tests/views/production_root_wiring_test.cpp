#include "views/production_root_wiring.h"

#include "controllers/categories/categories_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/dashboard_shell_controller.h"
#include "controllers/settings_screens_graph.h"
#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "models/daily_summary.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "providers/activity_read_models.h"
#include "providers/service_providers.h"
#include "services/repository/repository_remote.h"
#include "storage/model_adapter.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "widgets/coach_mark_tour.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace production_root_wiring_test {

namespace {

// The reads of a whole history table (sessions, blocks, daily summaries: of everyone or of one user, or
// all of it before a moment) made on the window's thread, by record type.
class WholeHistoryReads {
  public:
    explicit WholeHistoryReads(LocalStore& store) : m_store(store) {
        store.setReadObserver([this](const QString& type, const std::vector<LocalQuery>& queries) {
            static const QStringList history{QStringLiteral("AppSession"), QStringLiteral("HourlyCategoryAggregate"),
                                             QStringLiteral("HourlyAppAggregate"), QStringLiteral("DailySummary")};
            if (!history.contains(type) || QThread::currentThread() != qApp->thread())
                return;
            // A read is bounded by a limit, or by another field than the owner taken as equal or from a
            // lower bound on: everything before a moment is the whole older history.
            const bool bounded = std::all_of(queries.begin(), queries.end(), [](const LocalQuery& query) {
                return query.limit || std::any_of(query.where.begin(), query.where.end(),
                                                  [](const LocalQuery::Condition& c) {
                                                      using Compare = LocalQuery::Compare;
                                                      return c.field != QStringLiteral("userId") &&
                                                             (c.compare == Compare::equals ||
                                                              c.compare == Compare::greaterThan ||
                                                              c.compare == Compare::greaterOrEqual);
                                                  });
            });
            if (!bounded)
                types << type;
        });
    }
    ~WholeHistoryReads() { m_store.setReadObserver({}); }
    QStringList types;

  private:
    LocalStore& m_store;
};

// The signed-in window over a store that syncs with the fake backend: a few days of history here, and a
// daily summary only the cloud holds.
struct SignedInStart {
    SettingsScreensGraph graph;
    QString userId;
    int refreshes = 0;
    ProviderSubscription refreshed;

    SignedInStart() {
        userId = graph.cloud.signIn().user.id;
        graph.repository = std::make_shared<AppRepository>(
            graph.dir.filePath(QStringLiteral("synced")),
            std::make_unique<RepositoryRemote>(graph.cloud.cloud, graph.cloud.queue));
        CloudClient::setShared(graph.cloud.cloud);
        const DateTime today = graph.clock->now().startOfDay();
        LocalStore& store = graph.repository->localStore();
        const auto category = std::make_shared<const Category>(
            store.upsert(Category{.id = 3, .displayName = QStringLiteral("Code"), .isFocusCategory = true}));
        for (int d = 0; d < 10; ++d) {
            const DateTime day = today.addDays(-d).addSeconds(9 * 3600);
            store.upsert(AppSession({.id = QStringLiteral("s%1").arg(d),
                                     .userId = userId,
                                     .appName = QStringLiteral("Code"),
                                     .windowTitle = QStringLiteral("main.cpp"),
                                     .category = category,
                                     .startTime = day,
                                     .endTime = day.addSeconds(600),
                                     .durationSeconds = 600}));
            store.upsert(HourlyCategoryAggregate(
                {.id = QStringLiteral("b%1").arg(d), .userId = userId, .category = category, .hour = day.toUtc(),
                 .durationSeconds = 600}));
            store.upsert(DailySummary{.id = QStringLiteral("d%1").arg(d), .userId = userId, .date = day.startOfDay()});
        }
        const DailySummary onlyInTheCloud{
            .id = QStringLiteral("cloud-day"), .userId = userId, .date = today.addDays(-30)};
        graph.cloud.backend.tables().rows(QStringLiteral("daily_summaries")) =
            nlohmann::ordered_json::array({adapterFor<DailySummary>().toSupabase(onlyInTheCloud)});
        refreshed = graph.container->listen(dashboardRefreshProvider, [this](const auto&, const auto&) { ++refreshes; });
    }
    ~SignedInStart() { CloudClient::setShared(nullptr); }

    // Shows the window and lets its first-frame work end.
    std::unique_ptr<QWidget> start() {
        std::unique_ptr<QWidget> view(productionRootWiring().dashboard(*graph.container));
        view->resize(1280, 720);
        view->show();
        // The cloud's answer comes over a loopback socket: turns of the loop, bounded in case it never does.
        QElapsedTimer bound;
        bound.start();
        while ((refreshes < 2 || !cloudSummaryArrived()) && bound.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents);
        return view;
    }
    bool cloudSummaryArrived() {
        return !graph.repository->localStore()
                    .get<DailySummary>(LocalQuery{.where = {{.field = QStringLiteral("id"),
                                                             .value = QStringLiteral("cloud-day")}}})
                    .empty();
    }
};

TEST(ProductionDashboard, TheStartReadsNoWholeHistoryTableOnTheWindowsThreadAndBringsTheCloudsCopies) {
    SignedInStart s;
    WholeHistoryReads whole(s.graph.repository->localStore());
    const auto view = s.start();
    EXPECT_GE(s.refreshes, 2) << "the start-up sync and today's rebuild have ended";
    EXPECT_TRUE(s.cloudSummaryArrived()) << "the start-up pull still brings what only the cloud holds";
    EXPECT_EQ(whole.types, QStringList());
}

// Turns the loop until `done`, bounded in case it never is.
template <class Done> bool turnUntil(Done done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

TEST(ProductionDashboard, OpeningCategoriesAndARuleChangeReadNoWholeHistoryTableOnTheWindowsThread) {
    SignedInStart s;
    const auto view = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(view.get());
    ASSERT_NE(dashboard, nullptr);
    const auto categories = [&] { return qobject_cast<CategoriesView*>(dashboard->currentPage()); };
    const auto appsShown = [&] {
        return categories() &&
               categories()->controller()->apps()->loadState().kind == TabLoadState::Kind::ready &&
               categories()->controller()->websites()->loadState().kind == TabLoadState::Kind::ready;
    };
    WholeHistoryReads whole(s.graph.repository->localStore());

    dashboard->controller()->selectNav(DashboardShellController::kCategories);
    ASSERT_TRUE(turnUntil(appsShown));
    QuickClassifyController* apps = categories()->controller()->apps();
    ASSERT_EQ(apps->model()->itemCount(), 1);
    EXPECT_EQ(apps->model()->itemAt(0), QStringLiteral("Code"));
    EXPECT_EQ(whole.types, QStringList()) << "the first open";

    // An application mapped to another category: the rule-change sequence to its refresh, after which
    // the tabs read their items again.
    const std::uint64_t builds = s.graph.container->elementFor(uniqueAppsProvider)->generation();
    const Category other =
        s.graph.repository->localStore().upsert(Category{.id = 4, .displayName = QStringLiteral("Writing")});
    awaitTask(apps->mapItem(QStringLiteral("Code"), other));
    ASSERT_TRUE(turnUntil([&] {
        return s.graph.container->elementFor(uniqueAppsProvider)->generation() > builds && appsShown();
    }));
    EXPECT_EQ(apps->model()->itemAt(0), QStringLiteral("Code"));
    EXPECT_EQ(whole.types, QStringList()) << "the end of a rule change";
}

} // namespace

} // namespace production_root_wiring_test
