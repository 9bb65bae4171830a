/*
 * Holds the activity and task providers, which read limited ranges of the store, to the results of
 * a plain scan over all its records. One part compares the two at chosen moments of a seeded
 * history, clock changes and year's end among them. Another watches the store's reads while a
 * burst of refreshes runs, to see that each watched provider is rebuilt once and over its range.
 * The last part writes to a store between refreshes, and while a worker is reading, and checks
 * that the changes show. Providers are read through a container and awaited, and written changes
 * are looked for after triggerRefresh().
 */
#include "providers/activity_read_models.h"

#include "fakes/await_task.h"
#include "fakes/seeded_history.h"
#include "provider_graph_fixture.h"
#include "providers/activity_days.h"
#include "providers/current_user.h"
#include "providers/task_read_models.h"
#include "services/metrics/chart_data_helper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace activity_read_models_test {

namespace {

// What the read models showed when each read every row of its table and kept those in range.
struct FullScan {
    std::vector<AppSession> sessions; // the signed-in user's and nobody's, in store order
    std::vector<HourlyCategoryAggregate> aggregates;
    std::vector<Task> tasks; // everyone's
    std::vector<DailySummary> summaries;
    EffectiveCategories categories;

    explicit FullScan(SeededHistory& h) {
        LocalStore& store = h.repository->localStore();
        sessions = ActivityDays::ownedBy(store.get<AppSession>(), h.me);
        aggregates = ActivityDays::ownedBy(store.get<HourlyCategoryAggregate>(), h.me);
        // Kept without the owner filter because the copy counts run over everyone's tasks; the
        // task helpers below select first and filter by owner last.
        tasks = store.get<Task>();
        summaries = ActivityDays::ownedBy(store.get<DailySummary>(), h.me);
        // The sort is stable, so summaries of the same date keep their store order and the id
        // lists compare without chance differences.
        std::stable_sort(summaries.begin(), summaries.end(),
                         [](const DailySummary& a, const DailySummary& b) { return a.date < b.date; });
        categories = resolveEffectiveCategories(
            store.get<Category>(), ActivityDays::ownedBy(store.get<UserCategorySetting>(), h.me));
    }

    // The year is that of the block's local hour, not of its UTC time: in Berlin a block at 23:00
    // UTC on 31 December 2024 begins at midnight of 1 January and counts for 2025. Days without a
    // block have no entry in the result.
    std::map<DateTime, qint64> yearActivity(int year) const {
        std::vector<HourlyCategoryAggregate> inYear;
        for (const auto& a : aggregates)
            if (a.hour.toLocal().year() == year)
                inYear.push_back(a);
        std::map<DateTime, qint64> totals;
        for (const auto& total : ChartDataHelper::dailyTotals(inYear))
            totals[total.day] = total.seconds;
        return totals;
    }

    // Keeps tasks that overlap the range, not just those that start in it: one from 23:00 to 01:00
    // belongs to both days. A task that ends exactly at the start or begins exactly at the end is
    // out, and so is one that lacks either time.
    std::vector<Task> tasksInRange(const DateTime& start, const DateTime& end, const QString& me) const {
        std::vector<Task> kept;
        for (const Task& t : tasks)
            if (t.scheduledStart && t.scheduledEnd && *t.scheduledStart<end&& * t.scheduledEnd> start)
                kept.push_back(t);
        return ActivityDays::ownedBy(std::move(kept), me);
    }

    std::vector<Task> withStatus(TaskStatus status, const QString& me) const {
        std::vector<Task> kept;
        for (const Task& t : tasks)
            if (t.statusEnum() == status)
                kept.push_back(t);
        return ActivityDays::ownedBy(std::move(kept), me);
    }
};

// Comparing ids in order checks both which records came back and how they are sorted, and keeps a
// failure's message short. A record without an id still takes its place in the list.
template <class R> QStringList idsOf(const std::vector<R>& records) {
    QStringList ids;
    for (const R& r : records)
        ids << r.id.value_or(QStringLiteral("<none>"));
    return ids;
}

template <class T> T settled(ProviderContainer& c, const FutureProvider<T>& provider) {
    return awaitTask(c.readFuture(provider));
}

// The seeded history and its scan are built once and shared by the tests of this suite. The scan
// is a copy taken at the start, so a test that wrote to this store would leave the others
// comparing against old records.
class BoundedReadModels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        history = new SeededHistory;
        scan = new FullScan(*history);
    }
    static void TearDownTestSuite() {
        delete scan;
        delete history;
    }
    static SeededHistory* history;
    static FullScan* scan;
};
SeededHistory* BoundedReadModels::history = nullptr;
FullScan* BoundedReadModels::scan = nullptr;

