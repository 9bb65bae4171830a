#include "views/production_root_wiring.h"

#include "controllers/calendar/calendar_controller.h"
#include "controllers/categories/categories_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rule_change.h"
#include "controllers/dashboard_shell_controller.h"
#include "controllers/settings_screens_graph.h"
#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "models/daily_summary.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "models/tracking_rule.h"
#include "providers/activity_read_models.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/task_read_models.h"
#include "providers/tray_providers.h"
#include "services/repository/repository_remote.h"
#include "storage/model_adapter.h"
#include "views/calendar_view.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "views/reports_view.h"
#include "views/settings_view.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/confirm_dialog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace production_root_wiring_test {

namespace {

// The reads of a whole history table (sessions, blocks, daily summaries: of everyone or of one user, or
// all of it before a moment) made on the window's thread, by record type; `alsoWatched` adds tables to
// those. A read between two times further apart than `longestDays` (a month) counts as whole too: the
// window's thread reads a day or the last fortnight, never the bulk of a history.
class WholeHistoryReads {
  public:
    explicit WholeHistoryReads(LocalStore& store, const QStringList& alsoWatched = {}, int longestDays = 31)
        : m_store(store) {
        store.setReadObserver([this, alsoWatched, longestDays](const QString& type,
                                                               const std::vector<LocalQuery>& queries) {
            static const QStringList history{QStringLiteral("AppSession"), QStringLiteral("HourlyCategoryAggregate"),
                                             QStringLiteral("HourlyAppAggregate"), QStringLiteral("DailySummary")};
            if (!(history.contains(type) || alsoWatched.contains(type)) || QThread::currentThread() != qApp->thread())
                return;
            // A read is bounded by a limit, or by another field than the owner taken as equal or from a
            // lower bound on: everything before a moment is the whole older history.
            const bool bounded = std::all_of(queries.begin(), queries.end(), [longestDays](const LocalQuery& query) {
                return query.limit || (!spansLonger(query, longestDays) &&
                                       std::any_of(query.where.begin(), query.where.end(),
                                                   [](const LocalQuery::Condition& c) {
                                                       using Compare = LocalQuery::Compare;
                                                       return c.field != QStringLiteral("userId") &&
                                                              (c.compare == Compare::equals ||
                                                               c.compare == Compare::greaterThan ||
                                                               c.compare == Compare::greaterOrEqual);
                                                   }));
            });
            if (!bounded)
                types << type;
        });
    }
    ~WholeHistoryReads() { m_store.setReadObserver({}); }
    QStringList types;

