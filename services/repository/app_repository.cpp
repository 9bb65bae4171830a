#include "services/repository/app_repository.h"
#include "services/repository/strip_exe_from_app_names.h"

#include "platform/async/timeout.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/credentials/keychain_credential_store.h"
#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_write_error.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/backup/backup_service.h"
#include "services/repository/authenticated_http_client.h"
#include "services/repository/data_preferences.h"
#include "services/repository/default_rules_store.h"
#include "services/repository/local_database_files.h"
#include "services/repository/pending_clear.h"
#include "services/repository/records_database_problem.h"
#include "services/shell/app_config.h"
#include "services/tracking/unsaved_sessions_file.h"
#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"
#include "storage/model_dictionary.h"
#include "storage/sql_identifier.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kAppRepositoryTag = QStringLiteral("AppRepository");

QString databasePathIn(const QString& folder) {
    QDir().mkpath(folder);
    return QDir(folder).filePath(AppRepository::kDatabaseFileName);
}

std::shared_ptr<AppRepository>& holder() {
    static std::shared_ptr<AppRepository> repository;
    return repository;
}

RepositoryDependencies& dependencyHolder() {
    static RepositoryDependencies dependencies;
    return dependencies;
}

std::unique_ptr<SqliteDatabaseFactory>& factoryHolder() {
    static std::unique_ptr<SqliteDatabaseFactory> factory;
    return factory;
}

// The configure that is running, which a second caller waits for.
std::shared_ptr<AsyncResult<void>>& runningConfigure() {
    static std::shared_ptr<AsyncResult<void>> running;
    return running;
}

QString defaultApplicationSupportDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The dependencies with the application's defaults filled in, kept for later configures.
const RepositoryDependencies& completedDependencies() {
    RepositoryDependencies& d = dependencyHolder();
    if (!d.preferences)
        d.preferences = std::make_shared<FilePreferencesStore>(FilePreferencesStore::defaultPath());
    if (!d.credentials)
        d.credentials = std::make_shared<KeychainCredentialStore>();
    if (!d.clock)
        d.clock = SystemClock::shared();
    if (!d.timers)
        d.timers = QtTimerFactory::shared();
    if (!d.newHttpSender)
        d.newHttpSender = [] { return std::make_shared<HttpClientSender>(); };
    return d;
}

QCoro::Task<void> applyStagedRestore(QString folder) {
    bool applied = false;
    try {
        applied = co_await LocalDatabaseFiles::applyStagedRestore(folder);
    } catch (...) {
        AppLogger::error(kAppRepositoryTag, QStringLiteral("Pending backup restore failed"),
                         ErrorInfo::fromCurrentException());
    }
    if (!applied)
        co_return;
    AppLogger::info(kAppRepositoryTag, QStringLiteral("Applied pending backup restore."));
    try {
        // The restored file is another than the one the queue's jobs were stored for.
        SqliteDatabase restored(QDir(folder).filePath(AppRepository::kDatabaseFileName));
        CloudOutbox::renewIdentity(restored);
    } catch (...) {
        AppLogger::warning(kAppRepositoryTag, QStringLiteral("Could not give the restored records their own identity"),
                           ErrorInfo::fromCurrentException());
    }
}

QCoro::Task<void> runRecordsCheck(std::function<QCoro::Task<void>(QString)> check, QString path,
                                  AsyncResult<void> result) {
    try {
        co_await check(path);
        result.setValue();
    } catch (...) {
        result.setError(std::current_exception());
    }
}

// A check that fails once the start-up went on: the repository is withdrawn (nothing was written,
// writes waited for the check) and the window is told, to show the records-problem screen.
QCoro::Task<void> reportLateRecordsProblem(AsyncResult<void> checked, std::weak_ptr<AppRepository> weak,
                                           std::function<void(const RecordsDatabaseUnusable&)> tell) {
    try {
        co_await checked;
        co_return;
    } catch (const RecordsDatabaseUnusable& problem) {
        const std::shared_ptr<AppRepository> repository = weak.lock();
        if (!repository || holder() != repository)
            co_return; // already replaced
        AppLogger::error(kAppRepositoryTag, QStringLiteral("The records database failed its check"),
                         ErrorInfo::fromException(problem));
        holder().reset();
        if (repository->remote())
            repository->remote()->queue().stop();
        if (tell)
            tell(problem);
    }
}