struct Moment {
    const char* what;
    DateTime now;
};

// Built after the zone is set: a local time means Berlin time.
std::vector<Moment> moments() {
    // In Berlin 30 March 2025 has 23 hours and 26 October has 25, so counting in days and counting
    // in seconds part ways. Fourteen times 24 hours before midnight of 12 April is 23:00 on 28
    // March, while fourteen calendar days before it is midnight of 29 March. The 8 November case
    // does the same in the other direction.
    return {{"the day the clock skips an hour", DateTime::local(2025, 3, 30, 12)},
            {"the 14 days reaching back across that change", DateTime::local(2025, 4, 12, 12)},
            {"the day the clock repeats an hour", DateTime::local(2025, 10, 26, 12)},
            {"the 14 days reaching back across that change", DateTime::local(2025, 11, 8, 12)},
            {"the last second of a summer day", DateTime::local(2025, 6, 15, 23, 59, 59)},
            {"new year's midnight", DateTime::local(2026, 1, 1)},
            {"the first days of the history", DateTime::local(2025, 1, 2, 8)},
            {"the history's last evening", DateTime::local(2026, 1, 31, 23, 30)},
            {"a month after the history", DateTime::local(2026, 3, 1, 9)}};
}

TEST_F(BoundedReadModels, SessionReadModelsShowWhatTheFullScanShows) {
    for (const Moment& m : moments()) {
        SCOPED_TRACE(m.what);
        auto c = history->graphAt(m.now);
        EXPECT_EQ(idsOf(settled(*c, todaySessionsProvider)),
                  idsOf(ActivityDays::todaySessions(scan->sessions, m.now)));
        EXPECT_EQ(idsOf(*settled(*c, recentHistoricalSessionsProvider)),
                  idsOf(ActivityDays::recentSessions(scan->sessions, m.now)));
        // The maps have to be equal exactly, floating-point values included, so the provider's
        // shorter way may not round differently from the full scan.
        EXPECT_EQ(settled(*c, weeklyStatsProvider),
                  ActivityDays::weeklyStats(scan->sessions, scan->categories, m.now));
    }
    // The names come from the whole history, also those only older sessions have.
    auto c = history->graphAt(moments().back().now);
    // On 1 March 2026 the recent window holds nothing of a history that ends in January, so names
    // found here cannot come from the recent sessions alone.
    const QStringList apps = settled(*c, uniqueAppsProvider);
    EXPECT_EQ(apps, ActivityDays::uniqueApps(scan->sessions));
    // Equality with the scan would also hold if both lacked the old name; this shows that it is
    // really there.
    EXPECT_TRUE(apps.contains(QStringLiteral("Legacy 2025-1")));
    const QStringList domains = settled(*c, uniqueDomainsProvider);
    EXPECT_EQ(domains, ActivityDays::uniqueDomains(scan->sessions));
    EXPECT_TRUE(domains.contains(QStringLiteral("legacy1.example.org")));
}