  private:
    // Whether the query's times lie between a lower and an upper bound more than `days` apart.
    static bool spansLonger(const LocalQuery& query, int days) {
        using Compare = LocalQuery::Compare;
        std::optional<DateTime> lowest, highest;
        for (const LocalQuery::Condition& c : query.where) {
            const QString* text = std::get_if<QString>(&c.value);
            const std::optional<DateTime> time = text ? DateTime::parse(*text) : std::nullopt;
            if (!time)
                continue;
            if (c.compare == Compare::greaterThan || c.compare == Compare::greaterOrEqual)
                lowest = lowest ? std::min(*lowest, *time) : *time;
            if (c.compare == Compare::lessThan || c.compare == Compare::lessOrEqual)
                highest = highest ? std::max(*highest, *time) : *time;
        }
        return lowest && highest && lowest->addDays(days) < *highest;
    }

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

TEST(ProductionDashboard, TheCalendarsYearViewReadsNoWholeHistoryTableOnTheWindowsThread) {
    SignedInStart s;
    const auto window = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(window.get());
    ASSERT_TRUE(dashboard);
    WholeHistoryReads whole(s.graph.repository->localStore());
    dashboard->controller()->selectNav(DashboardShellController::kCalendar);
    auto* calendar = qobject_cast<CalendarView*>(dashboard->currentPage());
    ASSERT_TRUE(calendar);
    calendar->controller()->setMode(CalendarViewMode::year);
    const DateTime today = s.graph.clock->now().toLocal().startOfDay();
    const std::map<DateTime, qint64> activity =
        awaitTask(s.graph.container->readFuture(yearActivityProvider(today.year())));
    QApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(activity.at(today), 600) << "the year's totals still come from the stored blocks";
    EXPECT_EQ(whole.types, QStringList());
}

// A task is copied onto the calendar each time it is scheduled: a year's copies are read on the worker.
TEST(ProductionDashboard, OpeningTheCalendarReadsNoWholeHistoryOrTasksTableOnTheWindowsThread) {
    SignedInStart s;
    LocalStore& store = s.graph.repository->localStore();
    const DateTime nine = s.graph.clock->now().toLocal().startOfDay().addSeconds(9 * 3600);
    store.upsert(Task({.id = QStringLiteral("t1"), .userId = s.userId, .title = QStringLiteral("Write"),
                       .status = TaskStatus(TaskStatus::backlog).name()}));
    for (int d = 1; d <= 3; ++d)
        store.upsert(Task({.id = QStringLiteral("t1-copy%1").arg(d),
                           .userId = s.userId,
                           .title = QStringLiteral("Write"),
                           .status = TaskStatus(TaskStatus::scheduled).name(),
                           .scheduledStart = nine.addDays(-d),
                           .scheduledEnd = nine.addDays(-d).addSeconds(3600),
                           .sourceTaskId = QStringLiteral("t1")}));
    const auto window = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(window.get());
    ASSERT_TRUE(dashboard);
    WholeHistoryReads whole(store, {QStringLiteral("Task")});
    dashboard->controller()->selectNav(DashboardShellController::kCalendar);
    auto* calendar = qobject_cast<CalendarView*>(dashboard->currentPage());
    ASSERT_TRUE(calendar);
    const std::map<QString, int> counts = awaitTask(s.graph.container->readFuture(taskCopyCountsProvider));
    QApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(counts, (std::map<QString, int>{{QStringLiteral("t1"), 3}})) << "the copies are still counted";
    EXPECT_EQ(whole.types, QStringList());
}

TEST(ProductionDashboard, ARuleChangeReadsNoWholeHistoryTableOnTheWindowsThread) {
    SignedInStart s;
    const auto window = s.start();
    LocalStore& store = s.graph.repository->localStore();
    const auto docs = std::make_shared<const Category>(
        store.upsert(Category{.id = 4, .displayName = QStringLiteral("Docs")}));
    store.upsert(TrackingRule(
        {.id = QStringLiteral("rule-code"), .userId = s.userId, .appName = QStringLiteral("Code"), .category = docs}));
    WholeHistoryReads whole(store);
    awaitTask(runRuleChangeSequence(RuleChangeServices::from(*s.graph.container)));
    QApplication::processEvents(QEventLoop::AllEvents);
    const std::vector<AppSession> moved =
        store.get<AppSession>(LocalQuery{.where = {{.field = QStringLiteral("id"), .value = QStringLiteral("s3")}}});
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_TRUE(moved.front().category);
    EXPECT_EQ(moved.front().category->id, 4) << "the history was re-classified";
    EXPECT_EQ(whole.types, QStringList());
}

TEST(ProductionDashboard, PreferencesSettingsIntegrationsAndReportsAreKeptAndEachVisitOpensThemAsNew) {
    SignedInStart s;
    for (const char* tour : {"reports", "integrations", "preferences"})
        s.graph.preferences->setBool(QStringLiteral("has_completed_tour_") + QLatin1String(tour), true);
    const auto window = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(window.get());
    ASSERT_TRUE(dashboard);
    const auto settle = [dashboard] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // A settings page's blocks below the view come once the shown ones are painted.
        for (auto* page = qobject_cast<SettingsPage*>(dashboard->currentPage()); page && page->isBuilding();)
            QApplication::processEvents(QEventLoop::AllEvents);
    };
    ProviderContainer& c = *s.graph.container;
    struct Case {
        const char* what;
        int section;
        std::function<void(QWidget*)> whileShown;    // the user's doing before leaving
        std::function<void()> meanwhile;             // a change while another section is shown
        std::function<void(QWidget*)> showsAsNew;    // what a new page would show
    };
    const std::vector<Case> cases = {
        {"preferences", DashboardShellController::kPreferences, [](QWidget*) {},
         [&c] { c.read(menuBarDisplayModeProvider.notifier())->inner()->setMode(MenuBarDisplayMode::focusPercent); },
         [](QWidget* page) {
             auto* mode = page->findChild<QComboBox*>(QStringLiteral("preferences-menu-bar-mode"));
             ASSERT_TRUE(mode);
             EXPECT_EQ(mode->currentData().toInt(), int(MenuBarDisplayMode::focusPercent));
         }},
        {"settings", DashboardShellController::kSettings,
         [](QWidget* page) { qobject_cast<SettingsView*>(page)->confirmReset(); }, [] {},
         [](QWidget* page) { EXPECT_FALSE(qobject_cast<SettingsView*>(page)->resetDialog()); }},
        {"integrations", DashboardShellController::kIntegrations, [](QWidget*) {},
         [&c] { awaitTask(c.read(integrationsTourCompletedProvider.notifier())->resetTour()); },
         [](QWidget* page) {
             // Its blocks are built again on timers, and the tour waits for the last of them.
             auto* settings = qobject_cast<SettingsPage*>(page);
             EXPECT_TRUE(QTest::qWaitFor([settings] { return settings->activeTour() != nullptr; }, 5000))
                 << "its tour again";
         }},
        {"reports", DashboardShellController::kReports,
         [](QWidget* page) { qobject_cast<ReportsView*>(page)->controller()->selectInterval(ReportInterval::yearly); },
         [] {},
         [](QWidget* page) { EXPECT_EQ(qobject_cast<ReportsView*>(page)->controller()->interval(), ReportInterval::daily); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dashboard->controller()->selectNav(k.section);
        settle();
        const QPointer<QWidget> page = dashboard->currentPage();
        ASSERT_TRUE(page);
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        k.whileShown(page);
        settle();
        dashboard->controller()->selectNav(DashboardShellController::kDashboard);
        settle();
        k.meanwhile();
        settle();
        dashboard->controller()->selectNav(k.section);
        settle();
        ASSERT_TRUE(page) << "kept while another section was shown";
        EXPECT_EQ(dashboard->currentPage(), page.data()) << "shown again, not built anew";
        for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
            EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "at the top, as a new page opens";
        k.showsAsNew(page);
    }
}

// The local data cleared by the keyboard from the settings, the row that opened the question rebuilt
// meanwhile (as the screens are for the new records): once the question has closed, the keyboard is on
// the rail's entry of the section still shown (Settings), where Enter keeps the page, not on the
// window's first control.
TEST(ProductionDashboard, AfterAClearOfTheLocalDataTheKeyboardIsOnTheShownSectionsEntry) {
    SignedInStart s;
    s.graph.preferences->setBool(QStringLiteral("has_completed_tour_settings"), true);
    const auto window = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(window.get());
    ASSERT_TRUE(dashboard);
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    dashboard->controller()->selectNav(DashboardShellController::kSettings);
    settle();
    auto* settings = qobject_cast<SettingsView*>(dashboard->currentPage());
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitFor([settings] { return !settings->isBuilding(); }, 10000));
    QApplication::setActiveWindow(window.get());
    auto* row = settings->findChild<QWidget*>(QStringLiteral("settings-clear-cache"));
    ASSERT_TRUE(row);
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    settle();
    const QPointer<ConfirmDialog> dialog = settings->resetDialog();
    ASSERT_TRUE(dialog);
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(dialog->focusWidget(), dialog->confirmButton());
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return !dialog || !dialog->isVisible(); }, 20000)) << "the clear ended";
    settle();
    delete settings->findChild<QWidget*>(QStringLiteral("settings-clear-cache"));
    // The desktop gives the window the keyboard back as the question goes.
    QApplication::setActiveWindow(window.get());
    settle();
    ASSERT_EQ(dashboard->controller()->selectedIndex(), DashboardShellController::kSettings);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus ? focus->objectName() : QString(),
              QStringLiteral("sidebar-item-%1").arg(DashboardShellController::kSettings));
}

