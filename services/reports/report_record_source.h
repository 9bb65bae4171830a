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

    // What the reports' figures need of the aggregates of [start, end]: their seconds per stored category
    // and, with `hourOfDay`, per local hour of the day. A source may answer with fewer rows that give the
    // same figures: rows of one category (and hour of the day) merged into one row that carries their
    // seconds and one of their block starts. Rows without seconds may be left out. The rows of the local
    // day of `today` always come as stored, since the running block is replaced there. By default the
    // rows themselves.
    virtual QCoro::Task<std::vector<HourlyCategoryAggregate>>
    aggregateTotalsIn(DateTime start, DateTime end, DateTime today, bool hourOfDay) {
        (void)today;
        (void)hourOfDay;
        return aggregatesIn(start, end);
    }
    // What the top applications and domains need of the sessions that began in [start, end]: their
    // seconds per application, window title and stored category, and the category of the first of them.
    // A source may answer with fewer sessions that give the same lists: the sessions of one application,
    // title and category merged into one that carries their seconds and the place in store order (key)
    // and start of the first of them. Sessions without a second may be left out. By default the sessions
    // themselves.
    virtual QCoro::Task<std::vector<AppSession>> sessionTotalsIn(DateTime start, DateTime end) {
        return sessionsIn(start, end);
    }
};
