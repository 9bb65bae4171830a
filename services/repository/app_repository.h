#pragma once

#include "models/app_session.h"
#include "models/categorization_request.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/feedback_entry.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "models/task.h"
#include "models/tracking_rule.h"
#include "models/user_category_setting.h"
#include "platform/async/fire_and_forget.h"
#include "platform/cloud/async_result.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_database_factory.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/backup/backup_service.h"
#include "services/repository/cloud_hand_over.h"
#include "services/repository/cloud_outbox.h"
#include "services/repository/local_write_log.h"
#include "services/repository/records_generation.h"
#include "services/repository/record_owner.h"
#include "services/repository/repository_dependencies.h"
#include "services/repository/repository_remote.h"
#include "services/repository/session_window_name.h"
#include "storage/local_query.h"
#include "storage/local_store.h"
#include "storage/local_values.h"

#include <QCoroTask>
#include <QString>

#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <vector>

// How a read treats the cloud.
enum class ReadPolicy {
    localOnly,                // the local database alone
    alwaysHydrate,            // local rows now, a cloud refresh in the background
    awaitRemoteWhenNoneExist, // the cloud is awaited only when no local row matches
};

// What a clear of the local data would lose: changes the signed-in account owes the cloud and can still
// send (by cloud table; every account's while nobody is signed in), writes the queue still holds, records
// of the types that stay here under the present storage mode, and what could not be read.
struct RecordsOnlyHere {
    std::map<QString, std::int64_t> owed;
    bool queued = false;
    bool localRecords = false;
    bool unreadable = false;
    bool any() const { return !owed.empty() || queued || localRecords || unreadable; }
    // Which, for the log: "owed tasks: 2, queued writes" and the like.
    QString which() const;
};

class AppRepositoryNotConfigured : public std::logic_error {
  public:
    AppRepositoryNotConfigured() : std::logic_error("AppRepository must be configured first.") {}
};

// The process-wide offline-first store of every record: the local database first,
// the cloud (where the storage preference and record type allow) through the offline queue.
class AppRepository : private HandOverRecords {
  public:
    // The file a backup restore replaces; the backup header comes first, so it is set before this.
    static inline const QString kDatabaseFileName = BackupService::kDatabaseFileName;
    // True once the one-time reset of both databases has run.
    static inline const QString kResetDoneKey = QStringLiteral("has_cleared_queue_for_uuid_v5_v2");

    // The per-user application support folder, where the databases live; replaceable.
    static std::function<QString()> applicationSupportDirectoryProvider;

    // Opens the local database in `databaseFolder` (created with its parents when missing).
    // With `initializeNow` the database is migrated (and the queue, if any, started) at once;
    // otherwise `initialize` does it.
    explicit AppRepository(const QString& databaseFolder, std::unique_ptr<RepositoryRemote> remote = nullptr,
                           bool initializeNow = true);
    ~AppRepository();
    AppRepository(const AppRepository&) = delete;
    AppRepository& operator=(const AppRepository&) = delete;

    // Builds and publishes the process-wide repository over the cloud backend at `url`:
    // applies a staged restore, runs the one-time reset, opens the offline queue and the
    // cloud client (once per process; later calls keep it and its session), migrates and
    // starts the queue. Does nothing while an instance exists; a call made while another
    // runs waits for that one.
    static QCoro::Task<void> configure(QString anonKey, QString url);
    // What configure takes from the process; see RepositoryDependencies.
    static void setDependencies(RepositoryDependencies dependencies);
    static const RepositoryDependencies& dependencies();

    // Starts the SQLite library and makes its factory the process-wide one.
    static SqliteDatabaseFactory& initDesktopDatabaseFactory();
    // Makes the application support folder (created with its parents) the databases path.
    static void anchorDatabasesPath(SqliteDatabaseFactory& factory);
    // Both, keeping the factory's folder when anchoring fails.
    static SqliteDatabaseFactory& resolveLocalDatabaseFactory();

    // The configured process-wide repository; throws AppRepositoryNotConfigured before `configure`.
    static AppRepository& instance();
    static bool isConfigured();
    // Publishes an instance built elsewhere (tests, start-up) and withdraws it with nullptr.
    static void setInstance(std::shared_ptr<AppRepository> repository);
    static std::shared_ptr<AppRepository> sharedInstance();

