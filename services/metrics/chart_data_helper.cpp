/*
 * Turns tracked sessions and stored hourly aggregates into focus figures, tracked time and per-day
 * totals. For the focus figures, sessions are put in start order as pointers into the caller's
 * vector, then one pass maps each to a functional group and adds up seconds and group changes.
 * That pass serves both the day being scored and each day of the baseline, so the two ratios are
 * formed in the same way. Day bounds come from local midnights instead of adding 24 hours, which
 * keeps them right across clock changes. Nothing is kept between calls.
 */
#include "services/metrics/chart_data_helper.h"

#include "services/shell/app_config.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <unordered_map>

QString ChartDataHelper::getFunctionalGroup(const Category* category) {
    // The order of the tests decides: null is ruled out before the id is read, and the ids come
    // before the flags. A category without an id equals neither number and is judged by its flags
    // alone.
    if (!category || category->id == 9 || category->id == 10)
        return kMiscellaneous;
    if (category->isFocusCategory)
        return kDeepWork;
    if (category->isWorkCategory)
        return kOperations;
    return kPersonal;
}

QColor ChartDataHelper::getGroupColor(const Category* category) {
    const QString group = getFunctionalGroup(category);
    if (group == kDeepWork)
        return QColor::fromRgba(0xFF10AC84);
    if (group == kOperations)
        return QColor::fromRgba(0xFF54A0FF);
    if (group == kPersonal)
        return QColor::fromRgba(0xFFFF4757);
    // What is left is Miscellaneous, which includes a null category.
    return QColor::fromRgba(0xFF8395A7);
}

namespace {

constexpr std::int64_t kUsPerSecond = 1000000;

// Stable, so sessions with the same start keep their given order and the switch count does not
// vary between runs.
void sortByStart(std::vector<const AppSession*>& sessions) {
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const AppSession* a, const AppSession* b) { return a->startTime < b->startTime; });
}

// Sorts pointers to spare copying the sessions. They point into `sessions`, which must outlive the
// result and stay unchanged while it is used.
std::vector<const AppSession*> byStartTime(const std::vector<AppSession>& sessions) {
    std::vector<const AppSession*> sorted;
    sorted.reserve(sessions.size());
    for (const AppSession& session : sessions)
        sorted.push_back(&session);
    sortByStart(sorted);
    return sorted;
}

} // namespace

namespace {

// Expects `sorted` in start order, since a switch is a change between neighbours. Groups Deep
// Work, Deep Work, Operations, Deep Work give 2 switches.
ChartDataHelper::DailyFocusStats statsInStartOrder(const std::vector<const AppSession*>& sorted,
                                                   const EffectiveCategories* categories) {
    ChartDataHelper::DailyFocusStats stats;
    std::optional<QString> lastGroup;
    for (const AppSession* session : sorted) {
        // A skipped session leaves `lastGroup` as it was, so an uncategorised one between two Deep
        // Work sessions adds no switch.
        const qint64 seconds = session->durationSeconds.value_or(0);
        if (seconds <= 0 || !session->category)
            continue;
        const Category* category = session->category.get();
        // When the map has no entry for the id, the session's own category stays in force.
        if (categories && category->id)
            if (const Category* effective = categories->find(*category->id))
                category = effective;
        const QString group = ChartDataHelper::getFunctionalGroup(category);
        // The first counted session has nothing before it and so is no switch.
        if (lastGroup && *lastGroup != group)
            ++stats.switches;
        lastGroup = group;
        stats.totalActiveSeconds += seconds;
        if (group == ChartDataHelper::kDeepWork)
            stats.focusSeconds += seconds;
    }
    return stats;
}

} // namespace

ChartDataHelper::DailyFocusStats ChartDataHelper::dailyFocusStats(const std::vector<AppSession>& sessions,
                                                                  const EffectiveCategories* categories) {
    return statsInStartOrder(byStartTime(sessions), categories);
}

ChartDataHelper::TodayMetrics ChartDataHelper::calculateTodayMetrics(
    const std::vector<AppSession>& sessions, const EffectiveCategories* categories,
    const std::vector<AppSession>* historicalSessions, const DateTime& now) {
    const DailyFocusStats stats = dailyFocusStats(sessions, categories);
    TodayMetrics metrics{stats.focusSeconds, 0.0, stats.switches, stats.totalActiveSeconds};
    // Below one second the score stays 0; going on would divide by zero.
    if (stats.totalActiveSeconds < 1)
        return metrics;
    const double total = double(stats.totalActiveSeconds);
    const double ratio = double(stats.focusSeconds) / total;
    const double hours = total / 3600.0;
    const double switchRate = hours > 0 ? double(stats.switches) / hours : 0.0;
    // The penalty is one point per switch per hour, at most 20. The cap matters on short days: one
    // switch in the first minute is already a rate of 60 per hour.
    const double penalty = std::clamp(switchRate, 0.0, 20.0);
    double bonus = 0;
    if (historicalSessions) {
        if (const auto baseline = calculatePersonalBaseline(*historicalSessions, now, categories)) {
            const double above = ratio - baseline->avgFocusRatio;
            // The bonus grows with the relative gain and is full at twice the baseline. The floor
            // of 0.05 keeps a baseline of 0 from dividing by zero: a ratio of 0.02 over it gives
            // 0.02 / 0.05 = 0.4, so 4 points.
            if (above > 0)
                bonus = std::clamp(above / std::max(baseline->avgFocusRatio, 0.05), 0.0, 1.0) * 10.0;
        }
    }
    // Example: 3600 focus seconds of 7200 with 6 switches give sqrt(0.5) * 100 = 70.7, less 3 for
    // the switch rate. Against a baseline of 0.4 the bonus is 0.1 / 0.4 * 10 = 2.5, so the score
    // is about 70.2. The root lifts low ratios: 0.25 already earns 50.
    metrics.score = std::clamp(std::sqrt(ratio) * 100.0 - penalty + bonus, 0.0, 100.0);
    return metrics;
}

