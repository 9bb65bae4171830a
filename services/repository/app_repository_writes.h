#pragma once

// The writes of `AppRepository`: a record stored here in the transaction of what it owes the cloud, then
// sent or handed to the queue; many records stored or changed in one transaction off the window's thread.
// Included at the end of app_repository.h; not included on its own.

#include "services/repository/app_repository.h"

template <typename T> QCoro::Task<T> AppRepository::upsert(T record, std::function<void()> storedHere) {
    co_await writeMayStart();
    const auto write = [this](const T& given) {
        SqliteTransaction transaction(*m_db);
        T written = m_localStore.upsert(given);
        if (goesRemote<T>())
            overtakeOwed(written, CloudOutbox::Action::upsert);
        transaction.commit();
        return written;
    };
    T stored = write(record);
    if (storedHere)
        storedHere();
    if (goesRemote<T>())
        co_await sendUpsert(stored);
    co_return stored;
}

template <typename T>
QCoro::Task<std::vector<T>> AppRepository::upsertAllOwing(QString userId, std::vector<T> records) {
    const std::weak_ptr<int> alive = m_alive;
    if (records.empty())
        co_return records;
    co_await writeMayStart();
    // Registered: a clear of the records waits for the write to end.
    const RecordsGeneration::Job job = m_generation.begin();
    const ModelAdapter<T>& adapter = adapterFor<T>();
    const QString cloudTable = adapter.mapping().cloudTable;
    // The cloud rows are made here, where the adapters live; the writer's thread is handed copies only.
    std::vector<std::pair<QString, QString>> owed; // row id, cloud row
    QStringList ids;
    for (const T& record : records) {
        ids << LocalWriteLog::idText(LocalValues::encode(record.id));
        if (goesRemote<T>()) {
            const nlohmann::ordered_json row = adapter.toSupabase(record);
            owed.emplace_back(RepositoryRemote::idText(row), QString::fromStdString(row.dump()));
        }
    }
    const auto write = [records = std::move(records), owed, userId, cloudTable](SqliteDatabase& db) {
        LocalStore store(db);
        CloudOutbox outbox(db);
        std::vector<T> stored;
        for (const T& record : records)
            stored.push_back(store.upsert(record));
        for (const auto& [rowId, body] : owed)
            outbox.owe(userId, cloudTable, rowId, CloudOutbox::Action::upsert, body);
        return stored;
    };
    // A cloud read that began before is not to bring back the rows as they were.
    m_localStore.noteWrites(adapter.mapping().typeName, ids);
    std::vector<T> stored = co_await writeOnRecords<std::vector<T>>(write);
    if (alive.expired())
        co_return stored;
    m_localStore.noteWrites(adapter.mapping().typeName, ids);
    if (!owed.empty())
        handOverOwed(userId);
    co_return stored;
}

template <typename T>
QCoro::Task<std::vector<T>> AppRepository::changeAllOwing(QString userId, std::vector<T> records,
                                                          std::function<std::optional<T>(const T&)> change) {
    const std::weak_ptr<int> alive = m_alive;
    if (records.empty())
        co_return std::vector<T>();
    co_await writeMayStart();
    const RecordsGeneration::Job job = m_generation.begin();
    const ModelMapping& mapping = adapterFor<T>().mapping();
    QStringList ids;
    for (const T& record : records)
        ids << LocalWriteLog::idText(LocalValues::encode(record.id));
    const bool owing = goesRemote<T>();
    const auto write = [records = std::move(records), change, owing, userId](SqliteDatabase& db) {
        LocalStore store(db);
        CloudOutbox outbox(db);
        std::vector<T> changed;
        for (const T& record : records) {
            // The row as it is now: an edit made since it was read stays.
            std::vector<T> rows = store.get<T>(repository_detail::byId(LocalValues::encode(record.id)));
            if (rows.empty())
                continue;
            std::optional<T> next = change(rows.front());
            if (!next)
                continue;
            changed.push_back(store.upsert(*next));
            if (owing) {
                const nlohmann::ordered_json row = adapterFor<T>().toSupabase(changed.back());
                outbox.owe(userId, adapterFor<T>().mapping().cloudTable, RepositoryRemote::idText(row),
                           CloudOutbox::Action::upsert, QString::fromStdString(row.dump()));
            }
        }
        return changed;
    };
    m_localStore.noteWrites(mapping.typeName, ids);
    std::vector<T> changed = co_await writeOnRecords<std::vector<T>>(write);
    if (alive.expired())
        co_return changed;
    m_localStore.noteWrites(mapping.typeName, ids);
    if (owing && !changed.empty())
        handOverOwed(userId);
    co_return changed;
}