// The fortnight before today (thousands of sessions in a year's use) is read on a worker as well: the
// window's thread reads at most a day's sessions, three days apart with the zone margins of a day's read
// (the start-up sync's summaries of the last weeks are not the concern here).
TEST(ProductionDashboard, TheStartAndTheReportsReadNoEarlierDaysSessionsOnTheWindowsThread) {
    SignedInStart s;
    s.graph.preferences->setBool(QStringLiteral("has_completed_tour_reports"), true);
    WholeHistoryReads fortnight(s.graph.repository->localStore(), {}, 3);
    const auto window = s.start();
    auto* dashboard = qobject_cast<DashboardView*>(window.get());
    ASSERT_TRUE(dashboard);
    const QString sessions = QStringLiteral("AppSession");
    EXPECT_FALSE(fortnight.types.contains(sessions)) << "the start";

    dashboard->controller()->selectNav(DashboardShellController::kReports);
    auto* reports = qobject_cast<ReportsView*>(dashboard->currentPage());
    ASSERT_TRUE(reports);
    ASSERT_TRUE(runUntil([&] { return reports->showsSections(); }));
    // A refresh while the reports are shown reads the days before today again.
    const std::uint64_t reads = s.graph.container->elementFor(localEarlierSessionsProvider)->generation();
    s.graph.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
    ASSERT_TRUE(runUntil([&] {
        return s.graph.container->elementFor(localEarlierSessionsProvider)->generation() > reads &&
               reports->showsSections();
    }));
    const SharedSessions earlier = awaitTask(s.graph.container->readFuture(recentHistoricalSessionsProvider));
    EXPECT_EQ(earlier->size(), 9u) << "the nine days before today still reach the screens";
    EXPECT_FALSE(fortnight.types.contains(sessions)) << "the reports";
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
    // The websites tab, not on screen, reads nothing of the history.
    const auto appsShown = [&] {
        return categories() && categories()->controller()->apps()->loadState().kind == TabLoadState::Kind::ready;
    };
    // Every rule is a whole table too: the shared defaults are many.
    auto opening = std::make_unique<WholeHistoryReads>(s.graph.repository->localStore(),
                                                       QStringList{QStringLiteral("TrackingRule")});

    dashboard->controller()->selectNav(DashboardShellController::kCategories);
    ASSERT_TRUE(turnUntil(appsShown));
    QuickClassifyController* apps = categories()->controller()->apps();
    ASSERT_EQ(apps->model()->itemCount(), 1);
    EXPECT_EQ(apps->model()->itemAt(0), QStringLiteral("Code"));
    EXPECT_EQ(opening->types, QStringList()) << "the first open";
    opening.reset();
    WholeHistoryReads whole(s.graph.repository->localStore());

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
