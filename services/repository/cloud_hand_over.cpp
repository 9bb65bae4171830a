#include "services/repository/cloud_hand_over.h"

#include "platform/async/fire_and_forget.h"
#include "platform/cloud/cloud_table_query.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/app_repository.h"
#include "services/repository/repository_remote.h"
#include "services/repository/cloud_held.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kCloudHandOverTag = QStringLiteral("AppRepository");
// Entries of one round: stored in the queue in one transaction, then marked in the outbox in one.
constexpr int kEntriesPerRound = 200;
// Answers kept in one writer step: a few milliseconds of work.
constexpr std::size_t kAnswersPerStep = 250;

AsyncResult<void> doneResult() {
    AsyncResult<void> done;
    done.setValue();
    return done;
}

bool isTakenStatus(int status) { return status >= 200 && status < 300; }

} // namespace

const QStringList& CloudHandOver::filledTables() {
    static const QStringList tables = {QStringLiteral("hourly_category_aggregates"),
                                       QStringLiteral("hourly_app_aggregates"), QStringLiteral("sessions")};
    return tables;
}

CloudHandOver::CloudHandOver(HandOverRecords& records) : m_records(records), m_lastRun(doneResult()) {}

CloudHandOver::~CloudHandOver() = default;

void CloudHandOver::handOver(QString userId) {
    if (const auto running = m_running.find(userId); running != m_running.end()) {
        running->second = true;
        return;
    }
    m_running.emplace(userId, false);
    fireAndForget(run(std::move(userId)), kCloudHandOverTag);
}

QCoro::Task<void> CloudHandOver::handedOver() {
    const std::weak_ptr<int> alive = m_alive;
    if (!m_running.empty()) {
        const AsyncResult<void> done;
        m_waiters.push_back(done);
        co_await done;
    }
    if (alive.expired())
        co_return;
    if (m_keeping) {
        const AsyncResult<void> keeping = *m_keeping;
        co_await keeping;
    }
}

bool CloudHandOver::cutsAfter(Step step) {
    if (m_cutAfter != step)
        return false;
    m_cutAfter.reset();
    return true;
}

bool CloudHandOver::goesOn(const RecordsGeneration::Job& job, const QString& userId) const {
    return !job.stopped() && m_records.openFor(userId);
}

QCoro::Task<void> CloudHandOver::run(QString userId) {
    const std::weak_ptr<int> alive = m_alive;
    // A clear or a sign-out stops it; what is left stays owed for the account's next sign-in.
    const RecordsGeneration::Job job = m_records.beginJob();
    // One run at a time: while a round runs, the queue collects what its routes hand.
    AsyncResult<void> mine;
    const AsyncResult<void> previous = std::exchange(m_lastRun, mine);
    const auto finished = qScopeGuard([mine]() mutable { mine.setValue(); });
    co_await previous;
    if (alive.expired())
        co_return;
    bool again = true;
    try {
        while (again) {
            again = false;
            const std::shared_ptr<RepositoryRemote> remote = m_records.cloudRemote();
            const std::shared_ptr<OfflineQueueClient> client = remote ? remote->queue().client() : nullptr;
            if (client && !m_settled.count(userId) && goesOn(job, userId)) {
                co_await settle(client, userId);
                if (alive.expired())
                    co_return;
                co_await fillHeld(userId);
                if (alive.expired())
                    co_return;
                m_settled.insert(userId);
            }
            bool cut = false;
            for (bool last = false; !last && !cut && goesOn(job, userId);) {
                Round round{userId, client};
                round.entries = co_await readOwed(userId);
                if (alive.expired())
                    co_return;
                if (round.entries.empty())
                    break;
                std::vector<OfflineQueueClient::Collected> requests = co_await collect(round, job);
                if (alive.expired())
                    co_return;
                last = round.last;
                if (round.handed.empty() || !m_records.openFor(userId))
                    break;
                if (!client) {
                    // No queue between the route and the cloud: its hand-over was the cloud's answer.
                    co_await markOnTheirWay(round, job);
                    if (alive.expired())
                        co_return;
                    for (const CloudOutbox::Entry& entry : round.handed)
                        answered(entry.reference, 200, CloudOutbox::recordKey(entry.cloudTable, entry.rowId));
                    // Kept before the next round reads what is owed: these were not marked.
                    co_await keepEverything();
                    if (alive.expired())
                        co_return;
                    continue;
                }
                if (!co_await hold(round, std::move(requests)) || alive.expired())
                    co_return;
                if ((cut = cutsAfter(Step::jobsHeld)))
                    break;
                co_await markOnTheirWay(round, job);
                if (alive.expired())
                    co_return;
                if (job.recordsClosing())
                    break;
                if ((cut = cutsAfter(Step::entriesMarked)))
                    break;
                co_await release(round);
                if (alive.expired())
                    co_return;
            }
            if (cut)
                break;
            // The run lasts until what it handed over has had its answer: a sign-out that stops the
            // account's work also waits for the account's writes on their way.
            if (client) {
                co_await client->handedSettled();
                if (alive.expired())
                    co_return;
            }
            again = m_running[userId];
            m_running[userId] = false;
        }
    } catch (...) {
        AppLogger::warning(kCloudHandOverTag, QStringLiteral("Could not hand owed cloud changes to the queue"),
                           ErrorInfo::fromCurrentException());
    }
    if (!alive.expired())
        runEnded(userId);
}

