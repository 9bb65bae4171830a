#pragma once

// The pull of `AppRepository`: a cloud read's answer turned into records off the window's thread and stored
// in short transactions on the repository's writer, never over a local change that is newer, owed to the
// cloud or on its way there. Included at the end of app_repository.h; not included on its own.

#include "services/repository/app_repository.h"
#include "services/repository/cloud_held.h"

#include <QByteArray>

#include <utility>

namespace repository_detail {

template <typename T>
concept HasCategory = requires(T record) {
    { record.category } -> std::convertible_to<std::shared_ptr<const Category>>;
    { record.categoryId } -> std::convertible_to<std::optional<qint64>>;
};

template <typename T>
concept HasUserId = requires(T record) {
    { record.userId } -> std::convertible_to<std::optional<QString>>;
};

template <typename T>
concept HasUpdatedAt = requires(T record) {
    { record.updatedAt } -> std::convertible_to<std::optional<DateTime>>;
};

// A cloud refresh in progress, from the moment it asks for its rows until it has stored them.
class RefreshMark {
  public:
    explicit RefreshMark(std::shared_ptr<LocalWriteLog> log)
        : m_log(std::move(log)), m_value(m_log->beginRefresh()) {}
    ~RefreshMark() { m_log->endRefresh(m_value); }
    RefreshMark(const RefreshMark&) = delete;
    RefreshMark& operator=(const RefreshMark&) = delete;
    std::uint64_t value() const { return m_value; }

  private:
    std::shared_ptr<LocalWriteLog> m_log;
    std::uint64_t m_value;
};

// The rows a whole table's pull asks for at once: what the hosted backend answers at most by default.
inline constexpr std::size_t kRowsPerPullPage = 1000;

// The page of a whole table's read that follows the row whose id is `after` (the first page without it).
inline LocalQuery pageAfter(LocalQuery query, const std::optional<SqlValue>& after) {
    if (after)
        query.where.push_back({.field = QStringLiteral("id"), .compare = LocalQuery::Compare::greaterThan,
                               .value = *after});
    query.orderBy = QStringLiteral("id");
    query.limit = qint64(kRowsPerPullPage);
    return query;
}

} // namespace repository_detail

template <typename T>
std::vector<T> AppRepository::recordsOf(const QByteArray& answer, const SqliteWorker::Batch& batch) {
    std::vector<T> records;
    if (answer.trimmed().isEmpty())
        return records;
    nlohmann::ordered_json rows = nlohmann::ordered_json::parse(answer.constBegin(), answer.constEnd());
    const ModelAdapter<T>& adapter = adapterFor<T>();
    records.reserve(rows.size());
    for (std::size_t done = 0; const auto& row : rows) {
        // A stopped writer (the records closing) ends the read between rows.
        if (++done % kRowsPerPullBatch == 0)
            batch.throwIfCancelled();
        records.push_back(adapter.fromSupabase(row));
    }
    return records;
}