    // Whether records of this type stay local under the present storage preference.
    template <typename T> static bool shouldBypassRemote();

    // Runs the migrations, then opens `HttpJobs` and starts the queue.
    void initialize();
    // The first half of `initialize`: the migrations of the records database.
    void migrate();
    // Whether a migration is still to be applied (read only; a file never migrated has some).
    bool hasPendingMigrations();
    // Until `checked` completes, no local write is made: each waits for it. A failed check fails the
    // waiting writes and every later one.
    void holdWritesUntil(AsyncResult<void> checked);
    // Completes once local writes may be made; throws the failed check's problem.
    QCoro::Task<void> writesAllowed();
    // Removes ".exe" from the stored application names once per database (a marker kept in it).
    void stripExeFromAppNamesOnce();
    // The second half: starts the queue and opens `HttpJobs` on its thread; completes once that is done.
    QCoro::Task<void> startQueue();

    template <typename T>
    QCoro::Task<std::vector<T>> get(ReadPolicy policy = ReadPolicy::alwaysHydrate, LocalQuery query = {});
    // The records of a look-up made while records are assembled (a record's category);
    // none when nothing matched. Concurrent look-ups of one single-condition query share
    // one read.
    template <typename T>
    QCoro::Task<std::optional<std::vector<T>>>
    getAssociation(LocalQuery query, ReadPolicy policy = ReadPolicy::awaitRemoteWhenNoneExist);
    // Stores the record locally, then (where it goes to the cloud) sends it through the
    // queue. A cloud error status reaches the caller; the local write stands and the job
    // stays queued. A change of the row owed to the cloud becomes this write (see
    // CloudOutbox::overtake), in the local write's transaction. `storedHere`, when given, is told once
    // the local write stands, before the cloud's answer: what follows from the change here need not
    // wait for the cloud.
    template <typename T> QCoro::Task<T> upsert(T record, std::function<void()> storedHere = {});
    // Deletes the record locally, then in the cloud as `upsert` does; true when a local row went.
    template <typename T> QCoro::Task<bool> remove(T record, std::function<void()> storedHere = {});
    // The cloud halves of `upsert` and `remove` alone, for records already written to the local
    // store (many rows written in one local transaction). Nothing is sent where the type stays
    // local; a cloud error status reaches the caller as it does from `upsert`. What is owed of the
    // row becomes this write, as for `upsert`.
    template <typename T> QCoro::Task<void> pushUpsert(T record);
    template <typename T> QCoro::Task<void> pushRemove(T record);
    // The same cloud halves handed to the queue without waiting for the cloud: complete once the
    // queue holds them on disk; it sends them in the background. The outbox's own way of handing
    // an entry: what is owed of the row is left as it is.
    template <typename T> QCoro::Task<void> handUpsert(T record);
    template <typename T> QCoro::Task<void> handRemove(T record);
    // Stores the records in one transaction off the window's thread (on the repository's writer), each
    // owing the cloud its row under `userId`'s account where its type goes there, and hands what is owed
    // to the queue without waiting for the cloud. The stored records, in order.
    template <typename T> QCoro::Task<std::vector<T>> upsertAllOwing(QString userId, std::vector<T> records);
    // Changes the stored rows of `records` (found by id) in one transaction on the repository's writer,
    // each from the row as it is then: `change` gives the changed record, or none to leave the row as it
    // is (gone, or no longer to change). Each change owes the cloud as in `upsertAllOwing`. The changed
    // records, in order.
    template <typename T>
    QCoro::Task<std::vector<T>> changeAllOwing(QString userId, std::vector<T> records,
                                               std::function<std::optional<T>(const T&)> change);
    // Whether writes of this type reach the cloud under the present storage preference.
    template <typename T> bool goesToCloud() const { return goesRemote<T>(); }
    // Whether the cloud is reached under `userId`'s account now: a write of that user's records started
    // before a sign-out must not go out after it. True where nothing reaches the cloud.
    bool cloudAccountIs(const QString& userId) const;

    // --- What local changes owe the cloud (see CloudOutbox): written by the writer of the change in its
    // own transaction, handed to the queue from here.