TEST_F(BoundedReadModels, AggregateSummaryAndTaskReadModelsShowWhatTheFullScanShows) {
    for (const Moment& m : moments()) {
        SCOPED_TRACE(m.what);
        auto c = history->graphAt(m.now);
        const DateTime midnight = m.now.toLocal().startOfDay();
        EXPECT_EQ(idsOf(settled(*c, tasksForDayProvider(m.now))),
                  idsOf(scan->tasksInRange(midnight, midnight.addDays(1), history->me)));
        // Seven days: three before today, today and three after. The end is the midnight after the
        // last of them and is itself outside.
        const DateTimeRange week{midnight.addDays(-3), midnight.addDays(4)};
        EXPECT_EQ(idsOf(settled(*c, tasksForRangeProvider(week))),
                  idsOf(scan->tasksInRange(week.first, week.second, history->me)));
    }
    auto c = history->graphAt(moments().back().now);
    for (int year : {2024, 2025, 2026}) {
        SCOPED_TRACE(year);
        EXPECT_EQ(settled(*c, yearActivityProvider(year)), scan->yearActivity(year));
    }
    EXPECT_EQ(idsOf(settled(*c, dailySummariesProvider)), idsOf(scan->summaries));
    EXPECT_EQ(idsOf(settled(*c, backlogTasksProvider)),
              idsOf(scan->withStatus(TaskStatus::backlog, history->me)));
    std::vector<Task> completed = scan->withStatus(TaskStatus::completed, history->me);
    // Newest completion first. The comparison dereferences completedAt, so each completed task of
    // the seeded history has to carry one.
    std::stable_sort(completed.begin(), completed.end(),
                     [](const Task& a, const Task& b) { return *a.completedAt > *b.completedAt; });
    EXPECT_EQ(idsOf(settled(*c, completedTasksProvider)), idsOf(completed));
    std::map<QString, int> copies;
    // Counts how often each source task is named by others. A task that was never copied has no
    // entry, instead of one with zero, and the provider's map has to match that.
    for (const Task& t : scan->tasks)
        if (t.sourceTaskId)
            ++copies[*t.sourceTaskId];
    EXPECT_EQ(settled(*c, taskCopyCountsProvider), copies);
}

// The reads the read models ask of the store, by record type, each with its queries.
class CountingReads {
  public:
    explicit CountingReads(LocalStore& store) : m_store(store) {
        // The observer holds a pointer to this object, so the object must stay where it is while
        // it observes and must go before the store does.
        store.setReadObserver([this](const QString& type, const std::vector<LocalQuery>& queries) {
            reads[type].push_back(queries);
        });
    }
    // An empty observer takes the place of the one above; left installed, it would write into a
    // destroyed map at the next read.
    ~CountingReads() { m_store.setReadObserver({}); }
    std::size_t count(const QString& type) const {
        const auto it = reads.find(type);
        return it == reads.end() ? 0 : it->second.size();
    }
    // Whether every query of every read of `type` bounds `field`.
    bool allBound(const QString& type, const QString& field) const {
        // A type that was not read gives false, so a check on its bounds cannot pass just because
        // nothing happened.
        const auto it = reads.find(type);
        if (it == reads.end())
            return false;
        for (const auto& read : it->second)
            for (const LocalQuery& query : read)
                if (std::none_of(query.where.begin(), query.where.end(),
                                 [&](const LocalQuery::Condition& c) { return c.field == field; }))
                    return false;
        return true;
    }
    // Each element of the outer vector is one read, and the inner vector holds that read's
    // queries. count() therefore counts reads, however many queries each was made of.
    std::map<QString, std::vector<std::vector<LocalQuery>>> reads;

  private:
    LocalStore& m_store;
};