void CloudHandOver::runEnded(const QString& userId) {
    m_running.erase(userId);
    if (!m_running.empty())
        return;
    // The answers the runs gathered are kept now (a waiter for the hand-over waits for that too).
    keepHeard(true);
    for (AsyncResult<void>& waiter : std::exchange(m_waiters, {}))
        waiter.setValue();
}

QCoro::Task<void> CloudHandOver::settle(std::shared_ptr<OfflineQueueClient> client, QString userId) {
    const std::weak_ptr<int> alive = m_alive;
    // Released by an ended run and not sent: they go now, as that run would have sent them.
    co_await client->sendReleasedUnsent();
    const std::vector<HttpJob> held = co_await client->heldJobs(userId);
    if (alive.expired())
        co_return;
    const std::shared_ptr<SqliteWriter> writer = m_records.writer();
    if (!held.empty()) {
        std::vector<std::int64_t> entries;
        for (const HttpJob& job : held)
            entries.push_back(job.reference);
        std::function<std::set<std::int64_t>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
            [entries](SqliteDatabase& db, const SqliteWorker::Batch&) { return CloudOutbox(db).stillOwed(entries); };
        const std::set<std::int64_t> notOnTheirWay =
            co_await writer->run<std::set<std::int64_t>>(writer->batchOfItsOwn(), std::move(reading));
        // Not marked on their way: the outbox hands them again. Marked (or replaced since): only the
        // release was left.
        std::vector<std::int64_t> drop;
        std::vector<std::int64_t> release;
        for (const HttpJob& job : held)
            (notOnTheirWay.count(job.reference) ? drop : release).push_back(job.id);
        co_await client->dropHeld(std::move(drop));
        co_await client->release(std::move(release));
    }
    // On their way with no job left (the queue was dropped, or its answer was not kept): owed again.
    const std::set<std::int64_t> inQueue = co_await client->references();
    if (alive.expired())
        co_return;
    // The answers to the jobs gone from the queue were heard before: kept first, they are not handed again.
    co_await keepEverything();
    if (alive.expired())
        co_return;
    std::function<int(SqliteDatabase&, const SqliteWorker::Batch&)> handingAgain =
        [userId, inQueue](SqliteDatabase& db, const SqliteWorker::Batch&) {
            return CloudOutbox(db).handAgainUnless(userId, inQueue);
        };
    co_await writer->write<int>(writer->batchOfItsOwn(), std::move(handingAgain));
}

QCoro::Task<void> CloudHandOver::fillHeld(QString userId) {
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<SqliteWriter> writer = m_records.writer();
    const std::shared_ptr<RepositoryRemote> remote = m_records.cloudRemote();
    if (!remote)
        co_return;
    const std::shared_ptr<CloudClient> cloud = remote->cloud().shared_from_this();
    for (const QString& table : filledTables()) {
        std::function<CloudHeld::Fill(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
            [userId, table](SqliteDatabase& db, const SqliteWorker::Batch&) { return CloudHeld(db).fill(userId, table); };
        CloudHeld::Fill fill = co_await writer->run<CloudHeld::Fill>(writer->batchOfItsOwn(), std::move(reading));
        while (!fill.done) {
            if (alive.expired() || !m_records.openFor(userId))
                co_return;
            CloudTableQuery query(cloud, table);
            query.select(QStringLiteral("id")).eq(QStringLiteral("user_id"), userId).order(QStringLiteral("id")).limit(kFillPage);
            if (fill.afterId)
                query.filter(QStringLiteral("id"), QStringLiteral("gt"), *fill.afterId);
            const nlohmann::ordered_json rows = co_await query.fetch();
            if (alive.expired())
                co_return;
            std::vector<QString> ids;
            for (const auto& row : rows)
                if (row.is_object() && row.contains("id"))
                    ids.push_back(RepositoryRemote::idText(row));
            fill.done = int(ids.size()) < kFillPage;
            if (!ids.empty())
                fill.afterId = ids.back();
            std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> storing =
                [userId, table, ids, fill](SqliteDatabase& db, const SqliteWorker::Batch&) {
                    SqliteTransaction transaction(db);
                    CloudHeld(db).filled(userId, table, ids, fill.afterId, fill.done);
                    // What the cloud holds of the table is known now: what waited for it goes or leaves.
                    if (fill.done)
                        CloudOutbox(db).settleHoldingUnknown(userId, table);
                    transaction.commit();
                    return true;
                };
            co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(storing));
        }
    }
}

