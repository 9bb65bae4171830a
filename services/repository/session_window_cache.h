#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "services/repository/record_owner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AppRepository;

// The sessions of one start-time window of the local store, read as
// AppRepository::localSessionsStartingBetween reads them, and kept for the next read of the same window:
// while a digest of the window's rows and of the categories stays the same, that read hands on the kept
// sessions instead of turning every row into a record again (the days before today seldom change
// between two refreshes). The digest reads the window's rows, bounded as the read is.
class SessionWindowCache {
  public:
    explicit SessionWindowCache(std::shared_ptr<AppRepository> repository)
        : m_repository(std::move(repository)) {}

    std::vector<AppSession> read(const DateTime& from, const std::optional<DateTime>& to,
                                 const RecordOwner& owner);

  private:
    struct Kept {
        std::vector<LocalQuery> queries;
        std::vector<std::uint64_t> digests;
        std::vector<AppSession> sessions;
    };
    std::shared_ptr<AppRepository> m_repository;
    std::optional<Kept> m_kept;
};
