// What the hand-over asks of the repository: its writer, one entry handed the queue's own way, and
// whether records are kept only here.
#include "services/repository/app_repository.h"

#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/local_database_files.h"

#include <QScopeGuard>

namespace {

const QString kHandOverTag = QStringLiteral("AppRepository");

// Whether the queue holds jobs, as its last change left it; a queue not open may.
bool queueMayHoldJobs(const HttpJobStore& store) {
    const std::optional<std::int64_t> jobs = store.knownJobCount();
    return !jobs || *jobs > 0;
}

void logRecordsOnlyHereUnknown() {
    AppLogger::warning(kHandOverTag, QStringLiteral("Could not tell whether records are kept elsewhere"),
                       ErrorInfo::fromCurrentException());
}

} // namespace

std::shared_ptr<SqliteWriter> AppRepository::recordsWriter() {
    if (!m_recordsWriter)
        m_recordsWriter = std::make_shared<SqliteWriter>(m_db->path());
    return m_recordsWriter;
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
