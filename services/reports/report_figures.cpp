/*
 * Computes the trend points, insights, peak hour and top usage lists from records that were read
 * beforehand. The figures of a single day come from the metricsOf callback: trendPoints and
 * periodDayMetrics walk the calendar days, find each day's summary through SpanSummaries and pass
 * both on. insights then combines such day metrics with hours per functional group, taken from
 * sessionPeriod for the present day and from the period's blocks otherwise, and gets its peak from
 * peakFocusHour and peakHourLabel. Results depend on the arguments alone, so the caller has to
 * fill InsightsInput before calling insights.
 */
#include "services/reports/report_figures.h"

#include "services/metrics/chart_data_helper.h"
#include "services/metrics/usage_totals.h"
#include "utils/us_date_format.h"

#include <algorithm>
#include <array>

namespace ReportFigures {

namespace {

// Compares local calendar dates, not distance in time: 23:59 and 00:01 two minutes later are
// different days, while 00:01 and 23:59 of one date are the same.
bool isSameDay(const DateTime& a, const DateTime& b) {
    const DateTime::Fields x = a.toLocal().fields();
    const DateTime::Fields y = b.toLocal().fields();
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// The score comes before the hours in the initializer. Both are doubles, so swapping them would
// still compile and mix up the two curves.
FocusTrendDataPoint pointOf(const QString& label, const DateTime& day, const DayMetrics& metrics) {
    return FocusTrendDataPoint{label, metrics.efficiencyScore, metrics.focusHours, day};
}

// The seven days ending with `last`, each looked up in `summaries`.
std::vector<FocusTrendDataPoint> lastSevenDays(const DateTime& last,
                                               const ReportAssembly::SpanSummaries& summaries,
                                               const MetricsOfDay& metricsOf) {
    std::vector<FocusTrendDataPoint> points;
    // Counting k down gives the oldest day first: with `last` on 10 March the points run from 4 to
    // 10 March.
    for (int k = 6; k >= 0; --k) {
        const DateTime day = last.addDays(-k);
        // A day without a summary still gets its point; metricsOf then receives null and decides
        // the figures.
        points.push_back(
            pointOf(formatUsDate(day, QStringLiteral("ddd")), day, metricsOf(day, summaries.forDay(day))));
    }
    return points;
}

} // namespace

std::vector<FocusTrendDataPoint> trendPoints(ReportInterval interval, const ReportRange& current,
                                             const std::vector<DailySummary>& summaries,
                                             const MetricsOfDay& metricsOf) {
    switch (interval) {
    case ReportInterval::daily:
        // The daily range holds one day, so the lookup span is widened by six days to cover the
        // other points. `summaries` has to reach back that far too, or those days are resolved
        // without a summary.
        return lastSevenDays(current.start,
                             ReportAssembly::SpanSummaries(summaries, current.start.addDays(-6), current.end),
                             metricsOf);
    case ReportInterval::weekly:
        // The weekly range already covers the seven days, and its end lies on the selected day, so
        // the walk back starts from the end.
        return lastSevenDays(current.end,
                             ReportAssembly::SpanSummaries(summaries, current.start, current.end), metricsOf);
    case ReportInterval::monthly: {
        const ReportAssembly::SpanSummaries span(summaries, current.start, current.end);
        const DateTime first = current.start.toLocal();
        std::vector<FocusTrendDataPoint> points;
        // The count comes from the calendar, not from the summaries: February 2024 gives 29
        // points, whether or not each day has data.
        const int days = ReportRanges::daysInMonth(first.year(), first.month());
        for (int d = 1; d <= days; ++d) {
            const DateTime day = DateTime::local(first.year(), first.month(), d);
            points.push_back(pointOf(QString::number(d), day, metricsOf(day, span.forDay(day))));
        }
        return points;
    }
    case ReportInterval::yearly: {
        const ReportAssembly::SpanSummaries span(summaries, current.start, current.end);
        const DateTime first = current.start.toLocal();
        std::vector<FocusTrendDataPoint> points;
        for (int m = 0; m < 12; ++m) {
            // The twelve months usually cross a year boundary, and DateTime::local carries the
            // excess over: from April 2023, m = 9 asks for month 13 of 2023 and gets January 2024.
            const DateTime monthStart = DateTime::local(first.year(), first.month() + m, 1);
            const DateTime monthEnd =
                DateTime::local(monthStart.year(), monthStart.month() + 1, 1).addMilliseconds(-1);
            // Narrows the summaries held by the year's span to this month, so the day lookups
            // below search one month only.
            const ReportAssembly::SpanSummaries month(span.summaries(), monthStart, monthEnd);
            double scoreSum = 0;
            double hours = 0;
            const std::vector<DateTime> days = ReportRanges::calendarDays(monthStart, monthEnd);
            for (const DateTime& day : days) {
                const DayMetrics metrics = metricsOf(day, month.forDay(day));
                scoreSum += metrics.efficiencyScore;
                hours += metrics.focusHours;
            }
            // The score is a mean over the calendar days of the month, while the hours are a sum.
            // Days without activity count in the divisor: 15 days at 60 and 15 at 0 give 30, not
            // 60.
            const double score = days.empty() ? 0 : scoreSum / double(days.size());
            points.push_back(FocusTrendDataPoint{formatUsDate(monthStart, QStringLiteral("MMM")), score,
                                                 hours, monthStart});
        }
        return points;
    }
    }
    // Reached only with a value outside the enumeration, since each case returns.
    return {};
}

std::vector<DayMetrics> periodDayMetrics(ReportInterval interval, const DateTime& selectedDate,
                                         const ReportRange& current,
                                         const ReportAssembly::SpanSummaries& currentSummaries,
                                         const MetricsOfDay& metricsOf) {
    // The daily span holds a single day, so its first summary is taken without a lookup by date.
    if (interval == ReportInterval::daily)
        return {metricsOf(selectedDate, currentSummaries.first())};
    std::vector<DayMetrics> metrics;
    // Days without a summary stay in the list, so that the average in insights divides by the
    // number of calendar days.
    for (const DateTime& day : ReportRanges::calendarDays(current.start, current.end))
        metrics.push_back(metricsOf(day, currentSummaries.forDay(day)));
    return metrics;
}

PeriodCategoryData sessionPeriod(const std::vector<AppSession>& sessions, const EffectiveCategories& categories) {
    // The functional group of a session as its blocks would have it: the effective category of its id,
    // else its own; Miscellaneous and Do Not Track in Miscellaneous.
    qint64 deepWork = 0, operations = 0, personal = 0, miscellaneous = 0;
    for (const AppSession& session : sessions) {
        // A session without a duration counts as zero and is skipped, as is one with a negative
        // duration, which would otherwise reduce its group.
        const qint64 seconds = session.durationSeconds.value_or(0);
        if (seconds <= 0)
            continue;
        const std::optional<qint64> id = derivedCategoryId(session.categoryId, session.category);
        // An id unknown to the effective categories falls back to the session's own category. That
        // one may be missing as well, so getFunctionalGroup can be called with null.
        const Category* category = id ? categories.find(*id) : nullptr;
        if (!category)
            category = session.category.get();
        // These two ids are settled before any category is consulted, so an effective category
        // stored under them cannot move their time to another group. An empty id equals neither
        // number.
        const QString group = id == 9 || id == 10 ? ChartDataHelper::kMiscellaneous
                                                  : ChartDataHelper::getFunctionalGroup(category);
        // Any group other than the three named ones ends up in the last branch, so the four sums
        // together hold all seconds that were counted.
        if (group == ChartDataHelper::kDeepWork)
            deepWork += seconds;
        else if (group == ChartDataHelper::kOperations)
            operations += seconds;
        else if (group == ChartDataHelper::kPersonal)
            personal += seconds;
        else
            miscellaneous += seconds;
    }
    // Seconds are summed as integers and converted once at the end, which keeps rounding out of
    // the sums: 5400 seconds become 1.5 hours.
    const auto hours = [](qint64 seconds) { return double(seconds) / 3600.0; };
    return {hours(deepWork), hours(operations), hours(personal), hours(miscellaneous)};
}

bool showsToday(ReportInterval interval, const DateTime& selectedDate, const DateTime& now) {
    return interval == ReportInterval::daily && isSameDay(selectedDate, now);
}

Insights insights(const InsightsInput& input) {
    Insights out;
    // The test of showsToday, with one more condition: front() below must not be called on an
    // empty vector.
    const bool todayView = input.interval == ReportInterval::daily &&
                           isSameDay(input.selectedDate, input.now) && !input.periodMetrics.empty();
    // A share's part and its whole come from the same records: today's sessions in the today view, the
    // period's blocks otherwise. Blocks and sessions are written at different moments, so a part taken
    // from one and a whole from the other could pass the whole.
    double operationsHours = input.currentPeriod.operationsHours;
    if (todayView) {
        out.focusDurationHours = input.periodMetrics.front().focusHours;
        // Empty objects replace null pointers. As both arms of each conditional are then lvalues
        // of the same type, the session list is passed on without a copy.
        static const EffectiveCategories none;
        static const std::vector<AppSession> noSessions;
        const PeriodCategoryData today = sessionPeriod(input.todaySessions ? *input.todaySessions : noSessions,
                                                       input.categories ? *input.categories : none);
        out.loggedHours = today.total();
        operationsHours = today.operationsHours;
    } else {
        out.focusDurationHours = input.currentPeriod.deepWorkHours;
        out.loggedHours = input.currentPeriod.total();
    }
    double scoreSum = 0;
    double switches = 0;
    // Scores are averaged over the days, whereas switches are added up, because they are divided
    // by the hours of the whole period.
    for (const DayMetrics& day : input.periodMetrics) {
        scoreSum += day.efficiencyScore;
        switches += day.contextSwitches;
    }
    out.averageScore = input.periodMetrics.empty() ? 0 : scoreSum / double(input.periodMetrics.size());
    // Without logged time both ratios keep their default of 0 instead of dividing by zero. With 8
    // logged hours, 40 switches give 5 per hour and 3 operations hours give 37.5 percent.
    if (out.loggedHours > 0) {
        out.switchesPerHour = switches / out.loggedHours;
        out.meetingLoadPercent = operationsHours / out.loggedHours * 100.0;
    }
    static const EffectiveCategories none;
    // The peak is read from the blocks in the today view too, as peakFocusHour works on
    // aggregates. Without aggregates the hour is empty and the label says so.
    out.peakHourLabel = peakHourLabel(
        input.currentAggs ? peakFocusHour(*input.currentAggs, input.categories ? *input.categories : none)
                          : std::nullopt);
    return out;
}

std::optional<int> peakFocusHour(const std::vector<HourlyCategoryAggregate>& aggregates,
                                 const EffectiveCategories& categories) {
    std::array<qint64, 24> seconds{};
    // Blocks come day by day: the local midnight is looked up once per day, and on a day of 24 hours
    // the hour follows from the distance to it. A day with a clock change asks for every block.
    std::int64_t dayFrom = 1, dayTo = 0;
    bool plainDay = false;
    for (const HourlyCategoryAggregate& row : aggregates) {
        if (row.durationSeconds <= 0 ||
            ReportAssembly::functionalGroup(row, categories) != ChartDataHelper::kDeepWork)
            continue;
        const std::int64_t us = row.hour.microsecondsSinceEpoch();
        // Rows out of day order still land in the right hour; they only cost more lookups.
        if (us < dayFrom || us >= dayTo) {
            const DateTime day = row.hour.toLocal().startOfDay();
            dayFrom = day.microsecondsSinceEpoch();
            dayTo = day.addDays(1).microsecondsSinceEpoch();
            // On a day of 23 or 25 hours the distance no longer matches the clock: when 02:00
            // jumps to 03:00, the block at 03:00 lies only two hours after midnight.
            plainDay = dayTo - dayFrom == 86'400'000'000LL;
        }
        // On a plain day 14:30 lies 52,200,000,000 microseconds after midnight, and the integer
        // division gives hour 14.
        const int hour = plainDay ? int((us - dayFrom) / 3'600'000'000LL) : row.hour.toLocal().hour();
        seconds[size_t(std::clamp(hour, 0, 23))] += row.durationSeconds;
    }
    std::optional<int> peak;
    // The strict comparison keeps the earliest of equal hours: with 3600 seconds at both 9 and 14
    // the peak is 9. Hours without seconds are passed over, so the result stays empty when nothing
    // was counted.
    for (int h = 0; h < 24; ++h)
        if (seconds[size_t(h)] > 0 && (!peak || seconds[size_t(h)] > seconds[size_t(*peak)]))
            peak = h;
    return peak;
}

QString peakHourLabel(std::optional<int> hour) {
    if (!hour)
        return QStringLiteral("No Focus");
    // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 15 becomes 3.
    const int h = *hour % 12 == 0 ? 12 : *hour % 12;
    return QStringLiteral("%1:00 %2").arg(h).arg(*hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

TopUsage topUsage(const std::vector<AppSession>& sessions) {
    TopUsage top;
    std::map<QString, qint64> apps, domains;
    for (const UsageTotals::Use& use : UsageTotals::usesOf(sessions)) {
        // Applications and domains are totalled in separate maps, so an application and a domain
        // of the same name do not merge.
        const QString& name = use.domain ? *use.domain : use.session->appName;
        (use.domain ? domains : apps)[name] += use.seconds;
        auto& shown = use.domain ? top.domains.categories : top.apps.categories;
        // The first category found for a name stays. A name first seen without one is entered with
        // null and filled by a later session: null, A, B ends as A.
        auto it = shown.find(name);
        if (it == shown.end())
            shown.emplace(name, use.session->category);
        else if (!it->second)
            it->second = use.session->category;
    }
    const auto ranked = [](const std::map<QString, qint64>& totals) {
        // The map delivers names in sorted order and the stable sort keeps it among equal totals,
        // so ties come out the same way each time.
        std::vector<std::pair<QString, qint64>> list(totals.begin(), totals.end());
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return list;
    };
    top.apps.entries = ranked(apps);
    top.domains.entries = ranked(domains);
    return top;
}

std::pair<QString, QString> comparisonLabels(ReportInterval interval, const DateTime& selectedDate) {
    switch (interval) {
    case ReportInterval::daily: {
        const DateTime day = selectedDate.toLocal();
        // The daily captions are real dates, and the step back is a calendar day: for 1 March 2024
        // they are "Feb 29" and "Mar 1".
        return {formatUsDate(day.addDays(-1), QStringLiteral("MMM d")),
                formatUsDate(day, QStringLiteral("MMM d"))};
    }
    case ReportInterval::weekly:
        return {QStringLiteral("Prev Week"), QStringLiteral("This Week")};
    case ReportInterval::monthly:
        return {QStringLiteral("Prev Month"), QStringLiteral("This Month")};
    case ReportInterval::yearly:
        return {QStringLiteral("Prev Year"), QStringLiteral("This Year")};
    }
    return {};
}

} // namespace ReportFigures