QCoro::Task<void> configureSteps(QString anonKey, QString url) {
    const RepositoryDependencies dependencies = completedDependencies();
    // The database folder, made when missing.
    SqliteDatabaseFactory& factory = AppRepository::resolveLocalDatabaseFactory();
    const QString folder = factory.databasesPath();
    PrivateFiles::makeFolder(folder);
    // A clear the last run did not finish is finished before anything opens the records.
    if (PendingClear::isPending(folder))
        PendingClear::finish(folder, factory.pathOf(AppRepository::kDatabaseFileName),
                             factory.pathOf(OfflineQueue::kDatabaseFileName));
    // A restore staged by the backup screen replaces the database before anything opens it.
    co_await applyStagedRestore(folder);
    // The one-time reset of both databases, before either is opened.
    LocalDatabaseFiles::runOneTimeReset(*dependencies.preferences,
                                        factory.pathOf(OfflineQueue::kDatabaseFileName),
                                        factory.pathOf(AppRepository::kDatabaseFileName));
    // The check of the records file reads all of it: it runs beside the start-up, and no local write is
    // made before it answers. One that fails at once stops the start-up here, untouched.
    const QString databasePath = factory.pathOf(AppRepository::kDatabaseFileName);
    AsyncResult<void> checked;
    fireAndForget(
        runRecordsCheck(dependencies.checkRecords ? dependencies.checkRecords : &RecordsDatabaseCheck::check,
                        databasePath, checked),
        kAppRepositoryTag);
    if (checked.isDone())
        co_await checked;
    // The queue, over the authenticated client and a fresh inner client.
    auto authenticated = std::make_shared<AuthenticatedHttpClient>(dependencies.newHttpSender(), anonKey);
    std::shared_ptr<OfflineQueue> queue =
        OfflineQueue::create(factory.pathOf(OfflineQueue::kDatabaseFileName), authenticated, anonKey,
                             dependencies.clock, dependencies.timers);
    // The cloud client lives for the whole process, so its session survives a reconfiguration.
    std::shared_ptr<CloudClient> cloud = CloudClient::shared();
    if (cloud) {
        cloud->setHttpSender(queue->client());
    } else {
        cloud = std::make_shared<CloudClient>(url, anonKey, queue->client(), dependencies.credentials,
                                              dependencies.clock);
        CloudClient::setShared(cloud);
        const std::shared_ptr<CloudAuthClient> auth = cloud->authClient();
        co_await auth->restoreSession();
    }
    // The records database opened and published, then migrated.
    std::shared_ptr<AppRepository> repository;
    try {
        repository =
            std::make_shared<AppRepository>(folder, std::make_unique<RepositoryRemote>(cloud, queue), false);
        // A migration writes: one to apply (a new version) waits for the check first, before the
        // instance is published, so that no other caller writes or reads an unmigrated schema meanwhile.
        if (repository->hasPendingMigrations())
            co_await checked;
        holder() = repository;
        repository->migrate();
    } catch (const RecordsDatabaseUnusable&) {
        if (holder() == repository)
            holder().reset();
        queue->stop();
        throw;
    } catch (const SqliteError& e) {
        // Nothing may run on a records database that fails to open or migrate: the instance is
        // withdrawn, so that a configure after the user's choice builds everything anew.
        if (holder() == repository)
            holder().reset();
        queue->stop();
        throw RecordsDatabaseUnusable(RecordsDatabaseUnusable::classify(databasePath, e.code()), databasePath,
                                      QString::fromUtf8(e.what()));
    }
    // A failure of the queue leaves the instance published. Opened on the queue's thread: the start goes
    // on once it is open or known to be shut, so that what came of it can be told.
    co_await repository->startQueue();
    // Local writes wait for the records check; a check that fails later is reported then (once per
    // database).
    repository->holdWritesUntil(checked);
    fireAndForget(reportLateRecordsProblem(checked, repository, dependencies.onRecordsProblem),
                  kAppRepositoryTag);
}

} // namespace

std::function<QString()> AppRepository::applicationSupportDirectoryProvider =
    defaultApplicationSupportDirectory;

