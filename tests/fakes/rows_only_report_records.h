#pragma once

#include "services/reports/report_record_source.h"

#include <memory>
#include <utility>

// Another source's records one by one, without its totals: the report as it was read row by row.
class RowsOnlyReportRecords final : public ReportRecordSource {
  public:
    explicit RowsOnlyReportRecords(std::shared_ptr<ReportRecordSource> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::vector<HourlyCategoryAggregate>> aggregatesIn(DateTime start, DateTime end) override {
        return m_inner->aggregatesIn(start, end);
    }
    QCoro::Task<std::vector<AppSession>> sessionsIn(DateTime start, DateTime end) override {
        return m_inner->sessionsIn(start, end);
    }

  private:
    std::shared_ptr<ReportRecordSource> m_inner;
};
