// The hand-over of what the records owe the cloud (the outbox) to the offline queue.
#include "services/repository/app_repository.h"

#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/local_database_files.h"

#include <QScopeGuard>

namespace {

const QString kHandOverTag = QStringLiteral("AppRepository");
// Entries of one round: stored in the queue in one transaction, then cleared from the outbox in one.
constexpr int kEntriesPerRound = 200;

// Whether the queue holds jobs, as its last change left it; a queue not open may.
bool queueMayHoldJobs(const HttpJobStore& store) {
    const std::optional<std::int64_t> jobs = store.knownJobCount();
    return !jobs || *jobs > 0;
}

// Whether a test cuts the hand-over after `step` (once).
bool cutsAfter(std::optional<AppRepository::HandOverStep>& cut, AppRepository::HandOverStep step) {
    if (cut != step)
        return false;
    cut.reset();
    return true;
}

void logRecordsOnlyHereUnknown() {
    AppLogger::warning(kHandOverTag, QStringLiteral("Could not tell whether records are kept elsewhere"),
                       ErrorInfo::fromCurrentException());
}

} // namespace

void AppRepository::routeOutbox(const QString& cloudTable, std::weak_ptr<OutboxRoute> route) {
    m_outboxRoutes[cloudTable] = std::move(route);
}

void AppRepository::handOverOwed(QString userId) {
    if (const auto running = m_handingOver.find(userId); running != m_handingOver.end()) {
        running->second = true;
        return;
    }
    m_handingOver.emplace(userId, false);
    fireAndForget(handOverRun(std::move(userId)), kHandOverTag);
}

QCoro::Task<void> AppRepository::handedOver() {
    if (m_handingOver.empty())
        co_return;
    const AsyncResult<void> done;
    m_handOverWaiters.push_back(done);
    co_await done;
}

std::shared_ptr<SqliteWriter> AppRepository::recordsWriter() {
    if (!m_recordsWriter)
        m_recordsWriter = std::make_shared<SqliteWriter>(m_db->path());
    return m_recordsWriter;
}

QCoro::Task<void> AppRepository::settleHeld(std::shared_ptr<SqliteWriter> writer,
                                            std::shared_ptr<OfflineQueueClient> client, QString userId) {
    // Released by an ended run and not sent: they go now, as that run would have sent them.
    co_await client->sendReleasedUnsent();
    const std::vector<HttpJob> held = co_await client->heldJobs(userId);
    if (held.empty())
        co_return;
    std::vector<std::int64_t> entries;
    for (const HttpJob& job : held)
        entries.push_back(job.reference);
    std::function<std::set<std::int64_t>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
        [entries](SqliteDatabase& db, const SqliteWorker::Batch&) { return CloudOutbox(db).stillOwed(entries); };
    const std::set<std::int64_t> owed =
        co_await writer->run<std::set<std::int64_t>>(writer->batchOfItsOwn(), std::move(reading));
    // Still owed: the outbox hands it again. Gone: the round that held it had cleared it, so only the
    // release was left.
    std::vector<std::int64_t> drop;
    std::vector<std::int64_t> release;
    for (const HttpJob& job : held)
        (owed.count(job.reference) ? drop : release).push_back(job.id);
    co_await client->dropHeld(std::move(drop));
    co_await client->release(std::move(release));
}