    CloudOutbox& cloudOutbox() { return m_outbox; }
    // Owes the cloud the record's latest state (or its deletion) under `userId`'s account, where
    // records of its type reach the cloud. Meant inside the transaction of the local change.
    template <typename T> void oweUpsert(const QString& userId, const T& record);
    template <typename T> void oweRemove(const QString& userId, const T& record);
    // How an owed change of a cloud table is handed over, in place of the queue's own (a test watching
    // the cloud): true once handed. Held as long as the caller keeps it.
    using OutboxRoute = CloudHandOver::Route;
    void routeOutbox(const QString& cloudTable, std::weak_ptr<OutboxRoute> route) {
        m_handOver->route(cloudTable, std::move(route));
    }
    // Hands the account's owed changes to the queue in the background while it is the signed-in
    // account, oldest first; nothing waits for the cloud (see CloudHandOver). Asked again while it runs,
    // it goes on with what was owed meanwhile. A failure is logged and the entry stays owed; an entry
    // leaves only once the cloud has answered it.
    void handOverOwed(QString userId) { m_handOver->handOver(std::move(userId)); }
    // For tests: the next hand-over round ends right after the step named, as if the process ended there.
    using HandOverStep = CloudHandOver::Step;
    void cutHandOverAfter(std::optional<HandOverStep> step) { m_handOver->cutAfter(step); }
    // Completes once no hand-over runs and the answers to what they handed over are kept.
    QCoro::Task<void> handedOver() { return m_handOver->handedOver(); }
    // Keeps the cloud's answers heard so far (at a quit, so that the next start does not send their
    // changes again); completes once they are kept. Bound it by CloudHandOver::kKeepAtQuit.
    QCoro::Task<void> keepHeardAnswers() { return m_handOver->keepHeardNow(); }
    // How many of the cloud's answers heard wait to be kept.
    std::size_t cloudAnswersToKeep() const { return m_handOver->answersToKeep(); }
    // Brings the cloud's copies of the query's records into the local store in the background, as the
    // refresh of a read does, without reading the local rows of the query: nothing where the type stays
    // local. A failure is logged.
    template <typename T> void refreshFromCloud(LocalQuery query = {});
    // Gives back the memory the start-up's reads left behind: SQLite's cached pages (the heap goes back
    // as it is freed, see returnFreedHeapPromptly). What is read later is cached again.
    void releaseMemory();

    // --- Local reads bounded by what a screen shows. They never reach the cloud, read through the
    // indexes of the tables that grow with the history, and answer exactly what reading every row and
    // keeping those in range would, in the order stored.

    // Sessions whose start, read by its own fields (the wall-clock time as stored, never converted
    // between zones), lies in [from, to) read by theirs; without `to`, from `from` on. Bounds in whole
    // milliseconds.
    QCoro::Task<std::vector<AppSession>>
    localSessionsStartingBetween(DateTime from, std::optional<DateTime> to, RecordOwner owner);
    // The distinct application names of the sessions whose start, read as above, lies before `before`:
    // with the sessions from then on, the names of the whole history without reading every row.
    QCoro::Task<QStringList> localSessionAppsBefore(DateTime before, RecordOwner owner);
    // The distinct application names and window titles of those sessions.
    QCoro::Task<std::vector<SessionWindowName>> localSessionWindowsBefore(DateTime before, RecordOwner owner);
    // The same two reads on any connection to the records (a worker's own, off the event loop's thread):
    // they pass over the whole older history (the whole history without `before`).
    static QStringList sessionAppsBefore(LocalStore& store, const std::optional<DateTime>& before,
                                         const RecordOwner& owner);
    static std::vector<SessionWindowName> sessionWindowsBefore(LocalStore& store,
                                                               const std::optional<DateTime>& before,
                                                               const RecordOwner& owner);
    // Sessions whose start lies in [from, to), compared as instants (the reports' spans).
    QCoro::Task<std::vector<AppSession>> localSessionsStartedBetween(DateTime from, DateTime to,
                                                                     RecordOwner owner);
    // Category or application aggregates whose block start (`hour`) lies in [from, to), as instants.
    template <typename T>
    QCoro::Task<std::vector<T>> localBlocksBetween(DateTime from, DateTime to, RecordOwner owner);
    // Tasks with both times whose scheduled span overlaps [from, to): start before `to` and end after
    // `from`, as instants.
    QCoro::Task<std::vector<Task>> localTasksOverlapping(DateTime from, DateTime to,
                                                         RecordOwner owner = RecordOwner::anyone());
    // The same read on any connection to the records (a worker's own, off the event loop's thread).
    static std::vector<Task> tasksOverlapping(LocalStore& store, const DateTime& from, const DateTime& to,
                                              const RecordOwner& owner);
    // Tasks whose status reads as `status` (a text that names no status reads as backlog).
    QCoro::Task<std::vector<Task>> localTasksWithStatus(TaskStatus status,
                                                        RecordOwner owner = RecordOwner::anyone());
    // The same read on any connection to the records.
    static std::vector<Task> tasksWithStatus(LocalStore& store, TaskStatus status, const RecordOwner& owner);
    // Every local record of the owner.
    template <typename T> QCoro::Task<std::vector<T>> localOwnedBy(RecordOwner owner);