TEST_F(BoundedReadModels, ARefreshBurstRecomputesEachWatchedReadModelOnceOverItsRangeOnly) {
    const DateTime now = DateTime::local(2025, 11, 8, 12);
    auto c = history->graphAt(now);
    struct Watched {
        QString name;
        std::shared_ptr<ElementBase> element;
        std::function<void()> settle;
        std::uint64_t builds = 0; // builds before the burst
    };
    std::vector<Watched> watched;
    // The subscriptions live as long as this list, so the providers in it stay watched through the
    // burst; a provider without a listener is left out of date instead of rebuilt.
    std::vector<ProviderSubscription> listening;
    const auto watch = [&](const auto& provider, const QString& name) {
        listening.push_back(c->listen(provider, [](const auto&, const auto&) {}));
        watched.push_back({name, c->elementFor(provider), [&c, &provider] { settled(*c, provider); }});
    };
    watch(todaySessionsProvider, QStringLiteral("today's sessions"));
    watch(recentHistoricalSessionsProvider, QStringLiteral("14-day history"));
    watch(weeklyStatsProvider, QStringLiteral("weekly statistics"));
    watch(effectiveCategoriesProvider, QStringLiteral("effective categories"));
    watch(dailySummariesProvider, QStringLiteral("daily summaries"));
    watch(tasksForDayProvider(now), QStringLiteral("today's tasks"));
    watch(yearActivityProvider(2025), QStringLiteral("year activity"));
    // The first builds have to be finished before the generation is noted, or they would be
    // counted as part of the burst.
    for (Watched& w : watched) {
        w.settle();
        w.builds = w.element->generation();
    }
    settled(*c, uniqueAppsProvider); // read once, then neither watched nor kept alive
    const std::uint64_t unwatchedBuilds = c->elementFor(uniqueAppsProvider)->generation();

    // Installed after the first builds, so the counts below hold the reads of the burst and not
    // those that filled the graph.
    CountingReads reads(history->repository->localStore());
    const auto refresh = c->read(dashboardRefreshProvider.notifier());
    // Three increments in one turn have to end in one rebuild: a generation that stood at 1 goes
    // to 2, not to 4.
    refresh->triggerRefresh();
    refresh->triggerRefresh();
    refresh->triggerRefresh();
    EXPECT_TRUE(reads.reads.empty()); // nothing is read before the turn of the increments ends
    for (const Watched& w : watched)
        w.settle();
    // Gives work still queued its turn, so that a second rebuild or a late read would show in the
    // counts below.
    processEvents();

    for (const Watched& w : watched)
        EXPECT_EQ(w.element->generation() - w.builds, 1u) << w.name.toStdString();
    // Today's sessions are read again, once for every session read model; the days before today are
    // unchanged and handed on from the previous read.
    EXPECT_EQ(reads.count(QStringLiteral("AppSession")), 1u);
    EXPECT_TRUE(reads.allBound(QStringLiteral("AppSession"), QStringLiteral("startTime")));
    // The year's activity is summed where the blocks are stored: no block is made a record.
    EXPECT_EQ(reads.count(QStringLiteral("HourlyCategoryAggregate")), 0u);
    EXPECT_EQ(reads.count(QStringLiteral("Task")), 1u);
    EXPECT_TRUE(reads.allBound(QStringLiteral("Task"), QStringLiteral("scheduledEnd")));
    EXPECT_EQ(reads.count(QStringLiteral("DailySummary")), 1u);
    EXPECT_TRUE(reads.allBound(QStringLiteral("DailySummary"), QStringLiteral("userId")));
    EXPECT_EQ(reads.count(QStringLiteral("Category")), 0u); // read once, on the worker's own connection
    EXPECT_EQ(reads.count(QStringLiteral("UserCategorySetting")), 1u);
    // The unchanged generation shows that the burst did not recompute the names nobody listens to.
    EXPECT_EQ(c->elementFor(uniqueAppsProvider)->generation(), unwatchedBuilds);
    EXPECT_FALSE(c->isBuilt(uniqueAppsProvider)); // left out of date until someone reads it
}

TEST(SessionReadModels, ChangesToTheDaysBeforeTodayShowAfterTheNextRefresh) {
    ProviderGraphFixture f;
    const QString me = f.cloud.signIn().user.id;
    auto c = std::make_unique<ProviderContainer>(f.baseOverrides());
    LocalStore& store = c->read(appRepositoryProvider)->localStore();
    const Category work = store.upsert(Category{.id = 1, .displayName = QStringLiteral("Work")});
    // Dated a day back by the fixture's clock, so it belongs to the days before today, the part
    // that is handed on between refreshes.
    const AppSession yesterday = store.upsert(AppSession({.id = QStringLiteral("s1"),
                                                          .userId = me,
                                                          .appName = QStringLiteral("Code"),
                                                          .category = std::make_shared<const Category>(work),
                                                          .startTime = f.clock->now().addDays(-1),
                                                          .durationSeconds = 600}));
    // Reads the provider anew at each call and returns the list by value, so a result does not
    // change under a later refresh.
    const auto history = [&] { return *settled(*c, recentHistoricalSessionsProvider); };
    ASSERT_EQ(history().size(), 1u);

    // Unchanged, the days before today and the 14 of them are handed on as they were read and selected:
    // the same records, no copy.
    const auto refresh = c->read(dashboardRefreshProvider.notifier());
    // Holding this value keeps the old lists alive, so equal addresses below can only mean the
    // same lists, not new ones placed where the old had been freed.
    const EarlierSessions read = settled(*c, localEarlierSessionsProvider);
    refresh->triggerRefresh();
    EXPECT_EQ(settled(*c, localEarlierSessionsProvider).sessions.get(), read.sessions.get());
    EXPECT_EQ(settled(*c, recentHistoricalSessionsProvider).get(), read.recent.get());

    AppSession edited = yesterday;
    edited.appName = QStringLiteral("Terminal");
    // The edited copy has the same id, so it replaces the stored session: one session is still
    // expected, under its new name.
    store.upsert(edited);
    refresh->triggerRefresh();
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].appName, QStringLiteral("Terminal"));

    // The sessions carry their category as stored.
    Category renamed = work;
    renamed.displayName = QStringLiteral("Deep work");
    // Only the category is written here, not the session that refers to it. The sessions handed on
    // between refreshes must therefore be read again after a category change too.
    store.upsert(renamed);
    refresh->triggerRefresh();
    ASSERT_TRUE(history()[0].category);
    EXPECT_EQ(history()[0].category->displayName, QStringLiteral("Deep work"));

    store.upsert(AppSession({.id = QStringLiteral("s2"),
                             .userId = me,
                             .appName = QStringLiteral("Mail"),
                             .startTime = f.clock->now().addDays(-2),
                             .durationSeconds = 60}));
    refresh->triggerRefresh();
    EXPECT_EQ(history().size(), 2u);
}

