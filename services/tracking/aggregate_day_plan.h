#pragma once

#include "models/date_time.h"
#include "services/tracking/aggregate_batch_writer.h"
#include "services/tracking/aggregate_cloud_ledger.h"
#include "services/tracking/aggregate_day_read.h"

#include <QString>

#include <memory>
#include <vector>

// What a day's rebuild writes, planned from what its read found.
struct AggregateDayPlan {
    // The day's rows and what they owe the cloud, in batches of whole blocks (AggregateBatchWriter).
    std::vector<AggregatePlans> batches;
    // The rows were read anew: a day remembered under the same key no longer stands.
    bool readAnew = false;
    // The day as read, when its stored aggregates are already what its rows rebuild to (nothing is
    // written): to remember.
    std::shared_ptr<const KnownAggregateDay> unchanged;
};

// Plans a day's rebuild from its read: a fresh aggregate that replaces a stored one keeps the stored id,
// a stored row is changed only in the fields that differ, and what the cloud is owed follows `rules`,
// taken when the rebuild began. Touches nothing but its arguments, so it runs where the day was read,
// off the window's thread. `known`: the day as last found unchanged under `dayKey`, if it was.
AggregateDayPlan planAggregateDay(const QString& dayKey, AggregateDayRead read,
                                  const std::shared_ptr<const KnownAggregateDay>& known,
                                  const DateTime& dayStart, const AggregateCloudLedger::Rules& rules);