    // Sends the queued jobs in order until one stays queued; pauses the periodic pass meanwhile.
    QCoro::Task<void> flushOfflineQueue();
    // Drops every queued job; never fails.
    QCoro::Task<void> clearOfflineQueue();
    // The default rules belong to no user: shared reference data like the categories, so they are
    // read from the cloud under every storage mode (the query names nothing of the user). Under
    // cloud sync the rules' own refresh brings them, and this does nothing. A failure is logged.
    QCoro::Task<void> pullDefaultRules();
    // Drops the queued jobs of other users than `userId`; never fails.
    QCoro::Task<void> deleteOfflineQueueJobsForDifferentUser(QString userId);
    // What is kept nowhere but here (see RecordsOnlyHere); what cannot be read counts. The queue's part
    // is asked of its thread and handed back.
    QCoro::Task<RecordsOnlyHere> recordsOnlyHere();
    // The same without waiting for the queue's thread: its jobs as its last change left them.
    RecordsOnlyHere keptOnlyHere();
    bool holdsRecordsOnlyHere() { return keptOnlyHere().any(); }
    // Ends the long work on these records first (each registered job is cancelled and awaited; from
    // then on every write through this repository is refused), then stops the queue, closes both
    // databases and withdraws the instance, so the next configure builds a new repository. Records kept nowhere else are never deleted: both files are then moved aside,
    // kept beside the new ones with the date in their names (see `keptAside`); otherwise they are
    // deleted. A file that cannot be moved or deleted throws, and the instance stays published. Until
    // it is done a mark beside the records says so: a clear cut short is finished at the next start.
    QCoro::Task<void> clearAllLocalData();
    // Where the last clear moved the records database; none when it deleted it.
    const std::optional<QString>& keptAside() const { return m_keptAside; }

    LocalStore& localStore() { return m_localStore; }
    SqliteDatabase& database() { return *m_db; }
    // The owner of the long work on these records: each piece registers with it while it runs.
    RecordsGeneration& longJobs() { return m_generation; }
    const QString& databaseFolder() const { return m_folder; }
    RepositoryRemote* remote() const { return m_remote.get(); }

  private:
    // Before a local write: waits while writes are held (see `holdWritesUntil`); refuses the write once the
    // repository went meanwhile or its records are being closed.
    QCoro::Task<void> writeMayStart();
    // The clear's work on the files, under its mark.
    QCoro::Task<void> clearFiles();
    template <typename T> bool goesRemote() const { return m_remote != nullptr && !shouldBypassRemote<T>(); }

    // What the hand-over asks of the records (HandOverRecords), in app_repository_hand_over.cpp.
    RecordsGeneration::Job beginJob() override { return m_generation.begin(); }
    bool recordsOpen() const override;
    bool openFor(const QString& userId) const override;
    std::shared_ptr<SqliteWriter> writer() override { return recordsWriter(); }
    std::shared_ptr<SqliteWriter> ownWriter() override;
    std::shared_ptr<RepositoryRemote> cloudRemote() const override { return m_remote; }
    std::shared_ptr<LocalWriteLog> writeLog() const override { return m_writes; }
    QCoro::Task<bool> handOwed(CloudOutbox::Entry entry) override;
    // The repository's own writing connection to the records, on a thread of its own (the hand-over's
    // and the pulls' writes), made at its first use.
    std::shared_ptr<SqliteWriter> recordsWriter();
    // Runs `write` as one transaction on the records' writer (on this connection where the records have
    // no file); nothing of the repository is touched once it is handed over.
    template <typename R> QCoro::Task<R> writeOnRecords(std::function<R(SqliteDatabase&)> write);
    // The records' part of `holdsRecordsOnlyHere`: owed changes, and records of types kept here only.
    RecordsOnlyHere localOnlyRecords();
    // A direct write of the record takes the place of what is owed of its row (see CloudOutbox::overtake).
    template <typename T> void overtakeOwed(const T& record, CloudOutbox::Action action);
    // The cloud half of a write whose owed change was overtaken already.
    template <typename T> QCoro::Task<void> sendUpsert(T record);
    template <typename T> QCoro::Task<void> sendRemove(T record);

