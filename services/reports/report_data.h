#pragma once

#include "models/app_session.h"
#include "models/hourly_category_aggregate.h"

#include <vector>

// Hours of one period per functional group.
struct PeriodCategoryData {
    double deepWorkHours = 0;
    double operationsHours = 0;
    double personalHours = 0;
    double miscellaneousHours = 0;

    double total() const { return deepWorkHours + operationsHours + personalHours + miscellaneousHours; }
    friend bool operator==(const PeriodCategoryData&, const PeriodCategoryData&) = default;
};

// The figures of one day as the reports show them.
struct DayMetrics {
    double contextSwitches = 0;
    double efficiencyScore = 0; // 0..100
    double focusHours = 0;
    friend bool operator==(const DayMetrics&, const DayMetrics&) = default;
};

// What one computation of the reports reads from the store: the records, or fewer that give the same
// figures (ReportRecordSource's totals: rows of one category merged, sessions of one window merged).
struct ReportData {
    // The category aggregates of the current range; on the present day the running block is live.
    std::vector<HourlyCategoryAggregate> currentAggs;
    // The same for the previous range (only their seconds per category count).
    std::vector<HourlyCategoryAggregate> previousAggs;
    // The sessions that began in the current range; those of the present day are today's list.
    std::vector<AppSession> currentSessions;
};