std::optional<ChartDataHelper::PersonalBaseline>
ChartDataHelper::calculatePersonalBaseline(const std::vector<AppSession>& historicalSessions,
                                           const DateTime& now, const EffectiveCategories* categories) {
    const DateTime today = now.toLocal().startOfDay();
    // Fourteen calendar days back, so a day with a clock change does not shift the window.
    const DateTime from = today.addDays(-14);
    std::map<DateTime, std::vector<const AppSession*>> byDay;
    // The midnight of the previous start's date: sessions come mostly in date order, and the midnight
    // of a date is worked out (a time-zone look-up) once.
    std::optional<std::pair<std::tuple<int, int, int>, DateTime>> lastDay;
    for (const AppSession& session : historicalSessions) {
        // A local start outside the window is outside by date too: no time-zone look-up needed.
        if (!session.startTime.isUtc() && (session.startTime < from || session.startTime >= today))
            continue;
        // The date is read from the start's own fields and then taken as a local date, so a UTC
        // start is filed under its written date. That is why the shortcut above leaves UTC starts
        // alone and the window is tested again below.
        const DateTime::Fields f = session.startTime.fields();
        const std::tuple<int, int, int> date{f.year, f.month, f.day};
        if (!lastDay || lastDay->first != date)
            lastDay.emplace(date, DateTime::local(f.year, f.month, f.day));
        const DateTime& day = lastDay->second;
        if (day >= from && day < today)
            byDay[day].push_back(&session);
    }
    std::vector<double> ratios;
    // Each day is sorted and counted by itself, so the step from one day's last session to the
    // next day's first is never a switch.
    for (auto& [day, daySessions] : byDay) {
        sortByStart(daySessions);
        const DailyFocusStats stats = statsInStartOrder(daySessions, categories);
        // Days without active seconds are left out instead of counting as 0, which would pull the
        // mean down.
        if (stats.totalActiveSeconds > 0)
            ratios.push_back(double(stats.focusSeconds) / double(stats.totalActiveSeconds));
    }
    if (ratios.size() < 3)
        return std::nullopt;
    double sum = 0;
    for (double ratio : ratios)
        sum += ratio;
    // Every day weighs the same however long it was: ratios of 0.2, 0.4 and 0.6 give 0.4 even if
    // one day had ten times the hours.
    return PersonalBaseline{sum / double(ratios.size()), int(ratios.size())};
}

qint64 ChartDataHelper::trackedSecondsForRange(const std::vector<AppSession>& sessions, const DateTime& start,
                                               const DateTime& end, const DateTime& now) {
    struct Interval {
        std::int64_t from, to;
    };
    std::vector<Interval> intervals;
    const std::int64_t rangeFrom = start.microsecondsSinceEpoch();
    const std::int64_t rangeTo = end.microsecondsSinceEpoch();
    for (const AppSession& session : sessions) {
        // Cuts each session to the range. One that lies outside it, or ends no later than it
        // starts, comes out with `from` >= `to` and is dropped.
        const std::int64_t from = std::max(session.startTime.microsecondsSinceEpoch(), rangeFrom);
        const std::int64_t to = std::min(session.endTime.value_or(now).microsecondsSinceEpoch(), rangeTo);
        if (from < to)
            intervals.push_back({from, to});
    }
    // The merge below looks only at the latest interval, which works only when they come by start.
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });
    qint64 seconds = 0;
    std::optional<Interval> current;
    for (const Interval& interval : intervals) {
        // Touching intervals are joined too, so the rounding down happens once per stretch: two of
        // 1.5 s back to back give 3 seconds, not 1 + 1. The larger end is kept because a short
        // interval may lie inside a long one.
        if (current && interval.from <= current->to) {
            current->to = std::max(current->to, interval.to);
            continue;
        }
        if (current)
            seconds += (current->to - current->from) / kUsPerSecond;
        current = interval;
    }
    // The last stretch is still open when the loop ends and has to be added here.
    if (current)
        seconds += (current->to - current->from) / kUsPerSecond;
    return seconds;
}