namespace repository_detail {

bool bypassRemote(const QString& typeName) {
    static const QStringList localUnlessCloudSync = {QStringLiteral("AppSession"),
                                                     QStringLiteral("HourlyCategoryAggregate"),
                                                     QStringLiteral("HourlyAppAggregate"),
                                                     QStringLiteral("DailySummary"),
                                                     QStringLiteral("Task"),
                                                     QStringLiteral("TrackingRule"),
                                                     QStringLiteral("UserCategorySetting"),
                                                     QStringLiteral("CategorizationRequest")};
    if (DataPreferences::current() != DataStoragePreference::cloudSync &&
        localUnlessCloudSync.contains(typeName))
        return true;
    if (typeName == QLatin1String("AppSession") && !syncSessions())
        return true;
    return false;
}

QString associationKey(const QString& typeName, const LocalQuery& query) {
    const LocalQuery::Condition& condition = query.where.front();
    QString value;
    if (const auto* n = std::get_if<std::int64_t>(&condition.value))
        value = QString::number(*n);
    else if (const auto* d = std::get_if<double>(&condition.value))
        value = QString::number(*d, 'g', 17);
    else if (const auto* text = std::get_if<QString>(&condition.value))
        value = *text;
    else if (const auto* bytes = std::get_if<QByteArray>(&condition.value))
        value = QString::fromLatin1(bytes->toHex());
    else
        value = QStringLiteral("null");
    const QString limit = query.limit ? QString::number(*query.limit) : QStringLiteral("null");
    return QStringList{typeName, condition.field, QString::number(static_cast<int>(condition.compare)), value,
                       limit}
        .join(QLatin1Char('|'));
}

LocalQuery byId(SqlValue id) {
    return LocalQuery{.where = {{.field = QStringLiteral("id"), .value = std::move(id)}}, .limit = 1};
}

bool absorbFetchFailure(const std::exception_ptr& failure, const QString& typeName) {
    // Called inside a handler, where the failure is the current exception.
    const auto absorb = [&typeName] {
        AppLogger::warning(kAppRepositoryTag,
                           QStringLiteral("Cloud read of %1 failed; answering without it").arg(typeName),
                           ErrorInfo::fromCurrentException());
        return true;
    };
    try {
        std::rethrow_exception(failure);
    } catch (const CloudRequestError&) {
        return absorb();
    } catch (const HttpTransportError&) {
        return absorb();
    } catch (...) {
        return false;
    }
}

void logBackgroundFailure(const QString& typeName) {
    AppLogger::warning(kAppRepositoryTag,
                       QStringLiteral("Background cloud refresh of %1 failed").arg(typeName),
                       ErrorInfo::fromCurrentException());
}

void logUntranslatable(const QString& typeName) {
    AppLogger::debug(
        kAppRepositoryTag,
        QStringLiteral("A read of %1 filters on local fields only; not asking the cloud").arg(typeName));
}

QCoro::Task<void> pushUpsert(std::shared_ptr<RepositoryRemote> remote, QString table,
                             nlohmann::ordered_json row) {
    try {
        co_await remote->upsert(table, std::move(row));
    } catch (const QueuedWithoutAnswer&) {
        // Offline: the write is done locally and goes out with a later pass. Every write says so
        // while the network is away, hence not a warning.
        AppLogger::debug(kAppRepositoryTag, QStringLiteral("Cloud write to %1 queued for later").arg(table));
    } catch (const HttpTransportError& e) {
        // The job stays queued; only error answers of the backend reach the caller.
        AppLogger::warning(kAppRepositoryTag,
                           QStringLiteral("Cloud write to %1 did not reach the backend").arg(table),
                           ErrorInfo::fromException(e));
    }
}

QCoro::Task<void> pushDelete(std::shared_ptr<RepositoryRemote> remote, QString table, QString id) {
    try {
        co_await remote->remove(table, std::move(id));
    } catch (const QueuedWithoutAnswer&) {
        AppLogger::debug(kAppRepositoryTag, QStringLiteral("Cloud delete in %1 queued for later").arg(table));
    } catch (const HttpTransportError& e) {
        AppLogger::warning(kAppRepositoryTag,
                           QStringLiteral("Cloud delete in %1 did not reach the backend").arg(table),
                           ErrorInfo::fromException(e));
    }
}

} // namespace repository_detail

