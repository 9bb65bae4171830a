#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/daily_summary.h"
#include "models/hourly_category_aggregate.h"
#include "services/reports/focus_trend_data_point.h"
#include "services/reports/report_assembly.h"
#include "services/reports/report_data.h"
#include "services/reports/report_range.h"
#include "services/tracking/effective_categories.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the reports screen shows, derived from one computation's report data, the daily summaries
// and today's sessions. Side-effect free; "now" is passed in.
namespace ReportFigures {

// The metrics of the local day of `day` with the summary attributed to it (null when there is none):
// ReportAssembly::resolveMetricsForDay with the screen's inputs bound.
using MetricsOfDay = std::function<DayMetrics(const DateTime& day, const DailySummary* summary)>;

// The focus trend's points, oldest first: the seven days up to the selected day (daily, weekly), the
// days of the month (monthly) or the twelve months of the range (yearly).
std::vector<FocusTrendDataPoint> trendPoints(ReportInterval interval, const ReportRange& current,
                                             const std::vector<DailySummary>& summaries,
                                             const MetricsOfDay& metricsOf);

// The day metrics the insights average over: the selected day alone (daily), else every calendar day
// of the current range.
std::vector<DayMetrics> periodDayMetrics(ReportInterval interval, const DateTime& selectedDate,
                                         const ReportRange& current,
                                         const ReportAssembly::SpanSummaries& currentSummaries,
                                         const MetricsOfDay& metricsOf);

// The six figures of the insights panel.
struct Insights {
    double averageScore = 0;
    double focusDurationHours = 0;
    double loggedHours = 0;
    double switchesPerHour = 0;
    double meetingLoadPercent = 0;
    QString peakHourLabel;
    friend bool operator==(const Insights&, const Insights&) = default;
};

struct InsightsInput {
    ReportInterval interval = ReportInterval::daily;
    DateTime selectedDate;
    DateTime now;
    std::vector<DayMetrics> periodMetrics;
    PeriodCategoryData currentPeriod;
    const std::vector<AppSession>* todaySessions = nullptr;
    const std::vector<HourlyCategoryAggregate>* currentAggs = nullptr;
    const EffectiveCategories* categories = nullptr;
};
Insights insights(const InsightsInput& input);

// The hours per functional group of `sessions`, grouped as their blocks would be: the effective category
// of a session's id, else its own; Miscellaneous and Do Not Track in Miscellaneous.
PeriodCategoryData sessionPeriod(const std::vector<AppSession>& sessions, const EffectiveCategories& categories);
// Whether the report shows the present day, whose figures all come from today's sessions: the stored
// blocks of the day are written at other moments, and a chart from them beside a logged time from the
// sessions would not add up.
bool showsToday(ReportInterval interval, const DateTime& selectedDate, const DateTime& now);

// The local hour (0..23) with the most Deep Work seconds, the earliest of equal ones; none without any.
std::optional<int> peakFocusHour(const std::vector<HourlyCategoryAggregate>& aggregates,
                                 const EffectiveCategories& categories);
// "12:00 AM", "9:00 AM", "12:00 PM", "3:00 PM"; "No Focus" without a peak.
QString peakHourLabel(std::optional<int> hour);

// One ranked list of the habit spotlight: names with their seconds, largest first, and the category
// shown for each name (the stored category of its first session that has one).
struct RankedUsage {
    std::vector<std::pair<QString, qint64>> entries;
    std::map<QString, std::shared_ptr<const Category>> categories;
};
struct TopUsage {
    RankedUsage apps;    // sessions without a web domain, by application name
    RankedUsage domains; // browser sessions whose title names a domain, by domain
};
// From the sessions of the range in store order; sessions without seconds count nowhere.
TopUsage topUsage(const std::vector<AppSession>& sessions);

// The category allocation chart's captions of the previous and the current period.
std::pair<QString, QString> comparisonLabels(ReportInterval interval, const DateTime& selectedDate);

} // namespace ReportFigures
