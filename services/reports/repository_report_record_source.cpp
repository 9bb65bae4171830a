/*
 * Answers the reports' record queries from the local repository, for the records of one user. Each
 * method turns the inclusive end of a span into an exclusive one with afterEnd. The two plain
 * reads go to the repository directly, while the two totals reads go through LocalTotals, each
 * with its own walker.
 */
#include "services/reports/repository_report_record_source.h"

#include "services/repository/app_repository.h"
#include "services/repository/local_totals.h"
#include "services/tracking/url_domain.h"

namespace {

// A span's end belongs to it: the first instant after it bounds the read.
DateTime afterEnd(const DateTime& end) {
    // One microsecond is the smallest step of DateTime used here: an end of 23:59:59.999 still
    // takes in a record stamped exactly then.
    return end.addMicroseconds(1);
}

} // namespace

// Without a worker of its own the sessions walker becomes a copy of the other one. The fallback
// reads m_walker because the parameter has been moved from by then, so m_walker has to be
// initialised first; the declaration order in the class decides that.
RepositoryReportRecordSource::RepositoryReportRecordSource(std::shared_ptr<AppRepository> repository,
                                                           std::optional<QString> userId,
                                                           LocalTotals::Walker walker,
                                                           LocalTotals::Walker sessionsWalker)
    : m_repository(std::move(repository)), m_userId(std::move(userId)), m_walker(std::move(walker)),
      m_sessionsWalker(sessionsWalker.worker ? std::move(sessionsWalker) : m_walker) {}

QCoro::Task<std::vector<HourlyCategoryAggregate>> RepositoryReportRecordSource::aggregatesIn(DateTime start,
                                                                                             DateTime end) {
    // The frame keeps the repository: the source may go while the read runs.
    const std::shared_ptr<AppRepository> repository = m_repository;
    // Owner and end are named locals of the coroutine frame, so they stay valid until the awaited
    // read has finished.
    const RecordOwner owner = RecordOwner::user(m_userId);
    const DateTime to = afterEnd(end);
    co_return co_await repository->localBlocksBetween<HourlyCategoryAggregate>(start, to, owner);
}

QCoro::Task<std::vector<AppSession>> RepositoryReportRecordSource::sessionsIn(DateTime start, DateTime end) {
    // A copy held for the same reason as in aggregatesIn.
    const std::shared_ptr<AppRepository> repository = m_repository;
    const RecordOwner owner = RecordOwner::user(m_userId);
    const DateTime to = afterEnd(end);
    co_return co_await repository->localSessionsStartedBetween(start, to, owner);
}

QCoro::Task<std::vector<HourlyCategoryAggregate>>
RepositoryReportRecordSource::aggregateTotalsIn(DateTime start, DateTime end, DateTime today,
                                                bool hourOfDay) {
    // `today` is passed along because the rows of that day must come back unmerged.
    co_return co_await LocalTotals::categoriesBetween(m_repository, start, afterEnd(end), hourOfDay, today,
                                                      RecordOwner::user(m_userId), m_walker);
}

// The titles of browser sessions have to survive the merging, since the domains are later read
// from them; isBrowserApp tells LocalTotals which applications that concerns.
QCoro::Task<std::vector<AppSession>> RepositoryReportRecordSource::sessionTotalsIn(DateTime start,
                                                                                   DateTime end) {
    // Only a browser's title names a domain: the titles of other applications are summed together.
    co_return co_await LocalTotals::sessionsBetween(
        m_repository, start, afterEnd(end), RecordOwner::user(m_userId), isBrowserApp, m_sessionsWalker);
}
