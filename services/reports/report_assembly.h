#pragma once

#include "models/app_session.h"
#include "models/daily_summary.h"
#include "models/hourly_category_aggregate.h"
#include "services/reports/report_data.h"
#include "services/reports/report_range.h"
#include "services/tracking/effective_categories.h"

#include <QString>

#include <unordered_map>
#include <vector>

// How the reports turn stored records into their figures. Side-effect free; "now" is passed in.
namespace ReportAssembly {

// The category aggregates of `range`, day by day from the range's first day to its last (each day's
// rows in the order given). On the present local day the running 15-minute block is replaced by live
// rows from today's sessions (ChartDataHelper::getAggregatesForDay). Only rows whose block start lies
// within the range are kept. The rows are sorted into their days once, however long the range.
std::vector<HourlyCategoryAggregate> aggregatesForRange(const std::vector<HourlyCategoryAggregate>& rows,
                                                        const ReportRange& range,
                                                        const std::vector<AppSession>& todaySessions,
                                                        const DateTime& now);

// The sessions whose start lies within `range`, in the order given.
std::vector<AppSession> sessionsInRange(std::vector<AppSession> sessions, const ReportRange& range);

// The sessions of `range` are the stored ones, except that those of the present local day are today's
// sessions, the very list the dashboard shows, so that both count the same seconds under the same names
// whenever the store was read. The spans whose sessions are read from the store: the range, or the
// parts of it before and after the present day (none when the range is that day alone).
std::vector<ReportRange> storedSessionSpans(const ReportRange& range, const DateTime& now);
// The sessions whose start lies within `range`: those read from the store for `storedSessionSpans`, and
// today's sessions. In store order (by key).
std::vector<AppSession> sessionsForRange(std::vector<AppSession> stored, const ReportRange& range,
                                         const std::vector<AppSession>& todaySessions, const DateTime& now);

// The functional group of an aggregate: the effective category of its id, else its own stored category.
// Without a category, and for Miscellaneous (9) and Do Not Track (10), "Miscellaneous".
QString functionalGroup(const HourlyCategoryAggregate& aggregate, const EffectiveCategories& categories);

// The hours per functional group; rows without seconds count nowhere.
PeriodCategoryData compileCategoryData(const std::vector<HourlyCategoryAggregate>& aggregates,
                                       const EffectiveCategories& categories);

// The metrics of the local day of `day`: live from today's sessions on the present day (a summary of
// today is ignored), else the day's summary, else zeros.
DayMetrics resolveMetricsForDay(const DateTime& day, const DailySummary* summary,
                                const std::vector<AppSession>& todaySessions,
                                const EffectiveCategories& categories,
                                const std::vector<AppSession>* historicalSessions, const DateTime& now);

// The daily summaries dated within start..end (both included), each attributed to the calendar day of
// its date's own fields; of several summaries of one day the one dated last counts.
class SpanSummaries {
  public:
    SpanSummaries() = default;
    SpanSummaries(const std::vector<DailySummary>& summaries, const DateTime& start, const DateTime& end);

    // In ascending date order.
    const std::vector<DailySummary>& summaries() const { return m_summaries; }
    // The summary of the calendar day of `day`'s own fields; null when there is none.
    const DailySummary* forDay(const DateTime& day) const;
    // The earliest summary of the span; null when there is none.
    const DailySummary* first() const { return m_summaries.empty() ? nullptr : &m_summaries.front(); }

  private:
    std::vector<DailySummary> m_summaries;
    std::unordered_map<int, std::size_t> m_byDay; // yyyymmdd -> index
};

} // namespace ReportAssembly
