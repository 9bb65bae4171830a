#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/hourly_category_aggregate.h"

#include <QCoroTask>

#include <vector>

// Where the reports read their records: the one place that knows how the store is asked, so that a
// bounded read can replace a whole-table read without touching the reports' logic. Both ends of a
// span belong to it; records come in store order.
class ReportRecordSource {
  public:
    virtual ~ReportRecordSource() = default;

    // The category aggregates whose block start lies within [start, end].
    virtual QCoro::Task<std::vector<HourlyCategoryAggregate>> aggregatesIn(DateTime start, DateTime end) = 0;
    // The sessions whose start lies within [start, end]; a session that began earlier is not among them.
    virtual QCoro::Task<std::vector<AppSession>> sessionsIn(DateTime start, DateTime end) = 0;
};
