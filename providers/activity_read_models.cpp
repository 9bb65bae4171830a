#include "providers/activity_read_models.h"

#include "providers/activity_days.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/worker_providers.h"
#include "services/repository/local_totals.h"
#include "services/repository/session_window_cache.h"

#include <algorithm>

namespace {

// What every read of the local store depends on.
struct Store {
    std::shared_ptr<AppRepository> repository;
    std::optional<QString> userId;
};

Store watchStore(Ref& ref) {
    ref.watch(dashboardRefreshProvider);
    Store store;
    store.repository = ref.watch(appRepositoryProvider);
    store.userId = signedInUserId(*ref.watch(supabaseServiceProvider));
    return store;
}

template <class T>
QCoro::Task<std::vector<T>> allLocal(Store store) {
    co_return co_await store.repository->get<T>(ReadPolicy::localOnly);
}

template <class T>
QCoro::Task<std::vector<T>> ownLocal(Store store) {
    const RecordOwner owner = RecordOwner::user(store.userId);
    co_return co_await store.repository->localOwnedBy<T>(owner);
}

QCoro::Task<SharedSessions> sessionWindow(Store store, DateTime from, std::optional<DateTime> to) {
    const RecordOwner owner = RecordOwner::user(store.userId);
    std::vector<AppSession> sessions = co_await store.repository->localSessionsStartingBetween(from, to, owner);
    co_return std::make_shared<const std::vector<AppSession>>(std::move(sessions));
}

// The sessions of both refresh reads: the days before today, then today's on.
QCoro::Task<std::vector<AppSession>> joined(QCoro::Task<EarlierSessions> earlier, QCoro::Task<SharedSessions> today) {
    const SharedSessions before = (co_await std::move(earlier)).sessions;
    const SharedSessions later = co_await std::move(today);
    std::vector<AppSession> sessions;
    sessions.reserve(before->size() + later->size());
    sessions.insert(sessions.end(), before->begin(), before->end());
    sessions.insert(sessions.end(), later->begin(), later->end());
    co_return sessions;
}

// The distinct names that `read` finds among the owner's sessions (of the whole history, or those that start
// before `before`), read on the worker's own connection: a pass over the sessions would hold the window. The
// job holds copies of everything it reads.
using NamesRead = QStringList (*)(LocalStore&, const std::optional<DateTime>&, const RecordOwner&);
QCoro::Task<QStringList> namesOnWorker(std::shared_ptr<SqliteReadWorker> worker, Store store,
                                       std::optional<DateTime> before, NamesRead read) {
    const RecordOwner owner = RecordOwner::user(store.userId);
    // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice, and with it the
    // copy of the user id it holds.
    std::function<QStringList(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [before, owner, read](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            LocalStore local(db);
            return read(local, before, owner);
        };
    QStringList names = co_await worker->run<QStringList>(worker->batchOfItsOwn(), std::move(job));
    co_return names;
}

QStringList appsBefore(LocalStore& local, const std::optional<DateTime>& before, const RecordOwner& owner) {
    return AppRepository::sessionAppsBefore(local, before, owner);
}

QStringList domainsBefore(LocalStore& local, const std::optional<DateTime>& before, const RecordOwner& owner) {
    const std::vector<AppSession> none;
    return ActivityDays::uniqueDomains(none, AppRepository::sessionWindowsBefore(local, before, owner));
}

// The distinct application names of the owner's sessions that start before `before`, for a store no other
// connection can open (in memory).
QCoro::Task<QStringList> olderApps(Store store, DateTime before) {
    const RecordOwner owner = RecordOwner::user(store.userId);
    co_return co_await store.repository->localSessionAppsBefore(before, owner);
}

// Their distinct domains.
QCoro::Task<QStringList> olderDomains(Store store, DateTime before) {
    const RecordOwner owner = RecordOwner::user(store.userId);
    const std::vector<SessionWindowName> names =
        co_await store.repository->localSessionWindowsBefore(before, owner);
    const std::vector<AppSession> none;
    QStringList domains = ActivityDays::uniqueDomains(none, names);
    co_return domains;
}

// Every record of a kind the store holds for all (the shared default rules, the categories), read on the
// worker's own connection when there is one: the default rules are many, and the first read of the
// window's connection after a rule change's many writes catches up with the log, which would hold the
// window as the screens refresh.
template <class T>
QCoro::Task<std::vector<T>> allOnWorker(std::shared_ptr<SqliteReadWorker> worker, Store store) {
    if (!worker)
        co_return co_await allLocal<T>(std::move(store));
    std::function<std::vector<T>(SqliteDatabase&, const SqliteReadWorker::Batch&)> job =
        [](SqliteDatabase& db, const SqliteReadWorker::Batch&) { return LocalStore(db).get<T>(); };
    std::vector<T> records = co_await worker->run<std::vector<T>>(worker->batchOfItsOwn(), std::move(job));
    co_return records;
}

} // namespace

FutureProvider<SharedSessions> localTodaySessionsProvider{
    [](Ref& ref) {
        const DateTime now = ref.watch(clockProvider)->now();
        const std::optional<DateTime> openEnd;
        return sessionWindow(watchStore(ref), now.toLocal().startOfDay(), openEnd);
    },
    {.name = QStringLiteral("localTodaySessionsProvider")}};

namespace {
// Lives as long as the container, so that the days before today are handed on between refreshes while
// their rows stay the same.
Provider<std::shared_ptr<SessionWindowCache>> earlierSessionsCacheProvider{
    [](Ref& ref) { return std::make_shared<SessionWindowCache>(ref.watch(appRepositoryProvider)); },
    {.name = QStringLiteral("earlierSessionsCacheProvider")}};
} // namespace

FutureProvider<EarlierSessions> localEarlierSessionsProvider{
    [](Ref& ref) -> QCoro::Task<EarlierSessions> {
        const DateTime now = ref.watch(clockProvider)->now();
        const Store store = watchStore(ref);
        const std::shared_ptr<SessionWindowCache> cache = ref.watch(earlierSessionsCacheProvider);
        const std::shared_ptr<SqliteReadWorker> worker = ref.watch(earlierSessionsWorkerProvider);
        const std::optional<DateTime> todayStart = now.toLocal().startOfDay();
        SessionWindowCache::Derive recent = [now](const std::vector<AppSession>& sessions) {
            return ActivityDays::recentSessions(sessions, now);
        };
        const SessionWindowCache::Window window =
            co_await SessionWindowCache::read(cache, worker, ActivityDays::sessionWindowStart(now), todayStart,
                                              RecordOwner::user(store.userId), std::move(recent));
        co_return EarlierSessions{.sessions = window.sessions, .recent = window.derived};
    },
    {.name = QStringLiteral("localEarlierSessionsProvider")}};

FutureProvider<std::vector<AppSession>> todaySessionsProvider{
    [](Ref& ref) -> QCoro::Task<std::vector<AppSession>> {
        const DateTime now = ref.watch(clockProvider)->now();
        const SharedSessions sessions = co_await ref.watchFuture(localTodaySessionsProvider);
        co_return ActivityDays::todaySessions(*sessions, now);
    },
    {.name = QStringLiteral("todaySessionsProvider")}};

FutureProvider<SharedSessions> recentHistoricalSessionsProvider{
    [](Ref& ref) -> QCoro::Task<SharedSessions> {
        const EarlierSessions earlier = co_await ref.watchFuture(localEarlierSessionsProvider);
        co_return earlier.recent;
    },
    {.name = QStringLiteral("recentHistoricalSessionsProvider")}};

FutureProvider<std::map<DateTime, double>> weeklyStatsProvider{
    [](Ref& ref) -> QCoro::Task<std::map<DateTime, double>> {
        const DateTime now = ref.watch(clockProvider)->now();
        auto categoriesTask = ref.watchFuture(effectiveCategoriesProvider);
        auto earlierTask = ref.watchFuture(localEarlierSessionsProvider);
        auto todayTask = ref.watchFuture(localTodaySessionsProvider);
        const EffectiveCategories categories = co_await std::move(categoriesTask);
        const std::vector<AppSession> sessions =
            co_await joined(std::move(earlierTask), std::move(todayTask));
        co_return ActivityDays::weeklyStats(sessions, categories, now);
    },
    {.name = QStringLiteral("weeklyStatsProvider")}};

FutureProvider<std::vector<Category>> categoriesProvider{
    [](Ref& ref) { return allOnWorker<Category>(ref.watch(rulesReadWorkerProvider), watchStore(ref)); },
    {.name = QStringLiteral("categoriesProvider")}};

FutureProvider<std::vector<UserCategorySetting>> userCategorySettingsProvider{
    [](Ref& ref) { return ownLocal<UserCategorySetting>(watchStore(ref)); },
    {.name = QStringLiteral("userCategorySettingsProvider")}};

FutureProvider<EffectiveCategories> effectiveCategoriesProvider{
    [](Ref& ref) -> QCoro::Task<EffectiveCategories> {
        auto categoriesTask = ref.watchFuture(categoriesProvider);
        auto settingsTask = ref.watchFuture(userCategorySettingsProvider);
        const std::vector<Category> categories = co_await std::move(categoriesTask);
        const std::vector<UserCategorySetting> settings = co_await std::move(settingsTask);
        co_return resolveEffectiveCategories(categories, settings);
    },
    {.name = QStringLiteral("effectiveCategoriesProvider")}};

FutureProvider<std::vector<TrackingRule>> trackingRulesProvider{
    [](Ref& ref) { return allOnWorker<TrackingRule>(ref.watch(rulesReadWorkerProvider), watchStore(ref)); },
    {.name = QStringLiteral("trackingRulesProvider")}};

// The distinct names of the whole history, read on a worker of their own (a pass over every session would
// hold the window). A store no other connection can open (in memory) takes the sessions of the two refresh
// reads from memory and adds the distinct names of the older history: the reads made earlier began no later
// than the window of this moment, so together they hold the whole history.
FutureProvider<QStringList> uniqueDomainsProvider{
    [](Ref& ref) -> QCoro::Task<QStringList> {
        const DateTime windowStart = ActivityDays::sessionWindowStart(ref.watch(clockProvider)->now());
        const Store store = watchStore(ref);
        const std::shared_ptr<SqliteReadWorker> worker = ref.watch(sessionNamesWorkerProvider);
        if (worker)
            co_return co_await namesOnWorker(worker, store, std::nullopt, &domainsBefore);
        auto earlierTask = ref.watchFuture(localEarlierSessionsProvider);
        auto todayTask = ref.watchFuture(localTodaySessionsProvider);
        const QStringList older = co_await olderDomains(store, windowStart);
        const std::vector<AppSession> sessions =
            co_await joined(std::move(earlierTask), std::move(todayTask));
        // Named before the co_return: GCC 12 may destroy a temporary there twice.
        const std::vector<AppSession> none;
        const QStringList both = older + ActivityDays::uniqueDomains(sessions);
        QStringList domains = ActivityDays::uniqueApps(none, both);
        co_return domains;
    },
    {.name = QStringLiteral("uniqueDomainsProvider")}};

FutureProvider<QStringList> uniqueAppsProvider{
    [](Ref& ref) -> QCoro::Task<QStringList> {
        const DateTime windowStart = ActivityDays::sessionWindowStart(ref.watch(clockProvider)->now());
        const Store store = watchStore(ref);
        const std::shared_ptr<SqliteReadWorker> worker = ref.watch(sessionNamesWorkerProvider);
        if (worker) {
            const std::vector<AppSession> none;
            const QStringList all = co_await namesOnWorker(worker, store, std::nullopt, &appsBefore);
            QStringList apps = ActivityDays::uniqueApps(none, all);
            co_return apps;
        }
        auto earlierTask = ref.watchFuture(localEarlierSessionsProvider);
        auto todayTask = ref.watchFuture(localTodaySessionsProvider);
        const QStringList older = co_await olderApps(store, windowStart);
        const std::vector<AppSession> sessions =
            co_await joined(std::move(earlierTask), std::move(todayTask));
        co_return ActivityDays::uniqueApps(sessions, older);
    },
    {.name = QStringLiteral("uniqueAppsProvider")}};

FutureProvider<std::vector<DailySummary>> dailySummariesProvider{
    [](Ref& ref) -> QCoro::Task<std::vector<DailySummary>> {
        std::vector<DailySummary> summaries = co_await ownLocal<DailySummary>(watchStore(ref));
        std::stable_sort(summaries.begin(), summaries.end(),
                         [](const DailySummary& a, const DailySummary& b) { return a.date < b.date; });
        co_return summaries;
    },
    {.name = QStringLiteral("dailySummariesProvider")}};

ProviderFamily<FutureProvider<std::map<DateTime, qint64>>, int> yearActivityProvider{
    [](Ref& ref, const int& year) {
        const Store store = watchStore(ref);
        // Added up on the read worker, as the reports' sums are; none for a store in memory.
        LocalTotals::Walker walker{.worker = ref.watch(localTotalsWorkerProvider), .batch = nullptr};
        return LocalTotals::secondsPerDay(store.repository, DateTime::local(year, 1, 1),
                                          DateTime::local(year + 1, 1, 1), RecordOwner::user(store.userId),
                                          std::move(walker));
    },
    {.name = QStringLiteral("yearActivityProvider")}};