AppRepository::AppRepository(const QString& databaseFolder, std::unique_ptr<RepositoryRemote> remote,
                             bool initializeNow)
    : m_folder(databaseFolder), m_db(std::make_unique<SqliteDatabase>(databasePathIn(databaseFolder))),
      m_localStore(*m_db), m_remote(std::move(remote)) {
    m_db->useWriteAheadLog();
    // A day's rebuild reads and writes more pages than SQLite's default cache of 2 MiB holds: with it,
    // every rebuild would read them from the file again and spill half-written pages to the log. 8 MiB
    // hold a day's pages with room to spare; a larger cache only keeps more of what long reads passed
    // through, resident for the whole run.
    m_db->executeScript(QStringLiteral("PRAGMA cache_size = -8192"));
    // Copying the log back into the file takes tens of milliseconds: never inside a commit of this
    // connection, whose thread is the window's.
    m_db->checkpointInBackground();
    // The window's writes come first: the writers of the file give way to them between transactions.
    m_db->takeWritePrecedence();
    m_localStore.setWriteObserver([writes = m_writes](const QString& typeName, const SqlValue& id) {
        writes->noteWrite(typeName, id);
    });
    if (m_remote)
        // An owed change leaves once the cloud has answered it.
        m_remote->queue().client()->setAnswered([alive = std::weak_ptr<int>(m_alive), this](
                                                    std::int64_t reference, int status, const QString& recordKey) {
            if (!alive.expired())
                m_handOver->answered(reference, status, recordKey);
        });
    if (m_remote)
        // The cloud answers again after failing: what is owed goes now, not at the next start.
        m_remote->queue().client()->onAnsweredAgain([alive = std::weak_ptr<int>(m_alive), this] {
            if (alive.expired() || !m_remote)
                return;
            // Owed changes are handed over again now, as at a start: each account settles again first.
            if (const std::optional<CloudUser> user = m_remote->cloud().auth().currentUser()) {
                m_handOver->queueDropped();
                m_handOver->handOver(user->id);
            }
        });
    if (initializeNow)
        initialize();
}

AppRepository::~AppRepository() {
    if (m_remote) {
        m_remote->queue().stop();
        m_remote->queue().client()->setRecordPresence({}); // a replay may outlive the repository
        m_remote->queue().client()->setAnswered({});
    }
}

void AppRepository::initialize() {
    migrate();
    fireAndForget(startQueue(), kAppRepositoryTag);
}

void AppRepository::releaseMemory() {
    // Records closed meanwhile (cleared) hold nothing to give back.
    if (!m_generation.isOpen() || !m_db->isOpen())
        return;
    m_db->executeScript(QStringLiteral("PRAGMA shrink_memory"));
}

void AppRepository::migrate() {
    MigrationRunner::migrate(*m_db, schemaMigrations());
    // Made now, on the window's connection, before any writer reads it.
    m_outbox.identity();
}

bool AppRepository::hasPendingMigrations() {
    std::optional<std::int64_t> latest;
    try {
        const auto rows = m_db->query(QStringLiteral("SELECT max(version) FROM MigrationVersions"));
        if (!rows.empty() && !rows.front().columns().empty())
            if (const auto* version = std::get_if<std::int64_t>(&rows.front().columns().front().second))
                latest = *version;
    } catch (const SqliteError&) {
        return true; // never migrated, or unreadable: the check decides first
    }
    for (const Migration& migration : schemaMigrations())
        if (!latest || migration.version > *latest)
            return true;
    return false;
}

void AppRepository::holdWritesUntil(AsyncResult<void> checked) {
    m_writesHeld = true;
    m_writesAllowed = checked;
    auto release = [](std::weak_ptr<int> alive, AppRepository* self,
                      AsyncResult<void> checked) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await checked;
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        // Before the waiting writes resume: they were queued on the check after this.
        self->m_writesHeld = false;
        self->m_writesFailure = failure;
        if (!failure)
            self->stripExeFromAppNamesOnce();
    };
    fireAndForget(release(m_alive, this, checked), kAppRepositoryTag);
}

