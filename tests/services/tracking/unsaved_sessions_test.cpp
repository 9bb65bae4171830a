#include "services/tracking/unsaved_sessions.h"

#include "models/app_session.h"
#include "models/hourly_category_aggregate.h"
#include "platform/prefs/preferences_store.h"
#include "services/repository/app_repository.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "services/tracking/unsaved_sessions_file.h"
#include "storage/app_session_adapter.h"

#include "fakes/at_first_insert.h"
#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/scripted_window_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <utility>

namespace unsaved_sessions_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kUserA = QStringLiteral("user-a");
const QString kUserB = QStringLiteral("user-b");

DateTime at(int day, int h, int m, int s = 0) {
    return DateTime::local(2026, 3, day, h, m, s);
}

AppSession kept(const QString& id, const QString& user, const DateTime& start, qint64 seconds) {
    return AppSession({.id = id,
                       .userId = user,
                       .appName = QStringLiteral("Code"),
                       .windowTitle = QStringLiteral("a.cpp"),
                       .startTime = start,
                       .endTime = start.addSeconds(seconds),
                       .durationSeconds = seconds});
}

// A kept entry as the file holds it.
Json entryOf(const AppSession& session) {
    return Json{{"session", adapterFor<AppSession>().toSupabase(session)}};
}

// A records folder with the kept sessions' file beside it; a tracker started over it for whoever is
// signed in then, as a start of the app does.
struct Computer {
    QTemporaryDir dir;
    AppRepository repository{dir.path(), nullptr};
    InMemoryPreferencesStore preferences;
    ManualClock clock{at(10, 9, 0)};
    AggregationService aggregation{repository, preferences, clock};
    ScriptedWindowProbe probe;
    std::optional<QString> user;
    std::shared_ptr<UnsavedSessionsFile> file = std::make_shared<UnsavedSessionsFile>(dir.path(), QString());
    std::vector<UnsavedSessions::SetAside> told;
    std::unique_ptr<TrackingService> service;

    Computer() { probe.show(QStringLiteral("Terminal"), QStringLiteral("bash")); }
    QString keptPath() const { return QDir(dir.path()).filePath(UnsavedSessionsFile::kFileName); }
    void writeFile(const QByteArray& bytes) {
        QFile out(keptPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    void writeEntries(const Json& entries) { writeFile(QByteArray::fromStdString(entries.dump())); }
    // Starts a tracker of the signed-in user; with `restored`, waits for its write-back too.
    void start(bool restored = true) {
        service = std::make_unique<TrackingService>(TrackingService::Dependencies{
            repository, aggregation, preferences, probe, [this] { return user; }, clock, clock});
        service->keepUnsavedIn(file);
        service->onKeptTimeSetAside = [this](const UnsavedSessions::SetAside& s) { told.push_back(s); };
        awaitTask(service->start());
        if (restored)
            awaitTask(service->keptSessionsRestored());
    }
    // The kept sessions in the records (not the tracker's own new one).
    std::map<QString, AppSession> restored() {
        std::map<QString, AppSession> rows;
        for (AppSession& row : repository.localStore().get<AppSession>())
            if (row.appName != QStringLiteral("Terminal"))
                rows.emplace(row.id.value_or(QString()), std::move(row));
        return rows;
    }
    QStringList setAsideFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files);
    }
    // Seconds in the aggregates of `userId` by local day of the month.
    std::map<int, qint64> aggregatedByDay(const QString& userId) {
        std::map<int, qint64> days;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            if (a.userId == userId)
                days[a.hour.toLocal().day()] += a.durationSeconds;
        return days;
    }
};

// Seconds of the user's restored sessions by local day of the month (each lies within one day).
std::map<int, qint64> sessionsByDay(const std::map<QString, AppSession>& rows, const QString& userId) {
    std::map<int, qint64> days;
    for (const auto& [id, row] : rows)
        if (row.userId == userId)
            days[row.startTime.toLocal().day()] += row.durationSeconds.value_or(0);
    return days;
}

} // namespace

