#pragma once

#include "services/metrics/chart_data_helper.h"
#include "services/reports/report_range.h"

#include <vector>

// The reports' aggregate assembly read literally: for every day of the range, a pass over every stored
// row comparing its local date. The benchmark measures the grouped form against it and the tests check
// that both give the same rows in the same order.
inline std::vector<HourlyCategoryAggregate>
plainAggregatesForRange(const std::vector<HourlyCategoryAggregate>& all, const ReportRange& range,
                        const std::vector<AppSession>& todaySessions, const DateTime& now) {
    std::vector<HourlyCategoryAggregate> walked;
    const DateTime localNow = now.toLocal();
    for (const DateTime& day : ReportRanges::calendarDays(range.start, range.end)) {
        std::vector<HourlyCategoryAggregate> ofDay;
        for (const HourlyCategoryAggregate& row : all) {
            const DateTime local = row.hour.toLocal();
            if (local.year() == day.year() && local.month() == day.month() && local.day() == day.day())
                ofDay.push_back(row);
        }
        if (day.year() == localNow.year() && day.month() == localNow.month() && day.day() == localNow.day())
            ofDay = ChartDataHelper::getAggregatesForDay(todaySessions, ofDay, day, now);
        walked.insert(walked.end(), ofDay.begin(), ofDay.end());
    }
    std::vector<HourlyCategoryAggregate> result;
    for (HourlyCategoryAggregate& row : walked)
        if (!(row.hour < range.start) && !(range.end < row.hour))
            result.push_back(std::move(row));
    return result;
}
