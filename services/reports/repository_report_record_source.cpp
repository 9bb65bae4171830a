#include "services/reports/repository_report_record_source.h"

#include "services/repository/app_repository.h"

namespace {

// Keeps the records of `userId` and those of nobody whose `time` lies within [start, end].
template <class T, class TimeOf>
std::vector<T> keepOwnInSpan(std::vector<T> records, const std::optional<QString>& userId,
                             const DateTime& start, const DateTime& end, TimeOf timeOf) {
    std::erase_if(records, [&](const T& record) {
        const DateTime& time = timeOf(record);
        return (record.userId && record.userId != userId) || time < start || time > end;
    });
    return records;
}

} // namespace

RepositoryReportRecordSource::RepositoryReportRecordSource(std::shared_ptr<AppRepository> repository,
                                                           std::optional<QString> userId)
    : m_repository(std::move(repository)), m_userId(std::move(userId)) {}

QCoro::Task<std::vector<HourlyCategoryAggregate>> RepositoryReportRecordSource::aggregatesIn(DateTime start,
                                                                                             DateTime end) {
    // The frame keeps the repository: the source may go while the read runs.
    const std::shared_ptr<AppRepository> repository = m_repository;
    const std::optional<QString> userId = m_userId;
    std::vector<HourlyCategoryAggregate> rows =
        co_await repository->get<HourlyCategoryAggregate>(ReadPolicy::localOnly);
    co_return keepOwnInSpan(std::move(rows), userId, start, end,
                            [](const HourlyCategoryAggregate& row) -> const DateTime& { return row.hour; });
}

QCoro::Task<std::vector<AppSession>> RepositoryReportRecordSource::sessionsIn(DateTime start, DateTime end) {
    const std::shared_ptr<AppRepository> repository = m_repository;
    const std::optional<QString> userId = m_userId;
    std::vector<AppSession> sessions = co_await repository->get<AppSession>(ReadPolicy::localOnly);
    co_return keepOwnInSpan(std::move(sessions), userId, start, end,
                            [](const AppSession& session) -> const DateTime& { return session.startTime; });
}
