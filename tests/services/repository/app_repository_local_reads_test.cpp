/*
 * Seeds a fresh local store with sessions and tasks, then checks which ones the repository's local
 * reads return. Each test writes through the fixture straight into the store, awaits a read and
 * compares the ids, in order where a list is expected. Sessions are selected by date and time as
 * written, tasks by the instant they denote, so the two range tests mix UTC and local values on
 * days when the clocks change.
 */
#include "services/repository/app_repository.h"

#include "fakes/await_task.h"
#include "fakes/time_zone_guard.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace app_repository_local_reads_test {

namespace {

struct LocalReads : ::testing::Test {
    // Declared first, so it is constructed before the repository and destroyed after it. The
    // expected results depend on this zone's offsets: UTC+1 in winter, UTC+2 in summer.
    TimeZoneGuard zone{"Europe/Berlin"};
    QTemporaryDir dir;
    // Must follow dir: its path comes from there, and reverse destruction closes the repository
    // before the directory is removed.
    AppRepository repository{dir.filePath(QStringLiteral("reads"))};

    // The id doubles as the app name, so a read that returns app names can be checked against the
    // same labels.
    void session(const QString& id, std::optional<QString> user, const DateTime& start) {
        repository.localStore().upsert(
            AppSession({.id = id, .userId = std::move(user), .appName = id, .startTime = start}));
    }
    void task(const QString& id, const QString& status, std::optional<DateTime> start = std::nullopt,
              std::optional<DateTime> end = std::nullopt) {
        repository.localStore().upsert(
            Task({.id = id, .title = id, .status = status, .scheduledStart = start, .scheduledEnd = end}));
    }
    template <class R> static QStringList ids(const std::vector<R>& records) {
        QStringList out;
        for (const R& r : records)
            out << r.id.value_or(QString());
        return out;
    }
};

TEST_F(LocalReads, SessionsAreReadByTheWallClockTimeTheyWereStoredWith) {
    const DateTime from = DateTime::local(2025, 3, 30);
    const DateTime to = DateTime::local(2025, 3, 31);
    session(QStringLiteral("utc at the start"), QStringLiteral("me"),
            DateTime::utc(2025, 3, 30)); // local 01:00
    // Tells the two readings apart: as an instant it is 01:30 on the 31st, past the end, but its
    // written 23:30 on the 30th keeps it in.
    session(QStringLiteral("utc late"), QStringLiteral("me"),
            DateTime::utc(2025, 3, 30, 23, 30)); // local 31st
    // 02:30 does not exist on this day in Berlin, where 02:00 jumps to 03:00, yet the row must
    // still be found.
    session(QStringLiteral("the hour skipped"), QStringLiteral("me"), DateTime::utc(2025, 3, 30, 2, 30));
    session(QStringLiteral("a microsecond before"), QStringLiteral("me"), from.addMicroseconds(-1));
    session(QStringLiteral("at the end"), QStringLiteral("me"), to);
    session(QStringLiteral("utc at the end"), QStringLiteral("me"), DateTime::utc(2025, 3, 31));
    session(QStringLiteral("a microsecond after the start"), QStringLiteral("me"), from.addMicroseconds(1));
    session(QStringLiteral("nobody's"), std::nullopt, DateTime::local(2025, 3, 30, 12));
    session(QStringLiteral("another account's"), QStringLiteral("them"), DateTime::local(2025, 3, 30, 12));

    const auto read = [&](RecordOwner owner) {
        return ids(awaitTask(repository.localSessionsStartingBetween(from, to, std::move(owner))));
    };
    // The start is inclusive and the end exclusive. Rows without a user count for the signed-in
    // account too, and the order is that of insertion, not of time: 23:30 precedes 02:30.
    EXPECT_EQ(read(RecordOwner::user(QStringLiteral("me"))),
              (QStringList{"utc at the start", "utc late", "the hour skipped",
                           "a microsecond after the start", "nobody's"}));
    EXPECT_EQ(read(RecordOwner::user(std::nullopt)), QStringList{"nobody's"}); // signed out
    // The five above plus the other account's.
    EXPECT_EQ(read(RecordOwner::anyone()).size(), 6);
    // Without an end: everything from the start on; the names of what lies before it, apart.
    EXPECT_EQ(ids(awaitTask(repository.localSessionsStartingBetween(from, std::nullopt,
                                                                    RecordOwner::user(QStringLiteral("me")))))
                  .size(),
              7);
    EXPECT_EQ(awaitTask(repository.localSessionAppsBefore(from, RecordOwner::user(QStringLiteral("me")))),
              QStringList{"a microsecond before"});
}

TEST_F(LocalReads, TasksOfAStatusIncludeEveryTextThatNamesNoneAsBacklog) {
    for (const char* status :
         {"backlog", "completed", "scheduled", "archived", "Completed", "done", "zzz", ""})
        task(QString::fromLatin1(status).isEmpty() ? QStringLiteral("empty") : QString::fromLatin1(status),
             QString::fromLatin1(status));
    const auto read = [&](TaskStatus status) {
        return ids(awaitTask(repository.localTasksWithStatus(status)));
    };
    // Matching is exact and case-sensitive: "Completed" lands here, not under completed.
    EXPECT_EQ(read(TaskStatus::backlog),
              (QStringList{"backlog", "archived", "Completed", "done", "zzz", "empty"}));
    EXPECT_EQ(read(TaskStatus::completed), QStringList{"completed"});
    EXPECT_EQ(read(TaskStatus::scheduled), QStringList{"scheduled"});
}

TEST_F(LocalReads, TasksOverlappingARangeAreComparedAsInstants) {
    const DateTime from = DateTime::local(2025, 10, 26); // 25 hours long
    // Adding seconds rather than a calendar day ends the range at 23:00 local, an hour before
    // midnight.
    const DateTime to = from.addSeconds(86'400);
    // Touching a boundary is no overlap: this task and the next are both left out.
    task(QStringLiteral("ends at the start"), QStringLiteral("scheduled"), from.addSeconds(-3600), from);
    task(QStringLiteral("starts at the end"), QStringLiteral("scheduled"), to, to.addSeconds(3600));
    // The range is 22:00 UTC on the 25th to 22:00 UTC on the 26th (23:00 local).
    task(QStringLiteral("utc, written the day before"), QStringLiteral("scheduled"),
         DateTime::utc(2025, 10, 25, 22, 30), DateTime::utc(2025, 10, 25, 23, 0));
    task(QStringLiteral("utc, after the end"), QStringLiteral("scheduled"),
         DateTime::utc(2025, 10, 26, 22, 10), DateTime::utc(2025, 10, 26, 22, 20)); // 23:10 local
    // Runs from 21:30 to 22:30 UTC, so it crosses the end at 22:00 and still counts.
    task(QStringLiteral("local, in the last hour"), QStringLiteral("scheduled"),
         DateTime::local(2025, 10, 26, 22, 30), DateTime::local(2025, 10, 26, 23, 30));
    task(QStringLiteral("spans it"), QStringLiteral("completed"), from.addDays(-20), to.addDays(20));
    // Starts inside the range but has no end, so it is not returned.
    task(QStringLiteral("start only"), QStringLiteral("backlog"), from.addSeconds(3600));
    EXPECT_EQ(ids(awaitTask(repository.localTasksOverlapping(from, to))),
              (QStringList{"utc, written the day before", "local, in the last hour", "spans it"}));
}

} // namespace

} // namespace app_repository_local_reads_test