QCoro::Task<void> AppRepository::handOverRun(QString userId) {
    const std::weak_ptr<int> alive = m_alive;
    // A clear or a sign-out stops it; what is left stays owed for the account's next sign-in.
    const RecordsGeneration::Job job = m_generation.begin();
    // One round at a time: while a round runs, the queue collects what its routes hand.
    AsyncResult<void> mine;
    const AsyncResult<void> previous = std::exchange(m_lastHandOver, mine);
    const auto finished = qScopeGuard([mine]() mutable { mine.setValue(); });
    co_await previous;
    if (alive.expired())
        co_return;
    const std::shared_ptr<SqliteWriter> writer = recordsWriter();
    bool again = true;
    bool cut = false;
    try {
        while (again && !cut) {
            again = false;
            const std::shared_ptr<RepositoryRemote> remote = m_remote;
            const std::shared_ptr<OfflineQueueClient> client = remote ? remote->queue().client() : nullptr;
            if (client && !m_heldSettled.count(userId) && !job.stopped() && cloudAccountIs(userId)) {
                co_await settleHeld(writer, client, userId);
                if (alive.expired())
                    co_return;
                m_heldSettled.insert(userId);
            }
            for (;;) {
                if (job.stopped() || !m_db->isOpen() || !cloudAccountIs(userId))
                    break;
                std::function<std::vector<CloudOutbox::Entry>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
                    [userId](SqliteDatabase& db, const SqliteWorker::Batch&) {
                        return CloudOutbox(db).next(userId, kEntriesPerRound);
                    };
                const std::vector<CloudOutbox::Entry> entries =
                    co_await writer->run<std::vector<CloudOutbox::Entry>>(writer->batchOfItsOwn(), std::move(reading));
                if (alive.expired())
                    co_return;
                if (entries.empty())
                    break;
                // The routes hand their requests to the queue, which collects them for the round.
                const auto batch = std::make_shared<OfflineQueueClient::HandBatch>();
                std::vector<CloudOutbox::Entry> handed;
                bool stop = false;
                {
                    if (client)
                        client->collectHands(batch);
                    const auto collected = qScopeGuard([client] {
                        if (client)
                            client->collectHands(nullptr);
                    });
                    for (const CloudOutbox::Entry& entry : entries) {
                        std::shared_ptr<OutboxRoute> route;
                        if (const auto found = m_outboxRoutes.find(entry.cloudTable); found != m_outboxRoutes.end())
                            route = found->second.lock();
                        batch->reference = entry.localId;
                        bool done = false;
                        if (route)
                            done = co_await (*route)(entry);
                        else
                            done = co_await handOwed(entry);
                        if (alive.expired())
                            co_return;
                        if (!done || job.stopped() || !cloudAccountIs(userId)) {
                            stop = true;
                            break;
                        }
                        handed.push_back(entry);
                    }
                }
                if (handed.empty() || !cloudAccountIs(userId))
                    break;
                std::set<std::int64_t> handedIds;
                for (const CloudOutbox::Entry& entry : handed)
                    handedIds.insert(entry.localId);
                std::vector<OfflineQueueClient::Collected> requests;
                for (OfflineQueueClient::Collected& request : batch->requests)
                    if (handedIds.count(request.reference))
                        requests.push_back(std::move(request));
                // 1. The round's jobs on the queue's disk, held: none goes out yet.
                std::vector<std::int64_t> held;
                if (client && !requests.empty()) {
                    held = co_await client->hold(std::move(requests), userId);
                    if (alive.expired())
                        co_return;
                }
                if ((cut = cutsAfter(m_cutHandOverAfter, HandOverStep::jobsHeld)))
                    break;
                // 2. The entries leave the outbox, unless a newer change of the row replaced them.
                std::exception_ptr failure;
                if (!job.recordsClosing() && m_db->isOpen()) {
                    try {
                        std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> clearing =
                            [handed](SqliteDatabase& db, const SqliteWorker::Batch&) {
                                CloudOutbox(db).handedOver(handed);
                                return true;
                            };
                        co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(clearing));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                } else {
                    failure = std::make_exception_ptr(RecordsClosed());
                }
                if (failure) {
                    // Still owed: the jobs go, and the entries are handed again.
                    if (client && !alive.expired())
                        co_await client->dropHeld(std::move(held));
                    if (job.recordsClosing())
                        break;
                    std::rethrow_exception(failure);
                }
                if (alive.expired())
                    co_return;
                if ((cut = cutsAfter(m_cutHandOverAfter, HandOverStep::outboxCleared)))
                    break;
                // 3. Released: the queue sends them in the background.
                if (client)
                    co_await client->release(std::move(held));
                if (alive.expired())
                    co_return;
                // A pull that fetched before the hand-over must not bring these rows back.
                for (const CloudOutbox::Entry& entry : handed)
                    if (const ModelMapping* mapping = repository_detail::mappingOfCloudTable(entry.cloudTable))
                        m_writes->noteWrite(mapping->typeName, entry.rowId);
                if (stop)
                    break;
            }
            if (cut)
                break;
            // The job lasts until what it handed over has had its answer: a sign-out that stops the
            // account's work also waits for the account's writes on their way.
            if (client) {
                co_await client->handedSettled();
                if (alive.expired())
                    co_return;
            }
            again = m_handingOver[userId];
            m_handingOver[userId] = false;
        }
    } catch (...) {
        AppLogger::warning(kHandOverTag, QStringLiteral("Could not hand owed cloud changes to the queue"),
                           ErrorInfo::fromCurrentException());
    }
    if (alive.expired())
        co_return;
    m_handingOver.erase(userId);
    if (m_handingOver.empty())
        for (AsyncResult<void>& waiter : std::exchange(m_handOverWaiters, {}))
            waiter.setValue();
}

QCoro::Task<bool> AppRepository::handOwed(CloudOutbox::Entry entry) {
    const ModelMapping* mapping = repository_detail::mappingOfCloudTable(entry.cloudTable);
    const std::shared_ptr<RepositoryRemote> remote = m_remote;
    // Kept owed while records of the type stay local: a later switch back sends them.
    if (!mapping || !remote || repository_detail::bypassRemote(mapping->typeName))
        co_return false;
    try {
        if (entry.action == CloudOutbox::Action::remove) {
            co_await remote->handRemove(entry.cloudTable, entry.rowId);
        } else {
            const auto row = nlohmann::ordered_json::parse(entry.body.toStdString(), nullptr, false);
            if (row.is_object())
                co_await remote->handUpsert(entry.cloudTable, row);
        }
    } catch (...) {
        repository_detail::logBackgroundFailure(mapping->typeName);
        co_return false;
    }
    co_return true;
}

bool AppRepository::holdsLocalOnlyRecords() {
    // Changes the cloud has not been handed yet.
    if (!m_outbox.isEmpty())
        return true;
    // Under cloud sync only the types that stay local count.
    return LocalDatabaseFiles::holdsAnyRecord(*m_db, [this](const QString& typeName) {
        return !m_remote || repository_detail::bypassRemote(typeName);
    });
}

QCoro::Task<bool> AppRepository::recordsOnlyHere() {
    const std::weak_ptr<int> alive = m_alive;
    try {
        if (const std::shared_ptr<RepositoryRemote> remote = m_remote) {
            const std::shared_ptr<OfflineQueueClient> client = remote->queue().client();
            HttpJobStore* store = &client->store();
            // After every change asked of the store before.
            auto asking = store->later<bool>([store] { return queueMayHoldJobs(*store); });
            const bool queued = co_await std::move(asking);
            if (queued || alive.expired())
                co_return true;
        }
        co_return holdsLocalOnlyRecords();
    } catch (...) {
        logRecordsOnlyHereUnknown();
    }
    co_return true;
}

bool AppRepository::holdsRecordsOnlyHere() {
    try {
        if (m_remote && queueMayHoldJobs(m_remote->queue().client()->store()))
            return true;
        return holdsLocalOnlyRecords();
    } catch (...) {
        logRecordsOnlyHereUnknown();
        return true;
    }
}