double ChartDataHelper::minutesFromDayStart(const DateTime& day, const DateTime& time) {
    const DateTime midnight = day.localMidnight();
    // The day ends at the next local midnight, which is not 24 h away on a clock-change day.
    if (time >= midnight.addDays(1))
        return 1440.0;
    // These are elapsed minutes: 09:30 gives 570 on an ordinary day, but 510 when an hour was
    // skipped that night. A time before midnight gives 0, and the 25th hour of a long day stays at
    // 1440.
    const std::int64_t ms = midnight.microsecondsTo(time) / 1000;
    return std::clamp(double(ms) / 60000.0, 0.0, 1440.0);
}

std::vector<ChartDataHelper::DailyTotal>
ChartDataHelper::dailyTotals(const std::vector<HourlyCategoryAggregate>& aggregates) {
    std::vector<DailyTotal> totals;
    std::unordered_map<std::int64_t, size_t> indexOfDay;
    // Blocks come mostly day by day: remember the last day's bounds so that only a block on
    // another day needs a time-zone look-up.
    std::int64_t dayFrom = 1, dayTo = 0;
    size_t dayIndex = 0;
    for (const HourlyCategoryAggregate& aggregate : aggregates) {
        const std::int64_t us = aggregate.hour.microsecondsSinceEpoch();
        // The starting bounds 1 and 0 hold no instant, so the first block always takes this path.
        if (us < dayFrom || us >= dayTo) {
            const DateTime day = aggregate.hour.toLocal().startOfDay();
            dayFrom = day.microsecondsSinceEpoch();
            dayTo = day.addDays(1).microsecondsSinceEpoch();
            // A day met before gives back its old index, so blocks out of day order still add to
            // one total. Indexes are kept instead of pointers because `totals` may move as it
            // grows.
            const auto [it, added] = indexOfDay.try_emplace(dayFrom, totals.size());
            if (added)
                totals.push_back({day, 0});
            dayIndex = it->second;
        }
        totals[dayIndex].seconds += aggregate.durationSeconds;
    }
    return totals;
}

std::vector<HourlyCategoryAggregate>
ChartDataHelper::getAggregatesForDay(const std::vector<AppSession>& sessions,
                                     const std::vector<HourlyCategoryAggregate>& aggregates,
                                     const DateTime& day, const DateTime& now) {
    const DateTime localNow = now.toLocal();
    // Only today has a running block; any other day gets its stored rows unchanged.
    if (day.year() != localNow.year() || day.month() != localNow.month() || day.day() != localNow.day())
        return aggregates;
    const DateTime blockStart = alignToInterval(localNow);
    const DateTime blockEnd = blockStart.addSeconds(900);

    std::vector<HourlyCategoryAggregate> result;
    result.reserve(aggregates.size());
    // The stored rows of the running block must go, or its seconds would count twice beside the
    // live rows.
    for (const HourlyCategoryAggregate& aggregate : aggregates)
        if (aggregate.hour != blockStart)
            result.push_back(aggregate);

    const std::vector<const AppSession*> sorted = byStartTime(sessions);
    // Only the session with the latest start may be taken as still running. An earlier one without
    // an end gets its start plus its recorded seconds, so it does not stretch to `now`.
    const AppSession* live = sorted.empty() ? nullptr : sorted.back();
    std::vector<std::pair<std::optional<qint64>, qint64>> secondsByCategory; // in order of first appearance
    for (const AppSession* session : sorted) {
        DateTime end;
        if (session->endTime)
            end = *session->endTime;
        else if (session == live)
            end = localNow;
        else
            end = session->startTime.addSeconds(session->durationSeconds.value_or(0));
        if (!(session->startTime < blockEnd && end > blockStart))
            continue;
        // Counts only the part inside the block: for 10:15 to 10:30, a session from 10:10 to 10:20
        // adds 300 seconds.
        const qint64 seconds =
            std::max(session->startTime, blockStart).microsecondsTo(std::min(blockEnd, end)) / kUsPerSecond;
        if (seconds < 1)
            continue;
        const std::optional<qint64> categoryId = derivedCategoryId(session->categoryId, session->category);
        // A linear search keeps the order of first appearance, and sessions without a category id
        // share one entry.
        auto it = std::find_if(secondsByCategory.begin(), secondsByCategory.end(),
                               [&](const auto& entry) { return entry.first == categoryId; });
        if (it == secondsByCategory.end())
            secondsByCategory.emplace_back(categoryId, seconds);
        else
            it->second += seconds;
    }

    // All live rows take the user of the first session given, so `sessions` is expected to belong
    // to one user.
    const std::optional<QString> userId = sessions.empty() ? std::nullopt : sessions.front().userId;
    for (const auto& [categoryId, seconds] : secondsByCategory) {
        HourlyCategoryAggregate::Params params;
        params.id = QStringLiteral("temp-current-block-") +
                    (categoryId ? QString::number(*categoryId) : QStringLiteral("none"));
        params.userId = userId;
        params.categoryId = categoryId;
        params.hour = blockStart;
        params.durationSeconds = seconds;
        params.switchCount = 0;
        result.emplace_back(std::move(params));
    }
    return result;
}