// The older history's names are read on a worker of their own while this thread goes on storing sessions.
// Each read holds copies of what it reads (the signed-in user's id among them) and lets each go once: a copy
// let go twice frees the id while the session still holds it, and the heap's checks end the run.
TEST(SessionReadModels, TheOlderNamesReadOnTheWorkerBesideWritesHereShowEveryStoredName) {
    ProviderGraphFixture f;
    const QString me = f.cloud.signIn().user.id;
    const QString kept = me; // a second holder of the same text
    auto c = std::make_unique<ProviderContainer>(f.baseOverrides());
    LocalStore& store = c->read(appRepositoryProvider)->localStore();
    const auto refresh = c->read(dashboardRefreshProvider.notifier());
    // Thirty days before the window opens, so the sessions stored below are older history and not
    // part of the recent days.
    const DateTime older = ActivityDays::sessionWindowStart(f.clock->now()).addDays(-30);
    QStringList apps;
    QStringList domains;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Both reads are asked for before the upsert and awaited after it, which lets the worker's
        // reading and this thread's writing overlap.
        auto appsRead = c->readFuture(uniqueAppsProvider);
        auto domainsRead = c->readFuture(uniqueDomainsProvider);
        // Stored here while the worker reads: this read may or may not see it, the next one does.
        // A browser: its title names a site.
        const QString app = QStringLiteral("Browser %1").arg(i, 2, 10, QLatin1Char('0'));
        const QString domain = QStringLiteral("site%1.example.org").arg(i, 2, 10, QLatin1Char('0'));
        store.upsert(AppSession({.id = QStringLiteral("s%1").arg(i),
                                 .userId = me,
                                 .appName = app,
                                 .windowTitle = domain + QStringLiteral(" | Page"),
                                 .startTime = older.addSeconds(60 * i),
                                 .durationSeconds = 60}));
        const QStringList appsSeen = awaitTask(std::move(appsRead));
        const QStringList domainsSeen = awaitTask(std::move(domainsRead));
        // Checks only names stored in earlier rounds; this round's name joins the list afterwards,
        // since the read may have missed it.
        for (const QString& a : apps)
            EXPECT_TRUE(appsSeen.contains(a)) << a.toStdString();
        for (const QString& d : domains)
            EXPECT_TRUE(domainsSeen.contains(d)) << d.toStdString();
        apps << app;
        domains << domain;
        // Puts the names out of date, so the next round's reads go to the store again and have to
        // find what was just written.
        refresh->triggerRefresh();
    }
    EXPECT_EQ(settled(*c, uniqueAppsProvider), apps);
    EXPECT_EQ(settled(*c, uniqueDomainsProvider), domains);
    // Ends the container and lets go of what it held, so the checks after it read the user id once
    // those holders are gone.
    c.reset();
    EXPECT_EQ(kept, me);
    EXPECT_EQ(signedInUserId(*f.supabase), std::optional<QString>(me));
}

} // namespace

} // namespace activity_read_models_test
