// Whether a clear of the local data would lose something kept nowhere else (see RecordsOnlyHere).
#include "services/repository/app_repository.h"

#include "platform/log/app_logger.h"
#include "services/repository/local_database_files.h"

namespace {

const QString kRecordsOnlyHereTag = QStringLiteral("AppRepository");

// Whether the queue holds jobs, as its last change left it; a queue not open may.
bool queueMayHoldJobs(const HttpJobStore& store) {
    const std::optional<std::int64_t> jobs = store.knownJobCount();
    return !jobs || *jobs > 0;
}

RecordsOnlyHere unreadable() {
    AppLogger::warning(kRecordsOnlyHereTag, QStringLiteral("Could not tell whether records are kept elsewhere"),
                       ErrorInfo::fromCurrentException());
    RecordsOnlyHere here;
    here.unreadable = true;
    return here;
}

} // namespace

QString RecordsOnlyHere::which() const {
    QStringList parts;
    for (const auto& [table, count] : owed)
        parts << QStringLiteral("owed %1: %2").arg(table).arg(count);
    if (queued)
        parts << QStringLiteral("queued writes");
    if (localRecords)
        parts << QStringLiteral("records kept on this computer only");
    if (unreadable)
        parts << QStringLiteral("unreadable");
    return parts.join(QStringLiteral(", "));
}

RecordsOnlyHere AppRepository::localOnlyRecords() {
    RecordsOnlyHere here;
    // Changes the cloud has not taken yet that the signed-in account can still send; while nobody is
    // signed in, any account's (its next sign-in sends them).
    const std::optional<CloudUser> user = m_remote ? m_remote->cloud().auth().currentUser() : std::nullopt;
    here.owed = m_outbox.owedBy(user ? user->id : QString());
    // Under cloud sync only the types that stay local count.
    here.localRecords = LocalDatabaseFiles::holdsAnyRecord(*m_db, [this](const QString& typeName) {
        return !m_remote || repository_detail::bypassRemote(typeName);
    });
    return here;
}

QCoro::Task<RecordsOnlyHere> AppRepository::recordsOnlyHere() {
    const std::weak_ptr<int> alive = m_alive;
    try {
        bool queued = false;
        if (const std::shared_ptr<RepositoryRemote> remote = m_remote) {
            const std::shared_ptr<OfflineQueueClient> client = remote->queue().client();
            HttpJobStore* store = &client->store();
            // After every change asked of the store before.
            auto asking = store->later<bool>([store] { return queueMayHoldJobs(*store); });
            queued = co_await std::move(asking);
            if (alive.expired()) {
                RecordsOnlyHere gone;
                gone.queued = queued;
                co_return gone;
            }
        }
        RecordsOnlyHere here = localOnlyRecords();
        here.queued = queued;
        co_return here;
    } catch (...) {
        co_return unreadable();
    }
}

RecordsOnlyHere AppRepository::keptOnlyHere() {
    try {
        RecordsOnlyHere here = localOnlyRecords();
        here.queued = m_remote && queueMayHoldJobs(m_remote->queue().client()->store());
        return here;
    } catch (...) {
        return unreadable();
    }
}
