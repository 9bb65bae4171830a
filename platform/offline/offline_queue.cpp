#include "platform/offline/offline_queue.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_database_factory.h"

#include <QDateTime>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {

// The queue operations are the repository's; their log lines carry its tag.
const QString kRepositoryTag = QStringLiteral("AppRepository");
const QString kQueueTag = QStringLiteral("OfflineQueue");

} // namespace

OfflineQueue::OfflineQueue(std::shared_ptr<OfflineQueueClient> client, std::shared_ptr<TimerFactory> timers)
    : m_client(std::move(client)), m_timers(std::move(timers)) {}

std::shared_ptr<OfflineQueue> OfflineQueue::create(const QString& databasePath,
                                                   std::shared_ptr<HttpSender> inner,
                                                   const QString& publishableKey,
                                                   std::shared_ptr<Clock> clock,
                                                   std::shared_ptr<TimerFactory> timers) {
    auto store = std::make_shared<HttpJobStore>(databasePath);
    auto client = std::make_shared<OfflineQueueClient>(std::move(store), std::move(inner), std::move(clock),
                                                       publishableKey);
    return std::make_shared<OfflineQueue>(std::move(client), std::move(timers));
}

bool OfflineQueue::isDamage(int sqliteCode) {
    return storageFailureOf(sqliteCode) == StorageFailure::damage;
}

namespace {

void completeAccounts(HttpJobStore& store);

void openStore(HttpJobStore& store) {
    store.open();
    // Jobs queued by an older version carry no record key yet: worked out once, here.
    store.completeRecordKeys(
        [](const HttpJob& job) { return OfflineQueueClient::recordKeyOf(job).value_or(QString()); });
    completeAccounts(store);
}

// Jobs of older versions: the account that holds them, else the user they name. A job that names none
// stays untold and goes only with a signed-in account's token.
void completeAccounts(HttpJobStore& store) {
    store.completeAccounts([](const HttpJob& job) -> std::optional<QString> {
        if (!job.heldFor.isEmpty())
            return job.heldFor;
        return OfflineQueueClient::ownerNamed(job.url, job.body);
    });
}

} // namespace

struct OfflineQueue::Opened {
    enum class Kind { open, passing, setAside, failed };
    Kind kind = Kind::open;
    std::optional<ErrorInfo> error; // why it is not open, or why the file was set aside
    QString failure;                // what failed, for the log
    std::optional<QString> setAside;
    int carriedOver = 0;
    bool lostUnreadable = false;
};

QCoro::Task<void> OfflineQueue::initialize() {
    auto self = shared_from_this();
    // First: a stop asked for while the store opens ends the pass for good.
    start();
    co_await open();
}

QCoro::Task<bool> OfflineQueue::open() {
    auto self = shared_from_this();
    // An open on its way began before this ask: when it fails (the file was held then), this ask tries again.
    while (m_opening) {
        const AsyncResult<bool> running = *m_opening;
        if (co_await running)
            co_return true;
    }
    AsyncResult<bool> done;
    m_opening = done;
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    // The job holds the store by its address: the store outlives the jobs asked of it, and a job that
    // owned it could end it on the event loop while it lets the job go.
    auto opening = client->store().later<Opened>([on = &client->store(), now = client->nowMs()] {
        HttpJobStore& store = *on;
        Opened opened;
        const auto failed = [&](const QString& what) {
            store.close();
            opened.kind = Opened::Kind::failed;
            opened.failure = what;
            opened.error = ErrorInfo::fromCurrentException();
            return opened;
        };
        try {
            openStore(store);
            return opened;
        } catch (const SqliteError& e) {
            store.close();
            opened.error = ErrorInfo::fromException(e);
            // A folder or another entry in the file's place is no queue either.
            const QFileInfo entry(store.path());
            const bool notAFile = entry.exists() && !entry.isFile();
            if (!notAFile && !isDamage(e.code())) {
                // Read-only, full, locked: the jobs in it are sound and go out once it opens.
                opened.kind = Opened::Kind::passing;
                return opened;
            }
            try {
                opened.setAside = SqliteDatabaseFactory::moveAside(store.path(), QDateTime::fromMSecsSinceEpoch(now));
                bool complete = false;
                const std::vector<HttpJob> readable = HttpJobStore::readableJobs(*opened.setAside, complete);
                openStore(store);
                store.addCarriedOver(readable);
                store.completeRecordKeys(
                    [](const HttpJob& job) { return OfflineQueueClient::recordKeyOf(job).value_or(QString()); });
                completeAccounts(store);
                opened.kind = Opened::Kind::setAside;
                opened.carriedOver = int(readable.size());
                opened.lostUnreadable = !complete;
                return opened;
            } catch (...) {
                return failed(QStringLiteral("A new offline queue could not be started"));
            }
        } catch (...) {
            return failed(QStringLiteral("The offline queue cannot be opened now; trying again"));
        }
    });
    bool isOpen = false;
    try {
        isOpen = take(co_await std::move(opening));
    } catch (...) {
        AppLogger::warning(kQueueTag, QStringLiteral("The offline queue cannot be opened now; trying again"),
                           ErrorInfo::fromCurrentException());
    }
    m_opening.reset();
    done.setValue(isOpen);
    co_return isOpen;
}

