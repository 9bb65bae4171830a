#pragma once

#include "services/reports/report_record_source.h"
#include "services/repository/local_totals.h"

#include <QString>

#include <memory>
#include <optional>

class AppRepository;

// The reports' records read from the local store only (never the cloud): the rows of the signed-in
// user and rows that belong to nobody, as every read model shows them. Each read takes only the span,
// through the index of the record's time, so a year's range walk costs a year, not the whole history;
// the totals are added up as the index yields them (the blocks' on `walker`'s thread when it has a
// worker, the sessions' on `sessionsWalker`'s, else on `walker`'s: two threads add them up side by
// side), so a year
// costs a few hundred records, not a hundred thousand.
class RepositoryReportRecordSource final : public ReportRecordSource {
  public:
    RepositoryReportRecordSource(std::shared_ptr<AppRepository> repository, std::optional<QString> userId,
                                 LocalTotals::Walker walker = {}, LocalTotals::Walker sessionsWalker = {});

    QCoro::Task<std::vector<HourlyCategoryAggregate>> aggregatesIn(DateTime start, DateTime end) override;
    QCoro::Task<std::vector<AppSession>> sessionsIn(DateTime start, DateTime end) override;
    QCoro::Task<std::vector<HourlyCategoryAggregate>>
    aggregateTotalsIn(DateTime start, DateTime end, DateTime today, bool hourOfDay) override;
    QCoro::Task<std::vector<AppSession>> sessionTotalsIn(DateTime start, DateTime end) override;

  private:
    std::shared_ptr<AppRepository> m_repository;
    std::optional<QString> m_userId;
    LocalTotals::Walker m_walker;
    LocalTotals::Walker m_sessionsWalker;
};