QCoro::Task<std::vector<CloudOutbox::Entry>> CloudHandOver::readOwed(QString userId) {
    const std::shared_ptr<SqliteWriter> writer = m_records.writer();
    std::function<std::vector<CloudOutbox::Entry>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
        [userId](SqliteDatabase& db, const SqliteWorker::Batch&) {
            return CloudOutbox(db).next(userId, kEntriesPerRound);
        };
    co_return co_await writer->run<std::vector<CloudOutbox::Entry>>(writer->batchOfItsOwn(), std::move(reading));
}

QCoro::Task<std::vector<OfflineQueueClient::Collected>> CloudHandOver::collect(Round& round,
                                                                                const RecordsGeneration::Job& job) {
    const std::weak_ptr<int> alive = m_alive;
    const auto batch = std::make_shared<OfflineQueueClient::HandBatch>();
    const std::shared_ptr<OfflineQueueClient> client = round.client;
    if (client)
        client->collectHands(batch);
    const auto collected = qScopeGuard([client] {
        if (client)
            client->collectHands(nullptr);
    });
    for (const CloudOutbox::Entry& entry : round.entries) {
        batch->reference = entry.reference;
        const bool done = co_await handOne(entry);
        if (alive.expired())
            co_return {};
        if (!done || job.stopped() || !m_records.openFor(round.userId)) {
            round.last = true;
            break;
        }
        round.handed.push_back(entry);
    }
    std::set<std::int64_t> handedIds;
    for (const CloudOutbox::Entry& entry : round.handed)
        handedIds.insert(entry.reference);
    std::vector<OfflineQueueClient::Collected> requests;
    for (OfflineQueueClient::Collected& request : batch->requests)
        if (handedIds.count(request.reference))
            requests.push_back(std::move(request));
    co_return requests;
}

QCoro::Task<bool> CloudHandOver::handOne(const CloudOutbox::Entry& entry) {
    std::shared_ptr<Route> route;
    if (const auto found = m_routes.find(entry.cloudTable); found != m_routes.end())
        route = found->second.lock();
    if (route)
        co_return co_await (*route)(entry);
    co_return co_await m_records.handOwed(entry);
}

QCoro::Task<bool> CloudHandOver::hold(Round& round, std::vector<OfflineQueueClient::Collected> requests) {
    if (round.client && !requests.empty())
        round.held = co_await round.client->hold(std::move(requests), round.userId);
    co_return true;
}

QCoro::Task<void> CloudHandOver::markOnTheirWay(Round& round, const RecordsGeneration::Job& job) {
    const std::weak_ptr<int> alive = m_alive;
    std::exception_ptr failure;
    if (!job.recordsClosing() && m_records.recordsOpen()) {
        try {
            const std::shared_ptr<SqliteWriter> writer = m_records.writer();
            std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> marking =
                [handed = round.handed](SqliteDatabase& db, const SqliteWorker::Batch&) {
                    CloudOutbox(db).handedOver(handed);
                    return true;
                };
            co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(marking));
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        failure = std::make_exception_ptr(RecordsClosed());
    }
    if (!failure)
        co_return;
    // Not marked: the jobs go, and the entries are handed again.
    if (round.client && !alive.expired())
        co_await round.client->dropHeld(std::move(round.held));
    if (!job.recordsClosing())
        std::rethrow_exception(failure);
}

QCoro::Task<void> CloudHandOver::release(Round& round) {
    // Released: the queue sends them in the background; each entry leaves once its answer is heard.
    if (round.client)
        co_await round.client->release(std::move(round.held));
}

void CloudHandOver::answered(std::int64_t reference, int status, const QString& recordKey) {
    if (m_answers.empty())
        m_firstUnkeptMs = nowMs();
    m_answers.push_back(Heard{reference, status, recordKey});
    // While a run hands entries over, their answers are kept together: at its end, once many are heard,
    // or when none came for a moment (the cloud waits) or the oldest waited long. Each keeping touches
    // the leaves of CloudHeld and the outbox where the answered ids lie, all over their indexes: kept
    // as they come, every leaf would be logged again and again.
    if (m_running.empty() || m_answers.size() >= kAnswersKeptTogether)
        keepHeard(false);
    else
        keepLater();
}