bool OfflineQueue::take(const Opened& opened) {
    if (opened.setAside)
        m_setAside = opened.setAside;
    switch (opened.kind) {
    case Opened::Kind::open:
        if (m_openProblem)
            AppLogger::info(kQueueTag, QStringLiteral("The offline queue opens again"));
        m_openProblem.reset();
        return true;
    case Opened::Kind::passing:
        if (!m_openProblem)
            AppLogger::warning(kQueueTag, QStringLiteral("The offline queue cannot be opened now; trying again"),
                               opened.error);
        m_openProblem = opened.error->message;
        return false;
    case Opened::Kind::setAside:
        m_openProblem.reset();
        m_carriedOver = opened.carriedOver;
        m_lostUnreadable = opened.lostUnreadable;
        AppLogger::warning(
            kQueueTag,
            QStringLiteral("The offline queue was damaged; it was moved to %1 and a new one started "
                           "with the %2 jobs that could be read%3")
                .arg(QFileInfo(*m_setAside).fileName())
                .arg(opened.carriedOver)
                .arg(opened.lostUnreadable ? QStringLiteral(" (some could not)") : QString()),
            opened.error);
        return true;
    case Opened::Kind::failed:
        m_openProblem = opened.error->message;
        AppLogger::warning(kQueueTag, opened.failure, opened.error);
        return false;
    }
    return false;
}

void OfflineQueue::start() {
    if (m_timer)
        return;
    std::weak_ptr<OfflineQueue> weak = weak_from_this();
    if (!m_drainsWhenAnsweredAgain) {
        m_drainsWhenAnsweredAgain = true;
        // After an outage what waited goes at once, at a hand-over's pace, not one job per pass.
        m_client->onAnsweredAgain([weak] {
            if (auto queue = weak.lock(); queue && queue->isRunning())
                fireAndForget(queue->m_client->sendDue(), kQueueTag, QStringLiteral("Sending what waited failed"));
        });
    }
    m_timer = m_timers->periodic(kPassInterval, [weak] {
        if (auto queue = weak.lock())
            queue->runPass();
    });
}

void OfflineQueue::stop() {
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

QCoro::Task<void> OfflineQueue::close() {
    auto self = shared_from_this();
    stop();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    // The jobs answered already leave the file first: a later start would send them again.
    try {
        if (client->store().isOpen())
            co_await client->removeAnswered();
    } catch (...) {
        AppLogger::warning(kQueueTag, QStringLiteral("Could not remove answered jobs"), ErrorInfo::fromCurrentException());
    }
    auto closing = client->store().later<void>([store = &client->store()] { store->close(); });
    co_await std::move(closing);
}

void OfflineQueue::runPass() {
    // The store's work runs on its own thread: the pass never waits for the disk. A file found shut is
    // tried again there first.
    auto replay = [](std::shared_ptr<OfflineQueue> queue) -> QCoro::Task<void> {
        const std::shared_ptr<OfflineQueueClient> client = queue->m_client;
        if (!client->store().isOpen() && !co_await queue->open())
            co_return;
        std::optional<HttpJob> job;
        try {
            job = co_await client->takeNextJob();
        } catch (...) {
            AppLogger::warning(kQueueTag, QStringLiteral("Could not read the next queued job"),
                               ErrorInfo::fromCurrentException());
            co_return;
        }
        if (job)
            co_await client->transmit(std::move(*job));
    };
    fireAndForget(replay(shared_from_this()), kQueueTag, QStringLiteral("Queued request failed"));
}

QCoro::Task<void> OfflineQueue::flush() {
    auto self = shared_from_this();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    const bool wasRunning = isRunning();
    stop();
    if (!client->store().isOpen())
        co_await open();
    try {
        // The writes handed over are on their way already: their answers come first.
        co_await client->handedSettled();
        for (;;) {
            std::optional<HttpJob> job = co_await client->takeNextJob();
            if (!job)
                break;
            bool failed = false;
            try {
                co_await client->transmit(*job);
            } catch (...) {
                AppLogger::warning(kRepositoryTag,
                                   QStringLiteral("Error transmitting request during manual queue flush"),
                                   ErrorInfo::fromCurrentException());
                failed = true;
            }
            // A job still queued answered with a status to retry: the periodic pass takes over.
            if (failed)
                break;
            auto finding = client->store().later<bool>(
                [store = &client->store(), id = job->id] { return store->find(id).has_value(); });
            if (co_await std::move(finding))
                break;
        }
    } catch (...) {
        if (wasRunning)
            start();
        throw;
    }
    if (wasRunning)
        start();
}

QCoro::Task<void> OfflineQueue::clear() {
    auto self = shared_from_this();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    const bool wasRunning = isRunning();
    stop();
    try {
        auto clearing = client->store().later<int>([store = &client->store()] { return store->clear(); });
        co_await std::move(clearing);
        AppLogger::debug(kRepositoryTag,
                         QStringLiteral("Cleared all jobs from offline queue SQLite database."));
    } catch (...) {
        AppLogger::error(kRepositoryTag, QStringLiteral("Error clearing offline queue database table"),
                         ErrorInfo::fromCurrentException());
    }
    if (wasRunning)
        start();
}

QCoro::Task<void> OfflineQueue::deleteJobsForDifferentUser(QString userId) {
    // Another account's jobs are never sent as this one (each goes only with its own account's token),
    // and dropped they would be lost to that account: they stay and wait for it.
    auto self = shared_from_this();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    try {
        auto counting = client->store().later<std::int64_t>([store = &client->store(), userId] {
            std::int64_t others = 0;
            for (const HttpJob& job : store->all())
                others += job.account && !job.account->isEmpty() && *job.account != userId ? 1 : 0;
            return others;
        });
        if (const std::int64_t others = co_await std::move(counting))
            AppLogger::debug(kRepositoryTag,
                             QStringLiteral("Kept %1 jobs of other accounts in the offline queue; they wait for "
                                            "their account.")
                                 .arg(others));
    } catch (...) {
        AppLogger::error(kRepositoryTag, QStringLiteral("Error filtering offline queue by user_id"),
                         ErrorInfo::fromCurrentException());
    }
}