template <typename T> QCoro::Task<bool> AppRepository::remove(T record, std::function<void()> storedHere) {
    co_await writeMayStart();
    bool deleted = false;
    {
        SqliteTransaction transaction(*m_db);
        deleted = m_localStore.remove(record) > 0;
        if (goesRemote<T>())
            overtakeOwed(record, CloudOutbox::Action::remove);
        transaction.commit();
    }
    if (storedHere)
        storedHere();
    if (goesRemote<T>())
        co_await sendRemove(record);
    co_return deleted;
}

template <typename T> QCoro::Task<void> AppRepository::pushUpsert(T record) {
    if (!goesRemote<T>())
        co_return;
    m_generation.checkWrite();
    {
        SqliteTransaction transaction(*m_db);
        overtakeOwed(record, CloudOutbox::Action::upsert);
        transaction.commit();
    }
    co_await sendUpsert(record);
}

template <typename T> QCoro::Task<void> AppRepository::pushRemove(T record) {
    if (!goesRemote<T>())
        co_return;
    m_generation.checkWrite();
    {
        SqliteTransaction transaction(*m_db);
        overtakeOwed(record, CloudOutbox::Action::remove);
        transaction.commit();
    }
    co_await sendRemove(record);
}

template <typename T> void AppRepository::overtakeOwed(const T& record, CloudOutbox::Action action) {
    const nlohmann::ordered_json row = adapterFor<T>().toSupabase(record);
    // The row's own account; every account's entry of the row where it names none.
    const QString userId = OfflineQueueClient::jsonText(row, "user_id").value_or(QString());
    m_outbox.overtake(userId, adapterFor<T>().mapping().cloudTable, RepositoryRemote::idText(row), action,
                      action == CloudOutbox::Action::upsert ? QString::fromStdString(row.dump()) : QString());
}

template <typename T> QCoro::Task<void> AppRepository::sendUpsert(T record) {
    // The cloud client sends through the queue of the records open now: a write of closed ones would
    // land in the queue of the next.
    m_generation.checkWrite();
    co_await repository_detail::pushUpsert(m_remote, adapterFor<T>().mapping().cloudTable,
                                           adapterFor<T>().toSupabase(record));
}

template <typename T> QCoro::Task<void> AppRepository::sendRemove(T record) {
    m_generation.checkWrite();
    const QString id = RepositoryRemote::idText(adapterFor<T>().toSupabase(record));
    if (!id.isEmpty())
        co_await repository_detail::pushDelete(m_remote, adapterFor<T>().mapping().cloudTable, id);
}

template <typename T> QCoro::Task<void> AppRepository::handUpsert(T record) {
    if (!goesRemote<T>())
        co_return;
    m_generation.checkWrite();
    const std::shared_ptr<RepositoryRemote> remote = m_remote;
    co_await remote->handUpsert(adapterFor<T>().mapping().cloudTable, adapterFor<T>().toSupabase(record));
}

template <typename T> QCoro::Task<void> AppRepository::handRemove(T record) {
    if (!goesRemote<T>())
        co_return;
    m_generation.checkWrite();
    const QString id = RepositoryRemote::idText(adapterFor<T>().toSupabase(record));
    const std::shared_ptr<RepositoryRemote> remote = m_remote;
    if (!id.isEmpty())
        co_await remote->handRemove(adapterFor<T>().mapping().cloudTable, id);
}

template <typename T> void AppRepository::oweUpsert(const QString& userId, const T& record) {
    if (!goesRemote<T>())
        return;
    const nlohmann::ordered_json row = adapterFor<T>().toSupabase(record);
    m_outbox.owe(userId, adapterFor<T>().mapping().cloudTable, RepositoryRemote::idText(row),
                 CloudOutbox::Action::upsert, QString::fromStdString(row.dump()));
}

template <typename T> void AppRepository::oweRemove(const QString& userId, const T& record) {
    if (!goesRemote<T>())
        return;
    m_outbox.owe(userId, adapterFor<T>().mapping().cloudTable,
                 RepositoryRemote::idText(adapterFor<T>().toSupabase(record)), CloudOutbox::Action::remove);
}

// The transaction of the many-record writes above and of the pulls, on the repository's writer.
template <typename R> QCoro::Task<R> AppRepository::writeOnRecords(std::function<R(SqliteDatabase&)> write) {
    if (m_db->path().isEmpty() || m_db->path() == QLatin1String(":memory:")) {
        // Records without a file have no second connection.
        SqliteTransaction transaction(*m_db);
        R written = write(*m_db);
        transaction.commit();
        co_return written;
    }
    const std::shared_ptr<SqliteWriter> writer = recordsWriter();
    std::function<R(SqliteDatabase&, const SqliteWorker::Batch&)> job =
        [write = std::move(write)](SqliteDatabase& db, const SqliteWorker::Batch&) { return write(db); };
    co_return co_await writer->write<R>(writer->batchOfItsOwn(), std::move(job));
}
