// The repository's side of the hand-over of owed changes (HandOverRecords): its writers, whether it
// hands for an account, and one entry handed the queue's own way.
#include "services/repository/app_repository.h"

#include "platform/sqlite/sqlite_writer.h"

std::shared_ptr<SqliteWriter> AppRepository::recordsWriter() {
    if (!m_recordsWriter)
        m_recordsWriter = std::make_shared<SqliteWriter>(m_db->path());
    return m_recordsWriter;
}

std::shared_ptr<SqliteWriter> AppRepository::ownWriter() { return std::make_shared<SqliteWriter>(m_db->path()); }

bool AppRepository::recordsOpen() const { return m_db->isOpen(); }

bool AppRepository::openFor(const QString& userId) const { return m_db->isOpen() && cloudAccountIs(userId); }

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
