// The clear of the local data: the long work on the records ended first, then both files moved aside
// where they hold what is kept nowhere else, deleted otherwise.
#include "services/repository/app_repository.h"

#include "platform/log/app_logger.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/pending_clear.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kClearTag = QStringLiteral("AppRepository");

} // namespace

QCoro::Task<void> AppRepository::clearAllLocalData() {
    // Kept until the end: withdrawing the instance may drop its last owner.
    const std::shared_ptr<AppRepository> current = sharedInstance();
    const std::shared_ptr<AppRepository> published = current.get() == this ? current : nullptr;
    // Marked first: a clear cut short by the end of the process is finished at the next start.
    PendingClear::mark(m_folder);
    try {
        co_await clearFiles();
    } catch (...) {
        PendingClear::done(m_folder); // a failed clear is reported, not retried
        throw;
    }
    PendingClear::done(m_folder);
    if (published && sharedInstance() == published)
        setInstance(nullptr);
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
        AppLogger::info(kClearTag, QStringLiteral("Records kept only here: ") + here.which());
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
        AppLogger::info(kClearTag,
                        QStringLiteral("Local data cleared; the former files are kept aside"));
    } else {
        SqliteDatabaseFactory::deleteDatabase(records);
        if (!queue.isEmpty())
            SqliteDatabaseFactory::deleteDatabase(queue);
    }
}
