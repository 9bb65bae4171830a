#pragma once

#include "services/tracking/aggregate_blocks.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class LocalStore;

// A day whose stored aggregates were found to be what its rows rebuild to, with the digest of those
// rows (sessions, categories, settings and the stored aggregates themselves).
struct KnownAggregateDay {
    QString dayKey; // the account and the day's start and end instants (they stand for the time zone)
    std::uint64_t digest = 0;
    bool noSessions = false;
    DayBlocks blocks;
};

// What a day's read found, all from one snapshot of the records: either the day's rows still have the
// digest they had when its stored aggregates matched, or the rows themselves with their digest.
struct AggregateDayRead {
    bool unchanged = false;
    AggregateDayRows rows;
    DayBlocks blocks; // the rows cut into blocks, where they were read
    std::uint64_t digest = 0;
    // Of the day's rows (stored and fresh), those the cloud holds or is owed.
    std::set<QString> knownCategories;
    std::set<QString> knownApps;
    bool filledCategories = false; // what the cloud holds of the table is known whole
    bool filledApps = false;
};

// Reads one account's local day [dayStart, dayEnd) for its aggregates' rebuild, in one snapshot (or
// inside the caller's transaction on `store`'s connection): nothing but the digest when the rows still
// have `known`'s. Only the rows near the day are read, each by an index range (the session start, end
// and length, the aggregate hour), so a day costs the same in a long history as in a short one.
AggregateDayRead readAggregateDay(LocalStore& store, const QString& userId, const DateTime& dayStart,
                                  const DateTime& dayEnd,
                                  const std::shared_ptr<const KnownAggregateDay>& known);

// The last few days found unchanged: today and the days a rule change rebuilds one after another.
class KnownAggregateDays {
  public:
    std::shared_ptr<const KnownAggregateDay> find(const QString& dayKey) const;
    void remember(std::shared_ptr<const KnownAggregateDay> day);
    void forget(const QString& dayKey);

  private:
    static constexpr std::size_t kKept = 8;
    std::vector<std::shared_ptr<const KnownAggregateDay>> m_days; // the latest remembered last
};
