/*
 * Checks that the report source reads from the local store just the records of a span, both ends
 * included, that belong to the user or to nobody. The first test places records on and next to the
 * edges of one day. The second compares the source over a seeded year with a plain filter over
 * whole tables, so the two must agree on content and on order.
 */
#include "services/reports/repository_report_record_source.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "fakes/seeded_history.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace repository_report_record_source_test {

namespace {

// Only the id, the hour and the user vary; the category and the duration play no part in the
// selection.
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
    // The last millisecond of the day, still inside the span: a record one millisecond later must
    // stay out.
    const DateTime end = DateTime::local(2025, 3, 3, 23, 59, 59, 999);
    const QString me = QStringLiteral("user-1");
    // Two rows must be found, one on each end of the span. The other two each fail on one point
    // alone: the wrong user, or a start one millisecond past the end.
    for (const auto& row :
         {block("mine", start, me), block("nobodys", end, std::nullopt),
          block("other-user", start, QStringLiteral("user-2")), block("later", end.addMilliseconds(1), me)})
        awaitTask(repository->upsert(row));
    // Only the first session qualifies: the second has the right time but another user, the third
    // starts a second too early.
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
    // Asserted, because the next line reads the first element.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].startTime, start);
}

// What the source gave when it read whole tables: the user's and nobody's records of the span, both
// ends included, in store order.
template <class T, class TimeOf>
QStringList scanIds(std::vector<T> records, const QString& me, const DateTime& start, const DateTime& end,
                    TimeOf timeOf) {
    // A time equal to either end passes, as the filter rejects only what is strictly before the
    // start or strictly after the end. Records must carry an id.
    QStringList ids;
    for (const T& r : records)
        if ((!r.userId || r.userId == me) && !(timeOf(r) < start) && !(end < timeOf(r)))
            ids << *r.id;
    return ids;
}

// Keeps the order of the records, so comparing two lists also compares their order.
template <class T> QStringList idsOf(const std::vector<T>& records) {
    QStringList ids;
    for (const T& r : records)
        ids << *r.id;
    return ids;
}

// Both tables are read whole once, before the source is asked, and serve as the reference for
// every span.
TEST(RepositoryReportRecordSource, SpansOfASeededYearHoldWhatTheWholeTablesHold) {
    SeededHistory h;
    LocalStore& store = h.repository->localStore();
    const auto allSessions = store.get<AppSession>();
    const auto allBlocks = store.get<HourlyCategoryAggregate>();
    RepositoryReportRecordSource source(h.repository, h.me);
    // Each span is chosen for an edge: days of 23 and 25 hours, a change of year, an end that
    // falls on a stored time, and ends given in UTC instead of local time.
    const struct {
        const char* what;
        DateTime start, end;
    } spans[] = {
        {"the day the clock skips an hour", DateTime::local(2025, 3, 30),
         DateTime::local(2025, 3, 30, 23, 59, 59, 999)},
        {"the day the clock repeats an hour", DateTime::local(2025, 10, 26),
         DateTime::local(2025, 10, 26, 23, 59, 59, 999)},
        {"a week across new year", DateTime::local(2025, 12, 29),
         DateTime::local(2026, 1, 4, 23, 59, 59, 999)},
        {"ends exactly on a stored start", DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 2, 8)},
        {"a UTC span", DateTime::utc(2025, 2, 1, 22, 45), DateTime::utc(2025, 2, 3, 23, 15)},
        {"the whole year", DateTime::local(2025, 1, 1), DateTime::local(2025, 12, 31, 23, 59, 59, 999)},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.what);
        EXPECT_EQ(idsOf(awaitTask(source.sessionsIn(span.start, span.end))),
                  scanIds(allSessions, h.me, span.start, span.end,
                          [](const AppSession& s) { return s.startTime; }));
        EXPECT_EQ(idsOf(awaitTask(source.aggregatesIn(span.start, span.end))),
                  scanIds(allBlocks, h.me, span.start, span.end,
                          [](const HourlyCategoryAggregate& a) { return a.hour; }));
    }
}

} // namespace

} // namespace repository_report_record_source_test