template <typename T> QCoro::Task<void> AppRepository::hydrate(LocalQuery query) {
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<RepositoryRemote> remote = m_remote;
    const ModelAdapter<T>& adapter = adapterFor<T>();
    // A read of a whole table (a start's pull of a year's sessions or blocks is some hundred thousand rows,
    // tens of megabytes of answer) comes in pages by id, each read, parsed and stored before the next is
    // asked for: what is held at once is one page, whatever the history's length. Tasks come in one
    // answer: a task's source may be anywhere in it, and they are linked together.
    const bool paged = query.where.empty() && !query.orderBy && !query.limit && !std::is_same_v<T, Task>;
    // What is written or deleted here from now on is newer than the rows this fetch brings.
    const repository_detail::RefreshMark mark(m_writes);
    std::optional<SqlValue> after;
    for (;;) {
        const LocalQuery asked = paged ? repository_detail::pageAfter(query, after) : query;
        std::optional<CloudTableQuery> cloudQuery = remote->queryFor(adapter.mapping(), asked);
        if (!cloudQuery) {
            repository_detail::logUntranslatable(adapter.mapping().typeName);
            co_return;
        }
        QByteArray answer = co_await cloudQuery->fetchBody();
        if (alive.expired())
            co_return;
        // Read into records on the repository's writer, outside any transaction: a page read on the
        // window's thread would hold it for a good part of a frame.
        std::vector<T> records;
        {
            // Registered: a clear of the records waits for it.
            const RecordsGeneration::Job job = m_generation.begin();
            if (job.recordsClosing())
                co_return;
            const std::shared_ptr<SqliteWriter> writer = recordsWriter();
            // The answer is handed over whole and let go on the writer's thread, not here.
            std::function<std::vector<T>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
                [answer = std::move(answer)](SqliteDatabase&, const SqliteWorker::Batch& batch) mutable {
                    const QByteArray read = std::exchange(answer, QByteArray());
                    return recordsOf<T>(read, batch);
                };
            records = co_await writer->run<std::vector<T>>(writer->batchOfItsOwn(), std::move(reading));
            if (alive.expired())
                co_return;
        }
        // An empty page is the last (a backend may answer fewer rows than asked for while more follow);
        // so is one whose last row names no id to go on after.
        bool last = !paged || records.empty();
        if (!last) {
            SqlValue next = LocalValues::encode(records.back().id);
            last = isNull(next) || (after && next == *after);
            after = std::move(next);
        }
        if constexpr (repository_detail::HasCategory<T>) {
            co_await attachCategories(records);
            if (alive.expired())
                co_return;
        }
        const std::set<QString> pending = co_await remote->pendingIds(adapter.mapping().cloudTable);
        if (alive.expired())
            co_return;
        co_await writesAllowed();
        // Rows that come back once the records are being closed are not theirs to store.
        if (alive.expired() || !m_generation.isOpen())
            co_return;
        co_await storeHydrated(std::move(records), mark.value(), pending);
        if (last || alive.expired())
            co_return;
    }
}

template <typename T> QCoro::Task<std::vector<T>> AppRepository::readPulled(LocalQuery query) {
    const std::weak_ptr<int> alive = m_alive;
    // Registered: a clear of the records waits for it.
    const RecordsGeneration::Job job = m_generation.begin();
    if (job.recordsClosing())
        co_return std::vector<T>();
    const std::shared_ptr<SqliteWriter> writer = recordsWriter();
    std::function<std::vector<T>(SqliteDatabase&, const SqliteWorker::Batch&)> reading =
        [query = std::move(query)](SqliteDatabase& db, const SqliteWorker::Batch&) {
            LocalStore store(db);
            return store.get<T>(query);
        };
    std::vector<T> records;
    try {
        records = co_await writer->run<std::vector<T>>(writer->batchOfItsOwn(), std::move(reading));
    } catch (const SqliteReadCancelled&) {
        // The writer stopped: the records are closing.
    }
    if (alive.expired())
        co_return std::vector<T>();
    co_return records;
}

template <typename T> QCoro::Task<void> AppRepository::hydrateInBackground(LocalQuery query) {
    const QString typeName = adapterFor<T>().mapping().typeName;
    try {
        co_await hydrate<T>(query);
    } catch (...) {
        repository_detail::logBackgroundFailure(typeName);
    }
}

template <typename T> QCoro::Task<void> AppRepository::attachCategories(std::vector<T>& records) {
    // A row whose category did not come embedded names it by id only: find it (locally,
    // else in the cloud), once per distinct id, shared with concurrent reads.
    std::map<qint64, QCoro::Task<std::optional<std::vector<Category>>>> lookups;
    for (const T& record : records)
        if (!record.category && record.categoryId && !lookups.count(*record.categoryId))
            lookups.emplace(*record.categoryId, getAssociation<Category>(repository_detail::byId(
                                                    std::int64_t(*record.categoryId))));
    std::map<qint64, std::shared_ptr<const Category>> found;
    for (auto& [id, lookup] : lookups) {
        std::optional<std::vector<Category>> categories;
        try {
            categories = co_await std::move(lookup);
        } catch (...) {
            // The record is still stored, without its category.
        }
        if (categories)
            found[id] = std::make_shared<const Category>(categories->front());
    }
    for (T& record : records)
        if (!record.category && record.categoryId && found.count(*record.categoryId))
            record.category = found[*record.categoryId];
}