QCoro::Task<void> AppRepository::writesAllowed() {
    if (m_writesFailure)
        std::rethrow_exception(m_writesFailure);
    if (!m_writesHeld)
        co_return;
    const AsyncResult<void> gate = m_writesAllowed;
    const std::shared_ptr<AsyncResult<void>> released = m_releasedWriter; // the repository may go meanwhile
    co_await gate;
    // The writers that waited go on one per turn of the event loop, in the order they came, not all in
    // one: the window answers between them.
    AsyncResult<void> mine;
    const AsyncResult<void> before = std::exchange(*released, mine);
    co_await before;
    co_await yieldToEventLoop();
    mine.setValue();
}

void AppRepository::stripExeFromAppNamesOnce() {
    static const QString marker = QStringLiteral("exe_stripped_from_app_names");
    try {
        m_db->executeScript(
            QStringLiteral("CREATE TABLE IF NOT EXISTS LocalMarkers (name TEXT PRIMARY KEY)"));
        if (!m_db->query(QStringLiteral("SELECT 1 FROM LocalMarkers WHERE name = ?"), {marker}).empty())
            return;
        SqliteTransaction transaction(*m_db);
        stripExeFromAppNames(*m_db);
        m_db->execute(QStringLiteral("INSERT INTO LocalMarkers (name) VALUES (?)"), {marker});
        transaction.commit();
    } catch (...) {
        AppLogger::warning(kAppRepositoryTag, QStringLiteral("Failed to strip .exe from app names"),
                           ErrorInfo::fromCurrentException());
    }
}

QCoro::Task<void> AppRepository::startQueue() {
    if (!m_remote)
        co_return;
    // A write the backend refuses stays queued while its record is kept here.
    m_remote->queue().client()->setRecordPresence(
        [this](const QString& cloudTable, const QString& id) { return keepsRow(cloudTable, id); });
    const std::shared_ptr<OfflineQueue> queue = m_remote->queue().shared_from_this();
    co_await queue->initialize();
}

const ModelMapping* repository_detail::mappingOfCloudTable(const QString& cloudTable) {
    for (const ModelMapping* mapping : sqliteModelDictionary().mappings())
        if (mapping->cloudTable == cloudTable)
            return mapping;
    return nullptr;
}

std::optional<bool> AppRepository::keepsRow(const QString& cloudTable, const QString& id) {
    for (const ModelMapping* mapping : sqliteModelDictionary().mappings()) {
        if (mapping->cloudTable != cloudTable)
            continue;
        try {
            const QString query = QStringLiteral("SELECT 1 FROM %1 WHERE id = ? LIMIT 1")
                                      .arg(quoteIdentifier(mapping->localTable()));
            return !m_db->query(query, {id}).empty();
        } catch (const SqliteError&) {
            return std::nullopt; // unknown: the write stays queued
        }
    }
    return std::nullopt;
}

QCoro::Task<void> AppRepository::configure(QString anonKey, QString url) {
    if (holder())
        co_return;
    if (const auto running = runningConfigure()) {
        co_await *running;
        co_return;
    }
    const auto mine = std::make_shared<AsyncResult<void>>();
    runningConfigure() = mine;
    std::exception_ptr failure;
    try {
        co_await configureSteps(anonKey, url);
    } catch (...) {
        failure = std::current_exception();
    }
    runningConfigure().reset();
    if (failure) {
        mine->setError(failure);
        std::rethrow_exception(failure);
    }
    mine->setValue();
}

void AppRepository::setDependencies(RepositoryDependencies dependencies) {
    dependencyHolder() = std::move(dependencies);
}

const RepositoryDependencies& AppRepository::dependencies() {
    return dependencyHolder();
}

SqliteDatabaseFactory& AppRepository::initDesktopDatabaseFactory() {
    if (!factoryHolder())
        factoryHolder() = std::make_unique<SqliteDatabaseFactory>();
    return *factoryHolder();
}

