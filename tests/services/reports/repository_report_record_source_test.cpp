#include "services/reports/repository_report_record_source.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

HourlyCategoryAggregate block(const QString& id, const DateTime& hour, const std::optional<QString>& userId) {
    HourlyCategoryAggregate::Params p;
    p.id = id;
    p.userId = userId;
    p.categoryId = 1;
    p.hour = hour;
    p.durationSeconds = 600;
    return HourlyCategoryAggregate(std::move(p));
}

TEST(RepositoryReportRecordSource, ReadsTheSpanOfTheUsersOwnRecordsFromTheLocalStore) {
    QTemporaryDir dir;
    auto repository = std::make_shared<AppRepository>(dir.path());
    const DateTime start = DateTime::local(2025, 3, 3);
    const DateTime end = DateTime::local(2025, 3, 3, 23, 59, 59, 999);
    const QString me = QStringLiteral("user-1");
    for (const auto& row :
         {block("mine", start, me), block("nobodys", end, std::nullopt),
          block("other-user", start, QStringLiteral("user-2")), block("later", end.addMilliseconds(1), me)})
        awaitTask(repository->upsert(row));
    for (const auto& session :
         {sample::session(start, 60), sample::session(end, 60, nullptr, QStringLiteral("user-2")),
          sample::session(start.addSeconds(-1), 60)})
        awaitTask(repository->upsert(session));

    RepositoryReportRecordSource source(repository, me);
    QStringList ids;
    for (const auto& row : awaitTask(source.aggregatesIn(start, end)))
        ids << *row.id;
    EXPECT_EQ(ids, QStringList({"mine", "nobodys"}));
    const auto sessions = awaitTask(source.sessionsIn(start, end));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].startTime, start);
}

} // namespace