template <typename T>
QCoro::Task<void> AppRepository::storeHydrated(std::vector<T> records, std::uint64_t mark, std::set<QString> pending) {
    // Registered: a clear of the records waits for the write to end.
    const RecordsGeneration::Job job = m_generation.begin();
    if (job.recordsClosing())
        co_return;
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<SqliteWriter> writer = recordsWriter();
    const auto shared = std::make_shared<const std::set<QString>>(std::move(pending));
    // A pull of the whole history stores in batches, each a transaction of a few milliseconds: the window's
    // writes wait for one of them at most. A task's source may come anywhere in its pull: tasks, which
    // are few, are linked in one.
    const std::size_t perBatch = std::is_same_v<T, Task> ? records.size() : kRowsPerPullBatch;
    for (std::size_t from = 0; from < records.size() || from == 0; from += perBatch) {
        if (alive.expired() || job.recordsClosing())
            co_return;
        const std::size_t to = std::min(records.size(), from + std::max<std::size_t>(perBatch, 1));
        std::vector<T> part(std::make_move_iterator(records.begin() + std::ptrdiff_t(from)),
                            std::make_move_iterator(records.begin() + std::ptrdiff_t(to)));
        std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> storing =
            [part = std::move(part), mark, shared, writes = m_writes](SqliteDatabase& db,
                                                                      const SqliteWorker::Batch&) mutable {
                LocalStore store(db);
                storeFetched(store, part, mark, *shared, *writes);
                return true;
            };
        co_await writer->write<bool>(writer->batchOfItsOwn(), std::move(storing));
        if (to >= records.size())
            break;
    }
}

template <typename T>
void AppRepository::storeFetched(LocalStore& store, std::vector<T>& fetched, std::uint64_t mark,
                                 const std::set<QString>& pending, const LocalWriteLog& writes) {
    const ModelMapping& mapping = adapterFor<T>().mapping();
    // A row whose deletion is owed is gone here for good: the cloud's copy is on its way out.
    const std::set<QString> owed = CloudOutbox(store.database()).owedIds(mapping.cloudTable);
    // The cloud holds every row it sent, stored here or not: a later change or deletion of one is owed.
    // Only the rows not known as held yet are written: a write statement, even one that changes nothing,
    // makes the batch's transaction commit a page, and a start's pull brings back mostly known rows.
    CloudHeld held(store.database());
    std::map<QString, std::set<QString>> alreadyHeld;
    if constexpr (repository_detail::HasUserId<T>) {
        std::map<QString, std::vector<QString>> idsOfUser;
        for (const T& record : fetched)
            if (record.userId)
                idsOfUser[*record.userId].push_back(LocalWriteLog::idText(LocalValues::encode(record.id)));
        for (const auto& [user, ids] : idsOfUser)
            alreadyHeld[user] = held.heldOf(user, mapping.cloudTable, ids);
    }
    // The window's writes are noted as they are made and cannot commit while this transaction holds the
    // file's write lock: one it made since the fetch is seen here. This store notes none of its own (the
    // rows stored here are no newer than the fetch itself).
    std::vector<T> records;
    // Rows of one query mostly share a few categories: each is stored once (and only when it changed).
    std::map<qint64, std::shared_ptr<const Category>> storedCategories;
    for (T& record : fetched) {
        const QString id = LocalWriteLog::idText(LocalValues::encode(record.id));
        std::optional<T> local;
        if constexpr (repository_detail::HasUserId<T>) {
            if (record.userId && !id.isEmpty() && !alreadyHeld[*record.userId].count(id))
                held.hold(*record.userId, mapping.cloudTable, id);
        }
        if (!id.isEmpty()) {
            if (pending.count(id) || owed.count(id) || writes.writtenSince(mapping.typeName, id, mark))
                continue;
            std::vector<T> rows = store.get<T>(repository_detail::byId(LocalValues::encode(record.id)));
            if (!rows.empty())
                local = std::move(rows.front());
        }
        if constexpr (repository_detail::HasUpdatedAt<T>) {
            if (local && local->updatedAt && record.updatedAt && *local->updatedAt > *record.updatedAt)
                continue;
        }
        if constexpr (repository_detail::HasCategory<T>) {
            // A category that could not be found now leaves the row's local link as it was.
            if (!record.category && record.categoryId && local && local->category)
                record.category = local->category;
            if (record.category && !record.category->primaryKey && record.category->id) {
                auto& stored = storedCategories[*record.category->id];
                if (!stored)
                    stored = std::make_shared<const Category>(store.upsertIfChanged(*record.category));
                record.category = stored;
            }
        }
        // A row the records hold as the cloud sends it is not written again: a start's pull of a long
        // history brings back mostly what is here already.
        records.push_back(store.upsertIfChanged(record));
    }
    if constexpr (std::is_same_v<T, Task>)
        linkSourceTasks(store, records);
}