void AppRepository::anchorDatabasesPath(SqliteDatabaseFactory& factory) {
    const QString folder =
        applicationSupportDirectoryProvider ? applicationSupportDirectoryProvider() : QString();
    if (folder.isEmpty())
        throw std::runtime_error("The application support folder is unknown");
    if (!PrivateFiles::makeFolder(folder))
        throw std::runtime_error("Could not create the application support folder");
    // Every window title lies in there: the files the app makes there, by their exact names, of an
    // earlier version or another umask are tightened; whatever else the user keeps there is not ours to
    // change, whatever its name.
    QStringList own = PrivateFiles::withDatabaseCompanions(kDatabaseFileName) +
                      PrivateFiles::withDatabaseCompanions(OfflineQueue::kDatabaseFileName) +
                      PrivateFiles::withDatabaseCompanions(BackupService::kPendingRestoreFileName);
    own << QStringLiteral("shared_preferences.json") << PendingClear::kFileName << UnsavedSessionsFile::kFileName
        << LocalDatabaseFiles::kReplacedDatabaseFileName << LocalDatabaseFiles::kRejectedRestoreFileName;
    // And the copies it set aside, named as it names them: the file's name, why and when.
    static const QRegularExpression setAside(QStringLiteral(
        "^(quarn_repository-[a-z][a-z-]*-\\d{8}-\\d{6}(-\\d+)?\\.sqlite(-wal|-shm|-journal)?|"
        "offline_queue-[a-z][a-z-]*-\\d{8}-\\d{6}(-\\d+)?\\.sqlite(-wal|-shm|-journal)?|"
        "quarn_unsaved_sessions\\.set-aside-\\d{8}-\\d{6}(-\\d+)?\\.json)$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (setAside.match(name).hasMatch())
            own << name;
    PrivateFiles::tightenOwnFiles(folder, own);
    factory.setDatabasesPath(folder);
}

SqliteDatabaseFactory& AppRepository::resolveLocalDatabaseFactory() {
    SqliteDatabaseFactory& factory = initDesktopDatabaseFactory();
    try {
        anchorDatabasesPath(factory);
    } catch (...) {
        AppLogger::warning(kAppRepositoryTag,
                           QStringLiteral("Could not anchor databases path; keeping factory default"),
                           ErrorInfo::fromCurrentException());
    }
    return factory;
}

AppRepository& AppRepository::instance() {
    if (!holder())
        throw AppRepositoryNotConfigured();
    return *holder();
}

bool AppRepository::isConfigured() {
    return holder() != nullptr;
}

void AppRepository::setInstance(std::shared_ptr<AppRepository> repository) {
    holder() = std::move(repository);
}

std::shared_ptr<AppRepository> AppRepository::sharedInstance() {
    return holder();
}

QCoro::Task<void> AppRepository::flushOfflineQueue() {
    if (const std::shared_ptr<RepositoryRemote> remote = m_remote)
        co_await remote->queue().flush();
}

QCoro::Task<void> AppRepository::clearOfflineQueue() {
    if (const std::shared_ptr<RepositoryRemote> remote = m_remote)
        co_await remote->queue().clear();
    // What was on its way is owed again: handed over at the account's next sign-in.
    m_handOver->queueDropped();
}

QCoro::Task<void> AppRepository::pullDefaultRules() {
    if (!m_remote || goesRemote<TrackingRule>())
        co_return;
    const std::weak_ptr<int> alive = m_alive;
    const ModelMapping& mapping = adapterFor<TrackingRule>().mapping();
    const std::optional<CloudTableQuery> query =
        m_remote->queryFor(mapping, LocalQuery::whereEquals(QStringLiteral("userId"), SqlValue()));
    if (!query)
        co_return;
    const std::shared_ptr<RepositoryRemote> remote = m_remote;
    const std::shared_ptr<LocalWriteLog> writes = m_writes;
    const QString path = m_db->path();
    // A long job of these records: a clear stops it and waits for it, so its rows never land in the
    // records moved aside.
    const RecordsGeneration::Job job = m_generation.begin();
    try {
        // What is written here from now on is newer than the rules this answer brings.
        const repository_detail::RefreshMark mark(writes);
        const QByteArray answer = co_await query->fetchBody();
        if (alive.expired() || job.stopped())
            co_return;
        co_await writesAllowed();
        if (alive.expired() || job.stopped())
            co_return;
        std::set<QString> skip = co_await remote->pendingIds(mapping.cloudTable);
        if (alive.expired() || job.stopped())
            co_return;
        skip.merge(writes->idsWrittenSince(mapping.typeName, mark.value()));
        // Read and stored on a thread of its own: a start or a sign-in pulls some thousand rules, mostly
        // the ones stored already.
        co_await DefaultRulesStore::storeInBackground(path, answer, std::move(skip));
    } catch (...) {
        repository_detail::logBackgroundFailure(mapping.typeName);
    }
}

QCoro::Task<void> AppRepository::deleteOfflineQueueJobsForDifferentUser(QString userId) {
    if (const std::shared_ptr<RepositoryRemote> remote = m_remote)
        co_await remote->queue().deleteJobsForDifferentUser(userId);
    m_handOver->queueDropped();
}

bool AppRepository::cloudAccountIs(const QString& userId) const {
    if (!m_remote)
        return true;
    const std::optional<CloudUser> user = m_remote->cloud().auth().currentUser();
    return user && user->id == userId;
}

QCoro::Task<void> AppRepository::clearAllLocalData() {
    // Kept until the end: withdrawing the instance may drop its last owner.
    const std::shared_ptr<AppRepository> published = holder().get() == this ? holder() : nullptr;
    // Marked first: a clear cut short by the end of the process is finished at the next start.
    PendingClear::mark(m_folder);
    try {
        co_await clearFiles();
    } catch (...) {
        PendingClear::done(m_folder); // a failed clear is reported, not retried
        throw;
    }
    PendingClear::done(m_folder);
    if (published && holder() == published)
        holder().reset();
}

QCoro::Task<void> AppRepository::clearFiles() {
    // Every piece of work on these records ends first: what it cut short stays in the files moved
    // aside, and nothing of it writes after them.
    co_await m_generation.closeAndAwait();
    m_keptAside.reset();
    // Decided before anything closes: the user's only copy is never deleted.
    const RecordsOnlyHere here = co_await recordsOnlyHere();
    const bool keep = here.any();
    if (keep)
        AppLogger::info(kAppRepositoryTag, QStringLiteral("Records kept only here: ") + here.which());
    else
        PendingClear::mark(m_folder, PendingClear::Records::remove);
    // The repository's writing connection to these records ends with them.
    if (const std::shared_ptr<SqliteWriter> writer = std::exchange(m_recordsWriter, nullptr))
        writer->stop();
    if (m_remote)
        m_remote->queue().stop();
    try {
        m_db->close();
    } catch (...) {
    }
    if (m_remote) {
        try {
            const std::shared_ptr<OfflineQueue> queue = m_remote->queue().shared_from_this();
            co_await queue->close();
        } catch (...) {
        }
    }
    const QString records = QDir(m_folder).filePath(kDatabaseFileName);
    const QString queue = m_remote ? m_remote->queue().client()->store().path() : QString();
    // A writer's thread closes its connection after its stop: the last close removes the log by its name,
    // which would then be the new records' log.
    co_await SqliteWorker::writersClosed(records);
    if (keep) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString why = QStringLiteral("cleared");
        if (QFileInfo::exists(records))
            m_keptAside = SqliteDatabaseFactory::moveAside(records, now, why);
        if (!queue.isEmpty() && QFileInfo::exists(queue))
            SqliteDatabaseFactory::moveAside(queue, now, why);
        AppLogger::info(kAppRepositoryTag,
                        QStringLiteral("Local data cleared; the former files are kept aside"));
    } else {
        SqliteDatabaseFactory::deleteDatabase(records);
        if (!queue.isEmpty())
            SqliteDatabaseFactory::deleteDatabase(queue);
    }
}

void AppRepository::linkSourceTasks(LocalStore& store, std::vector<Task>& tasks) {
    // The cloud names a task's source by id only; link it to the stored source row,
    // which may have come in the same batch. Many tasks share one source: each row is read
    // once (null when none is stored), and again only after this loop has rewritten it.
    std::map<QString, std::shared_ptr<const Task>> sources;
    for (Task& task : tasks) {
        if (task.sourceTask || !task.sourceTaskId || task.sourceTaskId == task.id)
            continue;
        const auto [source, added] = sources.try_emplace(*task.sourceTaskId);
        if (added) {
            auto rows = store.get<Task>(repository_detail::byId(*task.sourceTaskId));
            if (!rows.empty())
                source->second = std::make_shared<const Task>(std::move(rows.front()));
        }
        if (!source->second)
            continue;
        task.sourceTask = source->second;
        task = store.upsert(task);
        if (task.id)
            sources.erase(*task.id);
    }
}
