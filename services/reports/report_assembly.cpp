#include "services/reports/report_assembly.h"

#include "services/metrics/chart_data_helper.h"

#include <algorithm>

namespace ReportAssembly {

namespace {

bool inRange(const DateTime& time, const ReportRange& range) {
    return !(time < range.start) && !(range.end < time);
}

int dayNumber(const DateTime::Fields& f) {
    return f.year * 10000 + f.month * 100 + f.day;
}

// The local midnight (as microseconds) of a block start. Blocks mostly arrive day by day, so the bounds
// of the last day are kept and only a block of another day needs a time-zone look-up.
class DayOfBlock {
  public:
    std::int64_t operator()(const DateTime& time) {
        const std::int64_t us = time.microsecondsSinceEpoch();
        if (us < m_from || us >= m_to) {
            const DateTime day = time.toLocal().startOfDay();
            m_from = day.microsecondsSinceEpoch();
            m_to = day.addDays(1).microsecondsSinceEpoch();
        }
        return m_from;
    }

  private:
    std::int64_t m_from = 1;
    std::int64_t m_to = 0;
};

} // namespace

std::vector<HourlyCategoryAggregate> aggregatesForRange(const std::vector<HourlyCategoryAggregate>& rows,
                                                        const ReportRange& range,
                                                        const std::vector<AppSession>& todaySessions,
                                                        const DateTime& now) {
    struct Placed {
        std::int64_t day;
        std::size_t index;
    };
    // A row outside the range would be cut at the end anyway; every row inside it lies on one of the
    // range's days, so sorting by day is walking the days.
    std::vector<Placed> placed;
    placed.reserve(rows.size());
    DayOfBlock dayOf;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (inRange(rows[i].hour, range))
            placed.push_back({dayOf(rows[i].hour), i});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.day < b.day; });

    // The present day, when the walk reaches it, takes its running block from today's sessions.
    const DateTime today = now.toLocal().startOfDay();
    const bool todayInWalk = !(today < range.start.toLocal().startOfDay()) && !(range.end < today);
    const std::int64_t todayKey = today.microsecondsSinceEpoch();

    std::vector<HourlyCategoryAggregate> result;
    result.reserve(placed.size() + 4);
    auto it = placed.begin();
    for (; it != placed.end() && (!todayInWalk || it->day < todayKey); ++it)
        result.push_back(rows[it->index]);
    if (todayInWalk) {
        std::vector<HourlyCategoryAggregate> stored;
        for (; it != placed.end() && it->day == todayKey; ++it)
            stored.push_back(rows[it->index]);
        for (HourlyCategoryAggregate& row :
             ChartDataHelper::getAggregatesForDay(todaySessions, stored, today, now))
            if (inRange(row.hour, range))
                result.push_back(std::move(row));
        for (; it != placed.end(); ++it)
            result.push_back(rows[it->index]);
    }
    return result;
}

std::vector<AppSession> sessionsInRange(std::vector<AppSession> sessions, const ReportRange& range) {
    std::erase_if(sessions, [&](const AppSession& session) { return !inRange(session.startTime, range); });
    return sessions;
}

std::vector<ReportRange> storedSessionSpans(const ReportRange& range, const DateTime& now) {
    const DateTime today = now.toLocal().startOfDay();
    const DateTime tomorrow = today.addDays(1);
    if (range.end < today || !(range.start < tomorrow))
        return {range};
    // The store's sums merge the sessions of one window under the start of the first: a read that
    // reached into the present day could not be told apart from it afterwards.
    std::vector<ReportRange> spans;
    if (range.start < today)
        spans.push_back({range.start, today.addMicroseconds(-1)});
    if (!(range.end < tomorrow))
        spans.push_back({tomorrow, range.end});
    return spans;
}