    // Fetches the query's cloud rows and writes them into the local database.
    template <typename T> QCoro::Task<void> hydrate(LocalQuery query);
    template <typename T> QCoro::Task<void> hydrateInBackground(LocalQuery query);
    template <typename T> QCoro::Task<void> attachCategories(std::vector<T>& records);
    // The query's records read after a pull, on the repository's writer (which stored them): a long
    // history's worth read on the window's thread would hold it for one long turn. None once the
    // records are being closed.
    template <typename T> QCoro::Task<std::vector<T>> readPulled(LocalQuery query);
    // Stores the fetched rows, except those written or deleted here since `mark` (the moment of
    // the fetch), those with a write still queued (`pending`) or owed, and those older than the local row:
    // on the repository's writer, so neither its commits nor a sync hold the window.
    template <typename T>
    QCoro::Task<void> storeHydrated(std::vector<T> records, std::uint64_t mark, std::set<QString> pending);
    // Rows a pull stores per transaction.
    static constexpr std::size_t kRowsPerPullBatch = 100;
    // A cloud read's answer read into records, on a worker's thread (the repository's writer), which
    // `batch` can stop.
    template <typename T> static std::vector<T> recordsOf(const QByteArray& answer, const SqliteWorker::Batch& batch);
    // That transaction's work, on the connection `store` reads and writes with.
    template <typename T>
    static void storeFetched(LocalStore& store, std::vector<T>& fetched, std::uint64_t mark,
                             const std::set<QString>& pending, const LocalWriteLog& writes);
    static void linkSourceTasks(LocalStore& store, std::vector<Task>& tasks);
    // Whether the local table of `cloudTable` holds the row `id`; none for a table it does not map.
    std::optional<bool> keepsRow(const QString& cloudTable, const QString& id);

    QString m_folder;
    std::unique_ptr<SqliteDatabase> m_db;
    LocalStore m_localStore;
    std::shared_ptr<RepositoryRemote> m_remote;
    std::shared_ptr<LocalWriteLog> m_writes = std::make_shared<LocalWriteLog>();
    // While the records file's check runs, local writes wait for it; a failed check fails them all.
    AsyncResult<void> m_writesAllowed;
    bool m_writesHeld = false;
    // The last writer released by the check: the next one goes on after it, a turn of the loop later.
    std::shared_ptr<AsyncResult<void>> m_releasedWriter = [] {
        auto first = std::make_shared<AsyncResult<void>>();
        first->setValue();
        return first;
    }();
    std::optional<QString> m_keptAside;
    std::exception_ptr m_writesFailure;
    RecordsGeneration m_generation;
    CloudOutbox m_outbox{*m_db};
    std::unique_ptr<CloudHandOver> m_handOver = std::make_unique<CloudHandOver>(static_cast<HandOverRecords&>(*this));
    std::shared_ptr<SqliteWriter> m_recordsWriter;
    // Expires with the repository; coroutines check it after every wait.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Pending association look-ups by key; each value is an AsyncResult of that look-up's result type.
    std::shared_ptr<std::map<QString, std::shared_ptr<void>>> m_inFlight =
        std::make_shared<std::map<QString, std::shared_ptr<void>>>();
};

