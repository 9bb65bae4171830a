#pragma once

#include "services/reports/report_record_source.h"

#include <stdexcept>
#include <vector>

// The reports' records in memory: each read gives the rows within its span, in the order kept; a read
// fails while `failing` is set.
class MemoryReportRecords : public ReportRecordSource {
  public:
    std::vector<HourlyCategoryAggregate> aggregates;
    std::vector<AppSession> sessions;
    bool failing = false;

    QCoro::Task<std::vector<HourlyCategoryAggregate>> aggregatesIn(DateTime start, DateTime end) override {
        if (failing)
            throw std::runtime_error("disk I/O error");
        co_return within(aggregates, start, end, [](const HourlyCategoryAggregate& row) { return row.hour; });
    }
    QCoro::Task<std::vector<AppSession>> sessionsIn(DateTime start, DateTime end) override {
        co_return within(sessions, start, end, [](const AppSession& session) { return session.startTime; });
    }

  private:
    template <class T, class TimeOf>
    static std::vector<T> within(const std::vector<T>& rows, const DateTime& start, const DateTime& end,
                                 TimeOf timeOf) {
        std::vector<T> out;
        for (const T& row : rows)
            if (!(timeOf(row) < start) && !(end < timeOf(row)))
                out.push_back(row);
        return out;
    }
};