void CloudHandOver::keepLater() {
    if (m_keeping || m_answers.empty())
        return;
    const std::chrono::milliseconds waited(nowMs() - m_firstUnkeptMs);
    const std::shared_ptr<RepositoryRemote> remote = m_records.cloudRemote();
    const std::shared_ptr<TimerFactory> timers = remote ? remote->queue().timers() : QtTimerFactory::shared();
    m_keepTimer = timers->singleShot(std::max(std::chrono::milliseconds(0), std::min(kKeepWhenQuiet, kKeepAtTheLatest - waited)),
                                     [this, alive = std::weak_ptr<int>(m_alive)] {
                                         if (!alive.expired())
                                             keepHeard(false);
                                     });
}

std::int64_t CloudHandOver::nowMs() const {
    const std::shared_ptr<RepositoryRemote> remote = m_records.cloudRemote();
    return remote ? remote->queue().client()->nowMs() : SystemClock().now().millisecondsSinceEpoch();
}

QCoro::Task<void> CloudHandOver::keepEverything() {
    keepHeard(true);
    if (m_keeping) {
        const AsyncResult<void> keeping = *m_keeping;
        co_await keeping;
    }
}

bool CloudHandOver::keepsNow() const {
    return m_keepEverything || m_running.empty() || m_answers.size() >= kAnswersKeptTogether;
}

void CloudHandOver::keepHeard(bool everything) {
    m_keepEverything = m_keepEverything || everything;
    if (m_answers.empty() || m_keeping)
        return;
    m_keepTimer.reset();
    m_keeping = AsyncResult<void>();
    fireAndForget(keepAnswers(), kCloudHandOverTag);
}

QCoro::Task<void> CloudHandOver::keepAnswers() {
    const std::weak_ptr<int> alive = m_alive;
    // Registered: a clear waits for it. Answers it cannot keep leave their entries owed: sent again.
    const RecordsGeneration::Job job = m_records.beginJob();
    const std::shared_ptr<LocalWriteLog> writes = m_records.writeLog();
    // A writer of its own, whose steps gather into one transaction (committed early when another
    // connection waits for the file): no other work of the repository's writer joins it.
    std::shared_ptr<SqliteWriter> keeper;
    for (bool first = true; !m_answers.empty() && (first || keepsNow()) && !job.recordsClosing() && m_records.recordsOpen();
         first = false) {
        std::vector<Heard> answers = std::exchange(m_answers, {});
        // In the outbox's order: its rows leave leaf by leaf.
        std::sort(answers.begin(), answers.end());
        try {
            if (!keeper)
                keeper = m_records.ownWriter();
            SqliteWriter::Gathering gathering = keeper->gather();
            for (std::size_t from = 0; from < answers.size() && !job.recordsClosing(); from += kAnswersPerStep) {
                std::vector<Heard> step(
                    answers.begin() + std::ptrdiff_t(from),
                    answers.begin() + std::ptrdiff_t(std::min(answers.size(), from + kAnswersPerStep)));
                std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> keeping =
                    [step = std::move(step), writes](SqliteDatabase& db, const SqliteWorker::Batch&) {
                        keepIn(db, step, *writes);
                        return true;
                    };
                co_await keeper->write<bool>(keeper->batchOfItsOwn(), std::move(keeping));
                if (alive.expired())
                    co_return;
            }
            co_await keeper->endGathering(std::move(gathering));
        } catch (...) {
            AppLogger::warning(kCloudHandOverTag, QStringLiteral("Could not keep the cloud's answers"),
                               ErrorInfo::fromCurrentException());
        }
        if (alive.expired())
            co_return;
    }
    if (keeper)
        keeper->stop();
    m_keepEverything = false;
    if (job.recordsClosing() || !m_records.recordsOpen())
        m_answers.clear();
    if (!m_answers.empty())
        m_firstUnkeptMs = nowMs();
    if (AsyncResult<void> keeping = *std::exchange(m_keeping, std::nullopt); true)
        keeping.setValue();
    keepLater();
}

void CloudHandOver::keepIn(SqliteDatabase& db, const std::vector<Heard>& answers, LocalWriteLog& writes) {
    CloudOutbox outbox(db);
    CloudHeld held(db);
    for (const auto& [reference, status, recordKey] : answers) {
        const std::optional<CloudOutbox::Entry> entry = outbox.answered(reference, recordKey);
        if (!entry)
            continue;
        // Noted before the entry leaves (the pulls' stores wait for this commit): a pull that fetched
        // before the write reached the cloud does not bring the row back.
        if (const ModelMapping* mapping = repository_detail::mappingOfCloudTable(entry->cloudTable))
            writes.noteWrite(mapping->typeName, entry->rowId);
        if (!isTakenStatus(status))
            continue;
        if (entry->action == CloudOutbox::Action::remove)
            held.release(entry->userId, entry->cloudTable, entry->rowId);
        else
            held.hold(entry->userId, entry->cloudTable, entry->rowId);
    }
}
