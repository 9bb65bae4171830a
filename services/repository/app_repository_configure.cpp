// The process-wide repository: its dependencies, its databases' folder, and the configure that opens the
// records and the queue over them once per process.
#include "services/repository/app_repository.h"

#include "platform/async/clock.h"
#include "platform/credentials/keychain_credential_store.h"
#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "services/backup/backup_service.h"
#include "services/repository/authenticated_http_client.h"
#include "services/repository/local_database_files.h"
#include "services/repository/pending_clear.h"
#include "services/repository/records_database_problem.h"
#include "services/tracking/unsaved_sessions_file.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kConfigureTag = QStringLiteral("AppRepository");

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
        AppLogger::error(kConfigureTag, QStringLiteral("Pending backup restore failed"),
                         ErrorInfo::fromCurrentException());
    }
    if (!applied)
        co_return;
    AppLogger::info(kConfigureTag, QStringLiteral("Applied pending backup restore."));
    try {
        // The restored file is another than the one the queue's jobs were stored for.
        SqliteDatabase restored(QDir(folder).filePath(AppRepository::kDatabaseFileName));
        CloudOutbox::renewIdentity(restored);
    } catch (...) {
        AppLogger::warning(kConfigureTag, QStringLiteral("Could not give the restored records their own identity"),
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
        AppLogger::error(kConfigureTag, QStringLiteral("The records database failed its check"),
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
        kConfigureTag);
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
                  kConfigureTag);
}

} // namespace

std::function<QString()> AppRepository::applicationSupportDirectoryProvider =
    defaultApplicationSupportDirectory;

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
        AppLogger::warning(kConfigureTag,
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
