#include "platform/offline/offline_queue.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_database_factory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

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

void OfflineQueue::initialize() {
    tryOpen();
    start();
}

bool OfflineQueue::tryOpen() {
    HttpJobStore& store = m_client->store();
    // Within a catch block: the file stays closed, and the problem is kept and logged.
    const auto failedToOpen = [&](const QString& what) {
        store.close();
        const ErrorInfo error = ErrorInfo::fromCurrentException();
        m_openProblem = error.message;
        AppLogger::warning(kQueueTag, what, error);
        return false;
    };
    try {
        openStore();
        if (m_openProblem)
            AppLogger::info(kQueueTag, QStringLiteral("The offline queue opens again"));
        m_openProblem.reset();
        return true;
    } catch (const SqliteError& e) {
        store.close();
        const ErrorInfo error = ErrorInfo::fromException(e);
        // A folder or another entry in the file's place is no queue either.
        const QFileInfo entry(store.path());
        const bool notAFile = entry.exists() && !entry.isFile();
        if (!notAFile && !isDamage(e.code())) {
            // Read-only, full, locked: the jobs in it are sound and go out once it opens.
            if (!m_openProblem)
                AppLogger::warning(
                    kQueueTag, QStringLiteral("The offline queue cannot be opened now; trying again"), error);
            m_openProblem = error.message;
            return false;
        }
        try {
            setAsideAndCarryOver(error);
            return true;
        } catch (...) {
            return failedToOpen(QStringLiteral("A new offline queue could not be started"));
        }
    } catch (...) {
        return failedToOpen(QStringLiteral("The offline queue cannot be opened now; trying again"));
    }
}

void OfflineQueue::setAsideAndCarryOver(const ErrorInfo& why) {
    HttpJobStore& store = m_client->store();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_client->nowMs());
    m_setAside = SqliteDatabaseFactory::moveAside(store.path(), now);
    bool complete = false;
    const std::vector<HttpJob> readable = HttpJobStore::readableJobs(*m_setAside, complete);
    openStore();
    store.addCarriedOver(readable);
    store.completeRecordKeys(
        [](const HttpJob& job) { return OfflineQueueClient::recordKeyOf(job).value_or(QString()); });
    m_carriedOver = int(readable.size());
    m_lostUnreadable = !complete;
    AppLogger::warning(
        kQueueTag,
        QStringLiteral("The offline queue was damaged; it was moved to %1 and a new one started "
                       "with the %2 jobs that could be read%3")
            .arg(QFileInfo(*m_setAside).fileName())
            .arg(readable.size())
            .arg(complete ? QString() : QStringLiteral(" (some could not)")),
        why);
}

void OfflineQueue::openStore() {
    m_client->store().open();
    // Jobs queued by an older version carry no record key yet: worked out once, here.
    m_client->store().completeRecordKeys(
        [](const HttpJob& job) { return OfflineQueueClient::recordKeyOf(job).value_or(QString()); });
}

void OfflineQueue::start() {
    if (m_timer)
        return;
    std::weak_ptr<OfflineQueue> weak = weak_from_this();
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

void OfflineQueue::close() {
    stop();
    m_client->store().close();
}

void OfflineQueue::runPass() {
    if (!m_client->store().isOpen() && !tryOpen())
        return;
    // The store's work runs on its own thread: the pass never waits for the disk.
    auto replay = [](std::shared_ptr<OfflineQueueClient> client) -> QCoro::Task<void> {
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
    fireAndForget(replay(m_client), kQueueTag, QStringLiteral("Queued request failed"));
}

QCoro::Task<void> OfflineQueue::flush() {
    auto self = shared_from_this();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    const bool wasRunning = isRunning();
    stop();
    if (!client->store().isOpen())
        tryOpen();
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
    static const QRegularExpression userFilter(QStringLiteral("[?&]user_id=eq\\.([^&]+)"));
    auto self = shared_from_this();
    const std::shared_ptr<OfflineQueueClient> client = m_client;
    try {
        std::vector<std::int64_t> marked;
        auto reading =
            client->store().later<std::vector<HttpJob>>([store = &client->store()] { return store->all(); });
        const std::vector<HttpJob> jobs = co_await std::move(reading);
        for (const HttpJob& job : jobs) {
            bool other = false;
            if (!job.url.isEmpty()) {
                const auto match = userFilter.match(job.url);
                other = match.hasMatch() && match.captured(1) != userId;
            }
            if (!other && !job.body.isEmpty() &&
                (job.body.contains(QLatin1String("user_id")) || job.body.contains(QLatin1String("userId")))) {
                const auto body = nlohmann::ordered_json::parse(job.body.toStdString(), nullptr, false);
                if (body.is_discarded()) {
                    AppLogger::warning(kRepositoryTag,
                                       QStringLiteral("Error parsing job body to check user_id"));
                    continue;
                }
                if (body.is_object()) {
                    std::optional<QString> owner = OfflineQueueClient::jsonText(body, "user_id");
                    if (!owner)
                        owner = OfflineQueueClient::jsonText(body, "userId");
                    other = owner && *owner != userId;
                }
            }
            if (other)
                marked.push_back(job.id);
        }
        if (!marked.empty()) {
            auto removing = client->store().later<int>(
                [store = &client->store(), marked] { return store->removeIds(marked); });
            co_await std::move(removing);
            AppLogger::debug(kRepositoryTag,
                             QStringLiteral("Deleted %1 jobs from offline queue with different user_id.")
                                 .arg(marked.size()));
        }
    } catch (...) {
        AppLogger::error(kRepositoryTag, QStringLiteral("Error filtering offline queue by user_id"),
                         ErrorInfo::fromCurrentException());
    }
}