namespace repository_detail {

// The queries of one read: the conditions, once for each owner alternative.
std::vector<LocalQuery> forOwner(const RecordOwner& owner,
                                 const std::vector<LocalQuery::Condition>& conditions);

// A read of the values of `field` in [from, to), compared as instants. The stored text is written in the
// zone of its value (local or UTC), so the query takes a text range wide enough for either, and the
// exact test is made on each row before it becomes a record.
struct InstantRange {
    std::vector<LocalQuery::Condition> conditions;
    LocalStore::RowFilter exact;
};
InstantRange instantRange(const ModelMapping& mapping, const QString& field, const DateTime& from,
                          const DateTime& to);

bool bypassRemote(const QString& typeName);
// The local mapping of a cloud table; null for a table no record type maps.
const ModelMapping* mappingOfCloudTable(const QString& cloudTable);
// The shared key of a single-condition look-up: type, field, comparison, value and limit.
QString associationKey(const QString& typeName, const LocalQuery& query);
LocalQuery byId(SqlValue id);
// A failure of an awaited cloud read that reads as "no rows" (logged as a warning); any
// other failure is passed on.
bool absorbFetchFailure(const std::exception_ptr& failure, const QString& typeName);
void logBackgroundFailure(const QString& typeName);
void logUntranslatable(const QString& typeName);
QCoro::Task<void> pushUpsert(std::shared_ptr<RepositoryRemote> remote, QString table,
                             nlohmann::ordered_json row);
QCoro::Task<void> pushDelete(std::shared_ptr<RepositoryRemote> remote, QString table, QString id);

} // namespace repository_detail

template <typename T> bool AppRepository::shouldBypassRemote() {
    return repository_detail::bypassRemote(adapterFor<T>().mapping().typeName);
}

template <typename T>
QCoro::Task<std::vector<T>> AppRepository::localBlocksBetween(DateTime from, DateTime to, RecordOwner owner) {
    const repository_detail::InstantRange range =
        repository_detail::instantRange(adapterFor<T>().mapping(), QStringLiteral("hour"), from, to);
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, range.conditions);
    std::vector<T> blocks = m_localStore.getAny<T>(queries, range.exact);
    co_return blocks;
}

template <typename T> QCoro::Task<std::vector<T>> AppRepository::localOwnedBy(RecordOwner owner) {
    const std::vector<LocalQuery> queries = repository_detail::forOwner(owner, {});
    std::vector<T> records = m_localStore.getAny<T>(queries);
    co_return records;
}

template <typename T> void AppRepository::refreshFromCloud(LocalQuery query) {
    if (goesRemote<T>())
        fireAndForget(hydrateInBackground<T>(std::move(query)), QStringLiteral("AppRepository"));
}

template <typename T> QCoro::Task<std::vector<T>> AppRepository::get(ReadPolicy policy, LocalQuery query) {
    if (!goesRemote<T>())
        policy = ReadPolicy::localOnly;
    std::vector<T> local = m_localStore.get<T>(query);
    if (policy == ReadPolicy::localOnly)
        co_return local;
    if (policy == ReadPolicy::alwaysHydrate) {
        fireAndForget(hydrateInBackground<T>(query), QStringLiteral("AppRepository"));
        co_return local;
    }
    if (!local.empty())
        co_return local;
    const std::weak_ptr<int> alive = m_alive;
    std::exception_ptr failure;
    try {
        co_await hydrate<T>(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!repository_detail::absorbFetchFailure(failure, adapterFor<T>().mapping().typeName))
            std::rethrow_exception(failure);
        co_return std::vector<T>();
    }
    if (alive.expired())
        co_return std::vector<T>();
    co_return co_await readPulled<T>(std::move(query));
}

template <typename T>
QCoro::Task<std::optional<std::vector<T>>> AppRepository::getAssociation(LocalQuery query,
                                                                         ReadPolicy policy) {
    using Result = std::optional<std::vector<T>>;
    if (query.where.size() != 1) {
        std::vector<T> found = co_await get<T>(policy, query);
        co_return found.empty() ? Result() : Result(std::move(found));
    }
    const auto flights = m_inFlight;
    const QString key = repository_detail::associationKey(adapterFor<T>().mapping().typeName, query);
    if (const auto it = flights->find(key); it != flights->end()) {
        const auto pending = std::static_pointer_cast<AsyncResult<Result>>(it->second);
        co_return co_await *pending;
    }
    const auto pending = std::make_shared<AsyncResult<Result>>();
    (*flights)[key] = pending;
    Result result;
    std::exception_ptr failure;
    try {
        std::vector<T> found = co_await get<T>(policy, query);
        if (!found.empty())
            result = std::move(found);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto it = flights->find(key); it != flights->end() && it->second == pending)
        flights->erase(it);
    if (failure) {
        pending->setError(failure);
        std::rethrow_exception(failure);
    }
    pending->setValue(result);
    co_return result;
}

#include "services/repository/app_repository_writes.h"
#include "services/repository/app_repository_pull.h"
