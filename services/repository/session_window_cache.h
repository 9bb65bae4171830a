#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "services/repository/record_owner.h"
#include "storage/local_query.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppRepository;
class LocalStore;
class SqliteReadWorker;

// The sessions of one start-time window of the local store, read as
// AppRepository::localSessionsStartingBetween reads them, and kept for the next read of the same window:
// while a digest of the window's rows and of the categories stays the same, that read hands on the kept
// sessions instead of turning every row into a record again (the days before today seldom change
// between two refreshes). The digest reads the window's rows, bounded as the read is.
class SessionWindowCache {
  public:
    // Shared, never copied on the window's thread: thousands of records that every reader only looks at.
    using Sessions = std::shared_ptr<const std::vector<AppSession>>;

    explicit SessionWindowCache(std::shared_ptr<AppRepository> repository)
        : m_repository(std::move(repository)) {}

    // What a reader makes of the window's sessions (a selection of them): made where they are read, so
    // that neither the selection nor its copy of the records is made on the window's thread. It depends
    // on the sessions only (and on what the window's bounds already fix, such as the day).
    using Derive = std::function<std::vector<AppSession>(const std::vector<AppSession>&)>;
    struct Window {
        Sessions sessions;
        Sessions derived;
    };

    // Read on `worker`'s own connection, when there is one (a fortnight is thousands of rows, which would
    // hold the window); else on the repository's. The cache is held until the read has ended.
    static QCoro::Task<Window> read(std::shared_ptr<SessionWindowCache> cache,
                                    std::shared_ptr<SqliteReadWorker> worker, DateTime from,
                                    std::optional<DateTime> to, RecordOwner owner, Derive derive);

  private:
    struct Kept {
        std::vector<LocalQuery> queries;
        std::vector<std::uint64_t> digests;
        Window window;
    };
    // What one read found: the window's digests, and its sessions unless they were the kept ones.
    struct Found {
        std::vector<std::uint64_t> digests;
        Window window; // the kept one, when the digests stayed the same
        bool same = false;
    };
    static Found readWindow(LocalStore& store, const std::vector<LocalQuery>& queries, const std::optional<Kept>& kept,
                            const Derive& derive);

    std::shared_ptr<AppRepository> m_repository;
    std::optional<Kept> m_kept;
};