std::vector<AppSession> sessionsForRange(std::vector<AppSession> stored, const ReportRange& range,
                                         const std::vector<AppSession>& todaySessions, const DateTime& now) {
    const DateTime today = now.toLocal().startOfDay();
    const DateTime tomorrow = today.addDays(1);
    std::erase_if(stored, [&](const AppSession& session) {
        return !inRange(session.startTime, range) || (!(session.startTime < today) && session.startTime < tomorrow);
    });
    for (const AppSession& session : todaySessions)
        if (inRange(session.startTime, range))
            stored.push_back(session);
    std::stable_sort(stored.begin(), stored.end(),
                     [](const AppSession& a, const AppSession& b) { return a.primaryKey < b.primaryKey; });
    return stored;
}

QString functionalGroup(const HourlyCategoryAggregate& aggregate, const EffectiveCategories& categories) {
    const std::optional<qint64> id = derivedCategoryId(aggregate.categoryId, aggregate.category);
    if (id == 9 || id == 10)
        return ChartDataHelper::kMiscellaneous;
    const Category* category = id ? categories.find(*id) : nullptr;
    if (!category)
        category = aggregate.category.get();
    return ChartDataHelper::getFunctionalGroup(category);
}

PeriodCategoryData compileCategoryData(const std::vector<HourlyCategoryAggregate>& aggregates,
                                       const EffectiveCategories& categories) {
    // Whole seconds are added and turned into hours once: the hours are exact, and the same whichever
    // way the rows were summed before (one row per block, or one per category read from the store).
    qint64 deepWork = 0, operations = 0, personal = 0, miscellaneous = 0;
    for (const HourlyCategoryAggregate& aggregate : aggregates) {
        if (aggregate.durationSeconds <= 0)
            continue;
        const QString group = functionalGroup(aggregate, categories);
        if (group == ChartDataHelper::kDeepWork)
            deepWork += aggregate.durationSeconds;
        else if (group == ChartDataHelper::kOperations)
            operations += aggregate.durationSeconds;
        else if (group == ChartDataHelper::kPersonal)
            personal += aggregate.durationSeconds;
        else
            miscellaneous += aggregate.durationSeconds;
    }
    const auto hours = [](qint64 seconds) { return double(seconds) / 3600.0; };
    return {hours(deepWork), hours(operations), hours(personal), hours(miscellaneous)};
}

DayMetrics resolveMetricsForDay(const DateTime& day, const DailySummary* summary,
                                const std::vector<AppSession>& todaySessions,
                                const EffectiveCategories& categories,
                                const std::vector<AppSession>* historicalSessions, const DateTime& now) {
    if (dayNumber(day.toLocal().fields()) == dayNumber(now.toLocal().fields())) {
        const ChartDataHelper::TodayMetrics live =
            ChartDataHelper::calculateTodayMetrics(todaySessions, &categories, historicalSessions, now);
        return {double(live.switches), live.score, double(live.focusSeconds) / 3600.0};
    }
    if (summary)
        return {double(summary->switchCount), summary->efficiencyScore,
                double(summary->focusSeconds) / 3600.0};
    return {};
}

SpanSummaries::SpanSummaries(const std::vector<DailySummary>& summaries, const DateTime& start,
                             const DateTime& end) {
    for (const DailySummary& summary : summaries)
        if (!(summary.date < start) && !(end < summary.date))
            m_summaries.push_back(summary);
    std::stable_sort(m_summaries.begin(), m_summaries.end(),
                     [](const DailySummary& a, const DailySummary& b) { return a.date < b.date; });
    for (std::size_t i = 0; i < m_summaries.size(); ++i)
        m_byDay[dayNumber(m_summaries[i].date.fields())] = i; // the later of one day wins
}

const DailySummary* SpanSummaries::forDay(const DateTime& day) const {
    const auto it = m_byDay.find(dayNumber(day.fields()));
    return it == m_byDay.end() ? nullptr : &m_summaries[it->second];
}

} // namespace ReportAssembly