// What a damaged or hostile file holds never reaches the records, and never holds back the sound
// sessions beside it: it is set aside beside the file (never deleted) and said once.
TEST(UnsavedSessions, AHostileOrDamagedFileIsSetAsideAndTheSoundSessionsAreRestored) {
    const AppSession good1 = kept(QStringLiteral("good-1"), kUserA, at(9, 10, 0), 600);
    const AppSession good2 = kept(QStringLiteral("good-2"), kUserA, at(9, 11, 0), 300);
    const Json goodEntries = Json::array({entryOf(good1), entryOf(good2)});
    const auto withBad = [&](const std::function<void(Json&)>& spoil) {
        Json bad = entryOf(kept(QStringLiteral("bad"), kUserA, at(9, 12, 0), 120));
        spoil(bad["session"]);
        Json entries = goodEntries;
        entries.push_back(bad);
        return QByteArray::fromStdString(entries.dump());
    };
    struct Case {
        const char* name;
        QByteArray file;
        QStringList restored;  // ids that reach the records
        bool damaged;          // the whole file is set aside
        bool stillKept;        // the kept file holds something afterwards (another user's)
    };
    const QByteArray whole = QByteArray::fromStdString(goodEntries.dump());
    const std::vector<Case> cases = {
        {"garbage", QByteArray("\x01\x02 not a file of sessions \xff", 27), {}, true, false},
        {"truncated", whole.left(whole.size() / 2), {}, true, false},
        {"one entry that is no session",
         QByteArray::fromStdString([&] {
             Json entries = goodEntries;
             entries.push_back(Json{{"session", "x"}});
             return entries.dump();
         }()),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
        {"hour 24", withBad([](Json& s) { s["start_time"] = "2026-03-09T24:00:00.000"; }),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
        {"length 2^63-1", withBad([](Json& s) { s["duration_seconds"] = INT64_MAX; }),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
        {"end before start", withBad([](Json& s) { s["end_time"] = "2026-03-09T11:00:00.000"; }),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
        {"in 2099",
         withBad([](Json& s) {
             s["start_time"] = "2099-03-09T12:00:00.000";
             s["end_time"] = "2099-03-09T12:02:00.000";
         }),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
        {"path-like user id", withBad([](Json& s) { s["user_id"] = "../../other-user"; }),
         {QStringLiteral("good-1"), QStringLiteral("good-2")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Computer computer;
        computer.user = kUserA;
        computer.writeFile(c.file);
        computer.start();

        QStringList restored;
        for (const auto& [id, row] : computer.restored())
            restored << id;
        EXPECT_EQ(restored, c.restored);
        EXPECT_TRUE(computer.service->isRunning()); // tracking runs whatever the file held
        ASSERT_EQ(computer.setAsideFiles().size(), 1);
        ASSERT_EQ(computer.told.size(), 1u);
        EXPECT_EQ(computer.told[0].damaged, c.damaged);
        EXPECT_EQ(computer.told[0].file, QDir(computer.dir.path()).filePath(computer.setAsideFiles()[0]));
        if (!c.damaged) {
            EXPECT_EQ(computer.told[0].sessions, 1);
        }
        EXPECT_EQ(QFile::exists(computer.keptPath()), c.stillKept);
        // The totals hold only what was restored: nothing absurd, nothing negative.
        qint64 total = 0;
        for (const auto& [day, seconds] : computer.aggregatedByDay(kUserA))
            total += seconds;
        EXPECT_EQ(total, c.restored.isEmpty() ? 0 : 900);

        // Said once: the next start finds nothing more to set aside.
        computer.service.reset();
        computer.start();
        EXPECT_EQ(computer.told.size(), 1u);
        EXPECT_EQ(computer.setAsideFiles().size(), 1);
    }
}

// A kept form never replaces a stored session that is longer or ended later (an older file left
// behind), and another user's session is not this user's to write.
TEST(UnsavedSessions, AKeptFormNeverReplacesALaterStoredOneNorAnotherUsersSession) {
    Computer computer;
    computer.user = kUserA;
    computer.repository.localStore().upsert(kept(QStringLiteral("longer"), kUserA, at(9, 10, 0), 900));
    computer.repository.localStore().upsert(kept(QStringLiteral("theirs"), kUserB, at(9, 11, 0), 60));
    AppSession older = kept(QStringLiteral("longer"), kUserA, at(9, 10, 0), 300);
    AppSession hijack = kept(QStringLiteral("theirs"), kUserA, at(9, 11, 0), 600);
    computer.writeEntries(Json::array({entryOf(older), entryOf(hijack)}));
    computer.start();
    const auto rows = computer.restored();
    EXPECT_EQ(rows.at(QStringLiteral("longer")).durationSeconds, 900);
    EXPECT_EQ(rows.at(QStringLiteral("theirs")).userId, kUserB);
    EXPECT_EQ(rows.at(QStringLiteral("theirs")).durationSeconds, 60);
    EXPECT_FALSE(QFile::exists(computer.keptPath())); // nothing kept: no file left to go stale
}

// A's time is A's: kept while the disk was full, it waits through B's sign-in untouched, and is
// restored once A signs in on this computer.
TEST(UnsavedSessions, AnotherAccountsKeptTimeWaitsForItsOwnUser) {
    Computer computer;
    std::vector<AppSession> sessionsOfA;
    for (int i = 0; i < 6; ++i)
        sessionsOfA.push_back(kept(QStringLiteral("a-%1").arg(i), kUserA, at(8 + i / 3, 10, 10 * i), 300));
    ASSERT_TRUE(computer.file->keep(sessionsOfA));

    computer.user = kUserB;
    computer.start();
    EXPECT_TRUE(computer.restored().empty());          // nothing of A written
    EXPECT_TRUE(computer.aggregatedByDay(kUserA).empty()); // nor rebuilt (and so nothing queued)
    EXPECT_TRUE(computer.aggregatedByDay(kUserB).empty());
    EXPECT_EQ(computer.service->unsaved().seconds, 0); // nor counted as B's at the quit
    EXPECT_EQ(computer.file->load().size(), 6u);       // still kept for A
    awaitTask(computer.service->stop());

    computer.user = kUserA; // B signs out, A signs in
    computer.service.reset();
    computer.start();
    const auto rows = computer.restored();
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& [id, row] : rows)
        EXPECT_EQ(row.userId, kUserA);
    EXPECT_EQ(computer.aggregatedByDay(kUserA), (std::map<int, qint64>{{8, 900}, {9, 900}}));
    EXPECT_FALSE(QFile::exists(computer.keptPath()));
    EXPECT_EQ(computer.service->unsaved().seconds, 0);
}

// The process dies part-way through the write-back (some batches stored, the file as it was): the
// next start stores every session once and leaves no day without its totals.
TEST(UnsavedSessions, ACrashDuringTheWriteBackLeavesNoDayWithoutItsTotals) {
    Computer computer;
    computer.user = kUserA;
    std::vector<AppSession> sessions;
    for (int i = 0; i < 3000; ++i) // four days, 750 sessions of 60 s each
        sessions.push_back(kept(QStringLiteral("s-%1").arg(i), kUserA,
                                at(3 + i / 750, 8, 0).addSeconds(qint64(i % 750) * 70), 60));
    ASSERT_TRUE(computer.file->keep(sessions));

    // kill -9 as the first batch of kept sessions commits: its end is asked for inside that batch's
    // write, so it comes before any later turn of the write-back, and nothing more runs after it.
    const AtFirstInsert kill(computer.repository.database(), QStringLiteral("AppSession"),
                             QStringLiteral("NEW.app_name = 'Code'"), [&computer] { computer.service.reset(); });
    computer.start(false);
    ASSERT_TRUE(runUntil([&] { return !computer.service; })); // the file is read on a worker first
    ASSERT_EQ(computer.restored().size(), UnsavedSessions::kBatchSize); // one batch stored, no more
    ASSERT_TRUE(QFile::exists(computer.keptPath()));

    computer.start();
    const auto rows = computer.restored();
    EXPECT_EQ(rows.size(), sessions.size());
    const auto expected = sessionsByDay(rows, kUserA);
    EXPECT_EQ(expected, (std::map<int, qint64>{{3, 45000}, {4, 45000}, {5, 45000}, {6, 45000}}));
    EXPECT_EQ(computer.aggregatedByDay(kUserA), expected);
    EXPECT_FALSE(QFile::exists(computer.keptPath()));
}

// A day whose rebuild fails after its sessions were written back stays to be rebuilt, in the file too,
// and is rebuilt at a later poll.
TEST(UnsavedSessions, AFailedDayRebuildIsTriedAgain) {
    Computer computer;
    computer.user = kUserA;
    ASSERT_TRUE(computer.file->keep({kept(QStringLiteral("k-1"), kUserA, at(9, 10, 0), 600),
                                     kept(QStringLiteral("k-2"), kUserA, at(9, 11, 0), 300)}));
    SqliteDatabase& db = computer.repository.database();
    db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON HourlyCategoryAggregate "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    computer.start();
    EXPECT_EQ(computer.restored().size(), 2u);
    EXPECT_TRUE(computer.aggregatedByDay(kUserA).empty());
    EXPECT_TRUE(QFile::exists(computer.keptPath())); // the day to rebuild outlives a crash

    db.executeScript(QStringLiteral("DROP TRIGGER refuse;"));
    computer.clock.advanceSeconds(5); // the next poll
    QCoreApplication::processEvents();
    awaitTask(computer.service->keptSessionsRestored());
    // The day's rebuild reads and writes on threads of its own: waited for by the clock, not by turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(computer.keptPath()); }, 10000));
    EXPECT_EQ(computer.aggregatedByDay(kUserA), (std::map<int, qint64>{{9, 900}}));
    EXPECT_FALSE(QFile::exists(computer.keptPath()));
}

// A write that returns after a later form was kept leaves that later form kept.
TEST(UnsavedSessions, ForgettingAWrittenFormKeepsALaterOne) {
    UnsavedSessions unsaved;
    AppSession open = kept(QStringLiteral("s"), kUserA, at(9, 10, 0), 60);
    open.endTime.reset();
    AppSession ended = kept(QStringLiteral("s"), kUserA, at(9, 10, 0), 90);
    unsaved.keep(ended);
    unsaved.forget(open); // the checkpoint's write came back late
    EXPECT_TRUE(unsaved.holds(QStringLiteral("s")));
    unsaved.forget(ended);
    EXPECT_FALSE(unsaved.holds(QStringLiteral("s")));
}

} // namespace unsaved_sessions_test
