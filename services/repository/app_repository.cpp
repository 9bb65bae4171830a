#include "services/repository/app_repository.h"
#include "services/repository/strip_exe_from_app_names.h"

#include "platform/async/timeout.h"
#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"
#include "services/repository/data_preferences.h"
#include "services/repository/default_rules_store.h"
#include "services/shell/app_config.h"
#include "storage/db/migration_runner.h"
#include "storage/db/schema_migrations.h"
#include "storage/model_dictionary.h"
#include "storage/sql_identifier.h"

#include <QDir>

namespace {

const QString kAppRepositoryTag = QStringLiteral("AppRepository");

QString databasePathIn(const QString& folder) {
    QDir().mkpath(folder);
    return QDir(folder).filePath(AppRepository::kDatabaseFileName);
}

} // namespace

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

QCoro::Task<void> AppRepository::writeMayStart() {
    if (m_writesHeld || m_writesFailure) {
        const std::weak_ptr<int> alive = m_alive;
        co_await writesAllowed();
        if (alive.expired())
            throw AppRepositoryNotConfigured();
    }
    m_generation.checkWrite();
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
