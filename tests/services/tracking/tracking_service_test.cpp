#include "services/tracking/tracking_service.h"

#include "controllers/dashboard/dashboard_figures.h"
#include "models/app_session.h"
#include "models/categorization_request.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/cloud/async_result.h"
#include "services/repository/app_repository.h"
#include "services/repository/records_database_problem.h"
#include "services/repository/storage_health.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/unsaved_sessions_file.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "platform/sqlite/sqlite_writer.h"
#include "utils/uuid.h"

#include "fakes/await_task.h"
#include "fakes/held_cloud.h"
#include "fakes/manual_clock.h"
#include "fakes/scripted_window_probe.h"
#include "tracker_fixture.h"
#include "services/repository/data_preferences.h"
#include "services/shell/app_config.h"

#include <QTest>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <future>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace tracking_service_test {

namespace {

using namespace tracker_fixture;

TEST(TrackingService, OneWindowIsOneSessionANewTitleRewritesItAnotherAppEndsIt) {
    Tracker t;
    const Category coding = t.addCategory(1, QStringLiteral("Coding"));
    t.addRule(coding, QStringLiteral("Code"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start(); // the first session is written at once, before the first tick
    ASSERT_EQ(t.sessions().size(), 1u);

    t.advance(3600);
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].endTime);
    EXPECT_EQ(rows[0].categoryId, 1);
    const QString id = *rows[0].id;

    t.probe.show(QStringLiteral("Code"), QStringLiteral("b.cpp"));
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].startTime, Tracker::at(9, 0));
    EXPECT_EQ(rows[0].windowTitle, QStringLiteral("b.cpp"));

    t.probe.show(QStringLiteral("Google Chrome"), QStringLiteral("Docs"),
                 QStringLiteral("https://www.example.com/x"));
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(10, 0, 10));
    EXPECT_EQ(rows[0].durationSeconds, 3610);
    EXPECT_EQ(rows[1].windowTitle, QStringLiteral("example.com | Docs"));
    EXPECT_EQ(rows[1].categoryId, 9); // no rule: the synthesized Miscellaneous
    EXPECT_FALSE(t.repository.localStore().get<HourlyCategoryAggregate>().empty()); // the day was rebuilt
}

TEST(TrackingService, EachSiteOfOneBrowserIsASessionOfItsOwnAndTheDaysFiguresFollow) {
    Tracker t;
    const std::vector<Category> categories = {t.addCategory(1, QStringLiteral("Coding")),
                                              t.addCategory(2, QStringLiteral("Entertainment")),
                                              t.addCategory(3, QStringLiteral("Communication"))};
    t.addSiteRule(categories[0], QStringLiteral("github.com"));
    t.addSiteRule(categories[1], QStringLiteral("youtube.com"));
    t.addSiteRule(categories[2], QStringLiteral("mail.google.com"));
    const QString browser = QStringLiteral("Firefox ESR");

    t.probe.show(browser, QStringLiteral("quarn — Mozilla Firefox"),
                 QStringLiteral("https://github.com/quarn"));
    t.start(); // 09:00:00
    t.advance(60);
    // Another page of the same site and category: the same session, retitled.
    t.probe.show(browser, QStringLiteral("Issues — Mozilla Firefox"),
                 QStringLiteral("https://github.com/quarn/issues"));
    t.advance(60);
    ASSERT_EQ(t.sessions().size(), 1u);
    EXPECT_EQ(t.sessions()[0].windowTitle, QStringLiteral("github.com | Issues — Mozilla Firefox"));

    t.probe.show(browser, QStringLiteral("Cats — YouTube — Mozilla Firefox"),
                 QStringLiteral("https://www.youtube.com/watch?v=1"));
    t.advance(180); // the first probe of it, at 09:02:05, ends the site before
    t.probe.show(browser, QStringLiteral("Inbox — Mozilla Firefox"),
                 QStringLiteral("https://mail.google.com/mail/u/0"));
    t.advance(60); // to 09:06:00
    awaitTask(t.service.stop());

    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        QString title;
        qint64 categoryId;
        DateTime start, end;
        qint64 seconds;
    };
    const std::vector<Expected> expected = {
        {QStringLiteral("github.com | Issues — Mozilla Firefox"), 1, Tracker::at(9, 0), Tracker::at(9, 2, 5),
         125},
        {QStringLiteral("youtube.com | Cats — YouTube — Mozilla Firefox"), 2, Tracker::at(9, 2, 5),
         Tracker::at(9, 5, 5), 180},
        {QStringLiteral("mail.google.com | Inbox — Mozilla Firefox"), 3, Tracker::at(9, 5, 5),
         Tracker::at(9, 6), 55},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].appName, browser);
        EXPECT_EQ(rows[i].windowTitle, expected[i].title);
        EXPECT_EQ(rows[i].categoryId, expected[i].categoryId);
        EXPECT_EQ(rows[i].startTime, expected[i].start);
        EXPECT_EQ(rows[i].endTime, expected[i].end);
        EXPECT_EQ(rows[i].durationSeconds, expected[i].seconds);
    }

    std::map<qint64, qint64> byCategory;
    for (const auto& a : t.repository.localStore().get<HourlyCategoryAggregate>())
        byCategory[a.categoryId.value_or(0)] += a.durationSeconds;
    EXPECT_EQ(byCategory, (std::map<qint64, qint64>{{1, 125}, {2, 180}, {3, 55}}));
    std::map<QString, qint64> byDomain;
    for (const auto& a : t.repository.localStore().get<HourlyAppAggregate>())
        byDomain[a.urlDomain.value_or(QString())] += a.durationSeconds;
    EXPECT_EQ(byDomain, (std::map<QString, qint64>{{QStringLiteral("github.com"), 125},
                                                   {QStringLiteral("youtube.com"), 180},
                                                   {QStringLiteral("mail.google.com"), 55}}));

    EffectiveCategories effective;
    for (const Category& c : categories)
        effective.insert(c);
    QStringList topDomains;
    for (const auto& site :
         DashboardFigures::topActivities(rows, DashboardFigures::TopActivitiesType::websites, effective))
        topDomains
            << QStringLiteral("%1 %2 %3").arg(site.key).arg(site.seconds).arg(site.category.displayName);
    EXPECT_EQ(topDomains, (QStringList{QStringLiteral("youtube.com 180 Entertainment"),
                                       QStringLiteral("github.com 125 Coding"),
                                       QStringLiteral("mail.google.com 55 Communication")}));
}

// The address of a browser's page is read beside the probe and arrives a poll after the page.
TEST(TrackingService, ABrowserPollWithoutItsAddressContinuesTheOpenSessionUntilTheAddressComes) {
    Tracker t;
    const QString browser = QStringLiteral("Firefox ESR");
    t.probe.show(browser, QStringLiteral("quarn — Mozilla Firefox"), QStringLiteral("https://github.com/quarn"));
    t.start(); // 09:00:00
    t.advance(60);
    t.probe.show(browser, QStringLiteral("Quarterly plan — Mozilla Firefox"));
    t.advance(5); // 09:01:05: a new page, its address not read yet
    t.probe.show(browser, QStringLiteral("Quarterly plan — Mozilla Firefox"),
                 QStringLiteral("https://docs.example.org/plan"));
    t.advance(55); // 09:01:10: the address came
    awaitTask(t.service.stop());

    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].windowTitle, QStringLiteral("github.com | quarn — Mozilla Firefox"));
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 1, 10));
    EXPECT_EQ(rows[1].windowTitle, QStringLiteral("docs.example.org | Quarterly plan — Mozilla Firefox"));
    EXPECT_EQ(rows[1].startTime, Tracker::at(9, 1, 10));
    EXPECT_EQ(rows[1].durationSeconds, 50);
}

// A page whose address is never read (a new tab, a read that times out) is taken for the page before
// for one poll at most, as an address that comes a poll late is; then it is a window of its own. A
// Do Not Track title rule keeps it out all along.
TEST(TrackingService, ABrowserPageWhoseAddressIsNeverReadIsThePageBeforeForOnePollAtMost) {
    for (const bool doNotTrackTitle : {false, true}) {
        SCOPED_TRACE(doNotTrackTitle ? "a Do Not Track title" : "any title");
        Tracker t;
        if (doNotTrackTitle)
            t.repository.localStore().upsert(TrackingRule(
                {.id = Uuid::v4(),
                 .windowTitleRegex = QStringLiteral("^New Tab"),
                 .category = std::make_shared<const Category>(t.addCategory(10, QStringLiteral("Do Not Track")))}));
        const QString browser = QStringLiteral("Firefox ESR");
        t.probe.show(browser, QStringLiteral("quarn — Mozilla Firefox"), QStringLiteral("https://github.com/quarn"));
        t.start(); // 09:00:00
        t.advance(60);
        t.probe.show(browser, QStringLiteral("New Tab — Mozilla Firefox"));
        t.advance(50); // ten polls without an address, 09:01:05 to 09:01:50
        awaitTask(t.service.stop());

        const auto rows = t.sessions();
        ASSERT_EQ(rows.size(), doNotTrackTitle ? 1u : 2u);
        EXPECT_EQ(rows[0].windowTitle, QStringLiteral("github.com | quarn — Mozilla Firefox"));
        EXPECT_EQ(rows[0].endTime, doNotTrackTitle ? Tracker::at(9, 1, 5) : Tracker::at(9, 1, 10));
        if (doNotTrackTitle)
            continue;
        EXPECT_EQ(rows[1].windowTitle, QStringLiteral("New Tab — Mozilla Firefox"));
        EXPECT_EQ(rows[1].startTime, Tracker::at(9, 1, 10));
        EXPECT_EQ(rows[1].endTime, Tracker::at(9, 1, 50));
        EXPECT_EQ(t.aggregatedSeconds(), 110);
    }
}

TEST(TrackingService, AnotherCategoryOnTheSameSiteIsAnotherSessionANewTitleInTheSameOneIsNot) {
    Tracker t;
    const Category video = t.addCategory(2, QStringLiteral("Entertainment"));
    const Category learning = t.addCategory(4, QStringLiteral("Education"));
    t.addSiteRule(video, QStringLiteral("youtube.com"));
    t.addSiteRule(learning, QStringLiteral("youtube.com"), QStringLiteral("Lecture"));
    const QString browser = QStringLiteral("Chromium Browser");
    const QString url = QStringLiteral("https://www.youtube.com/watch");

    t.probe.show(browser, QStringLiteral("Cats - YouTube"), url);
    t.start();
    t.advance(30);
    t.probe.show(browser, QStringLiteral("Lecture 1 - YouTube"), url);
    t.advance(30);
    t.probe.show(browser, QStringLiteral("Lecture 2 - YouTube"), url);
    t.advance(30);
    awaitTask(t.service.stop());

    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].categoryId, 2);
    EXPECT_EQ(rows[0].windowTitle, QStringLiteral("youtube.com | Cats - YouTube"));
    EXPECT_EQ(rows[0].durationSeconds, 35);
    EXPECT_EQ(rows[1].categoryId, 4);
    EXPECT_EQ(rows[1].windowTitle, QStringLiteral("youtube.com | Lecture 2 - YouTube"));
    EXPECT_EQ(rows[1].durationSeconds, 55);
}

TEST(TrackingService, WhileTheDiskRefusesWritesSessionsAreKeptAndStoredWithTheirRealLengthLater) {
    struct Case {
        const char* name;
        QString words;
        std::function<void(SqliteDatabase&)> refuse;
        std::function<void(SqliteDatabase&)> allow;
    };
    const std::vector<Case> cases = {
        {"read-only", QStringLiteral("the records database is read-only"),
         [](SqliteDatabase& db) { db.executeScript(QStringLiteral("PRAGMA query_only = ON")); },
         [](SqliteDatabase& db) { db.executeScript(QStringLiteral("PRAGMA query_only = OFF")); }},
        {"disk full", QStringLiteral("the disk is full"),
         [](SqliteDatabase& db) {
             // No page may be added, and the pages there are filled with rows of nobody's.
             const auto pages = db.query(QStringLiteral("PRAGMA page_count"));
             db.executeScript(QStringLiteral("PRAGMA max_page_count = %1")
                                  .arg(std::get<std::int64_t>(pages[0].columns()[0].second)));
             try {
                 for (int i = 0;; ++i)
                     db.execute(QStringLiteral("INSERT INTO AppSession (id, user_id, app_name, start_time) "
                                               "VALUES (?, 'nobody', 'x', '2026-03-01T00:00:00.000')"),
                                {QStringLiteral("filler-%1").arg(i)});
             } catch (const SqliteError&) {
             }
         },
         [](SqliteDatabase& db) { db.executeScript(QStringLiteral("PRAGMA max_page_count = 1073741823")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracker t;
        t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
        t.start();
        t.advance(60);
        c.refuse(t.repository.database());
        EXPECT_FALSE(StorageHealth::instance().problem());

        t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
        t.advance(5); // Code ends at 09:01:05, Slack starts: neither can be written
        EXPECT_EQ(StorageHealth::instance().problem(), c.words);
        EXPECT_TRUE(StorageHealth::instance().notice().startsWith(QStringLiteral("Tracking cannot save: ") +
                                                                  c.words));
        t.advance(600);
        EXPECT_TRUE(t.service.isRunning());

        c.allow(t.repository.database());
        t.advance(5);
        EXPECT_FALSE(StorageHealth::instance().problem());
        std::vector<AppSession> rows;
        for (const AppSession& row : t.sessions())
            if (!row.id->startsWith(QStringLiteral("filler")))
                rows.push_back(row);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].endTime, Tracker::at(9, 1, 5));
        EXPECT_EQ(rows[0].durationSeconds, 65);
        EXPECT_EQ(rows[1].appName, QStringLiteral("Slack"));
        EXPECT_EQ(rows[1].startTime, Tracker::at(9, 1, 5));
        EXPECT_GE(t.aggregatedSeconds(), 65); // its day was rebuilt once it was stored

        awaitTask(t.service.stop());
        rows.clear();
        for (const AppSession& row : t.sessions())
            if (!row.id->startsWith(QStringLiteral("filler")))
                rows.push_back(row);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].durationSeconds, 605); // its whole length, the time it could not be saved included
    }
}

TEST(TrackingService, AQuitWhileTheDiskRefusesWritesKeepsEverySecondForTheNextStart) {
    Tracker t;
    auto file = std::make_shared<UnsavedSessionsFile>(t.dir.path(), QString());
    t.service.keepUnsavedIn(file);
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.advance(60); // the open session's length (60 s) is stored
    t.repository.database().executeScript(QStringLiteral("PRAGMA query_only = ON"));
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.advance(5);
    t.advance(120);
    awaitTask(t.service.stop()); // the quit: Slack ends at 09:03:05, nothing can be written

    const TrackingService::Unsaved unsaved = t.service.unsaved();
    EXPECT_EQ(unsaved.seconds, 65 + 120);
    const QString kept = QDir(t.dir.path()).filePath(UnsavedSessionsFile::kFileName);
    ASSERT_EQ(unsaved.keptIn, kept);
    EXPECT_EQ(QFileInfo(kept).permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner); // 0600

    // The next start, with writing possible again: a new tracker over the same folder.
    t.repository.database().executeScript(QStringLiteral("PRAGMA query_only = OFF"));
    t.clock.advanceSeconds(3600);
    t.probe.show(QStringLiteral("Terminal"), QStringLiteral("bash"));
    TrackingService next{
        {t.repository, t.aggregation, t.preferences, t.probe, [&t] { return t.user; }, t.clock, t.clock}};
    next.keepUnsavedIn(file);
    awaitTask(next.start());
    awaitTask(next.keptSessionsRestored());
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 1, 5));
    EXPECT_EQ(rows[0].durationSeconds, 65);
    EXPECT_EQ(rows[1].appName, QStringLiteral("Slack"));
    EXPECT_EQ(rows[1].startTime, Tracker::at(9, 1, 5));
    EXPECT_EQ(rows[1].endTime, Tracker::at(9, 3, 5));
    EXPECT_EQ(rows[1].durationSeconds, 120);
    EXPECT_EQ(rows[2].appName, QStringLiteral("Terminal"));
    EXPECT_GE(t.aggregatedSeconds(), 185); // their days were rebuilt
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(next.unsaved().seconds, 0);
    awaitTask(next.stop());
}

// The records check fails after the start went on: the writes it held are refused, and what was
// tracked meanwhile is kept in the file for the tracker that runs once records open again.
TEST(TrackingService, WhatWasTrackedBeforeTheRecordsFailedTheirCheckIsKept) {
    Tracker t;
    auto file = std::make_shared<UnsavedSessionsFile>(t.dir.path(), QString());
    t.service.keepUnsavedIn(file);
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    AsyncResult<void> checked; // from here on, writes wait for the check
    t.repository.holdWritesUntil(checked);
    t.advance(60);
    checked.setError(std::make_exception_ptr(RecordsDatabaseUnusable(
        RecordsDatabaseUnusable::Kind::damaged, t.dir.filePath(QStringLiteral("x.sqlite")), QStringLiteral("bad"))));
    t.advance(5);
    awaitTask(t.service.stop());
    const TrackingService::Unsaved unsaved = t.service.unsaved();
    EXPECT_EQ(unsaved.seconds, 65);
    EXPECT_EQ(unsaved.keptIn, QDir(t.dir.path()).filePath(UnsavedSessionsFile::kFileName));
    ASSERT_EQ(file->load().size(), 1u);
    EXPECT_EQ(file->load().front().appName, QStringLiteral("Code"));
}

TEST(UnsavedSessionsFile, GoesToTheStateFolderWhenTheDatabaseFolderCannotBeWritten) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    UnsavedSessionsFile file(dir.filePath(QStringLiteral("blocker/records")),
                             dir.filePath(QStringLiteral("state")));
    const AppSession session({.id = QStringLiteral("s1"),
                              .userId = kUser,
                              .appName = QStringLiteral("Code"),
                              .startTime = Tracker::at(9, 0),
                              .endTime = Tracker::at(9, 1),
                              .durationSeconds = 60});
    const auto kept = file.keep({session});
    ASSERT_EQ(kept, dir.filePath(QStringLiteral("state/")) + UnsavedSessionsFile::kFileName);
    const auto loaded = file.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, session.id);
    EXPECT_EQ(loaded[0].endTime, session.endTime);
    EXPECT_EQ(loaded[0].durationSeconds, 60);
    file.clear();
    EXPECT_FALSE(file.location());
}

TEST(TrackingService, ASignOutEndsTheOpenSessionAtTheSignOutNotAtItsLastStoredLength) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.advance(95);  // its length was stored at 09:01:00
    t.user.reset(); // signed out at 09:01:37; the account change stops tracking
    t.clock.advanceSeconds(2);
    awaitTask(t.service.stop());
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userId, kUser);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 1, 37));
    EXPECT_EQ(rows[0].durationSeconds, 97);
}

// An ended session's day totals are written on the aggregation's writer beside the polls: while that
// writer is busy a poll that ends a session goes on (the next one is not dropped), and a stop waits for them.
TEST(TrackingService, APollDoesNotWaitForAnEndedSessionsTotalsAStopDoes) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.advance(60);
    std::promise<void> release;
    const std::shared_future<void> held = release.get_future().share();
    const std::shared_ptr<SqliteWriter> writer = t.aggregation.writer();
    ASSERT_TRUE(writer);
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> hold =
        [held](SqliteDatabase&, const SqliteWorker::Batch&) {
            held.wait();
            return true;
        };
    QCoro::Task<bool> busy = writer->run<bool>(writer->batchOfItsOwn(), std::move(hold));
    const auto step = [&](const QString& app) {
        t.probe.show(app, QStringLiteral("w"));
        t.clock.advanceSeconds(5);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    step(QStringLiteral("Slack"));
    step(QStringLiteral("XTerm"));
    EXPECT_EQ(t.sessions().size(), 3u) << "the second poll was dropped while the first waited for the writer";

    QCoro::Task<void> stopping = t.service.stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping.isReady());
    release.set_value();
    awaitTask(std::move(busy));
    awaitTask(std::move(stopping));
    EXPECT_EQ(t.aggregatedSeconds(), 70);
}

// The engine's categories and rules are read, and the engine built, on the rules' worker: a start or a
// rule change reads none of the many default rules on the window's connection.
TEST(TrackingService, TheEngineIsBuiltOnTheRulesWorkerNotOnTheWindowsConnection) {
    Tracker t;
    const Category writing = t.addCategory(3, QStringLiteral("Writing"));
    t.addRule(writing, QStringLiteral("Code"));
    t.service.setRulesWorker(std::make_shared<SqliteReadWorker>(t.repository.database().path()));
    int windowReads = 0;
    sqlite3* window = t.repository.database().handle();
    sqlite3_trace_v2(
        window, SQLITE_TRACE_STMT,
        [](unsigned, void* reads, void*, void* sql) {
            const QByteArray text(static_cast<const char*>(sql));
            if (text.contains("TrackingRule") || text.contains("Category"))
                ++*static_cast<int*>(reads);
            return 0;
        },
        &windowReads);
    awaitTask(t.service.initEngine());
    sqlite3_trace_v2(window, 0, nullptr, nullptr);

    EXPECT_EQ(windowReads, 0);
    ASSERT_TRUE(t.service.engine());
    EXPECT_EQ(t.service.engine()->resolve(QStringLiteral("Code"), QStringLiteral("a.cpp"))->id, writing.id);
}

TEST(TrackingService, SessionEndsAtTheLastProbeAfterAGapOfMoreThan120Seconds) {
    EXPECT_EQ(resolveSessionEnd(Tracker::at(9, 2), Tracker::at(9, 0)), Tracker::at(9, 2));
    EXPECT_EQ(resolveSessionEnd(Tracker::at(9, 2).addMicroseconds(1), Tracker::at(9, 0)), Tracker::at(9, 0));

    for (const int gap : {120, 121}) {
        Tracker t;
        t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
        t.start();
        // The host hangs on the next probe; ticks meanwhile are dropped, not queued.
        t.probe.hold();
        t.advance(gap);
        EXPECT_EQ(t.probe.calls(), 2);
        t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
        t.probe.release();
        const auto rows = t.sessions();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].endTime, gap == 120 ? Tracker::at(9, 2) : Tracker::at(9, 0)) << gap;
        EXPECT_EQ(rows[1].startTime, Tracker::at(9, 0).addSeconds(gap));
    }
}

TEST(TrackingService, DoNotTrackIsNeverRecordedAndRecalculationDeletesWhatNowResolvesToIt) {
    Tracker t;
    const Category coding = t.addCategory(1, QStringLiteral("Coding"));
    const Category doNotTrack = t.addCategory(10, QStringLiteral("Do Not Track"));
    const Category hidden = t.addCategory(12, QStringLiteral("do not TRACK"));
    t.probe.show(QStringLiteral("Banking"), QStringLiteral("x"));
    t.start();
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    t.probe.show(QStringLiteral("Diary"), QStringLiteral("x"));
    t.advance(600);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.advance(5);
    ASSERT_EQ(t.sessions().size(), 4u);

    // Without a user the sessions are read and nothing changes.
    t.addRule(doNotTrack, QStringLiteral("Banking"));
    t.addRule(hidden, QStringLiteral("Diary"));
    t.addRule(coding, QStringLiteral("Code"));
    awaitTask(t.service.initEngine());
    t.user.reset();
    awaitTask(t.service.recalculateCategories());
    EXPECT_EQ(t.sessions().size(), 4u);

    t.user = kUser;
    awaitTask(t.service.recalculateCategories());
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
    EXPECT_EQ(rows[0].categoryId, 1);
    // The day was rebuilt without the deleted Diary session: only Code's 5 s remain of 09:00.
    qint64 total = 0;
    for (const auto& a : t.repository.localStore().get<HourlyCategoryAggregate>())
        total += a.durationSeconds;
    EXPECT_EQ(total, 5);

    // A window that resolves to Do Not Track is never recorded.
    t.probe.show(QStringLiteral("Banking"), QStringLiteral("y"));
    t.advance(5);
    t.probe.show(QStringLiteral("Diary"), QStringLiteral("y"));
    t.advance(5);
    EXPECT_EQ(t.sessions().size(), 2u);
}

TEST(TrackingService, DisposeDuringAProbeWritesNothing) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.hold();
    t.advance(5);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.service.dispose();
    t.probe.release();
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].endTime); // left open in the store
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
    EXPECT_FALSE(t.service.isRunning());
    awaitTask(t.service.start());
    EXPECT_FALSE(t.service.isRunning());
}

TEST(TrackingService, StartTwiceGivesOneTimerAndStopStoresTheOpenSession) {
    Tracker t;
    t.addRule(t.addCategory(1, QStringLiteral("Coding")), QStringLiteral("Code"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.probe.hold();
    auto first = t.service.start();
    awaitTask(t.service.start());
    t.probe.release();
    awaitTask(std::move(first));
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
    EXPECT_EQ(t.probe.calls(), 1);

    // A probe answer that arrives after stop opens nothing.
    t.advance(30);
    t.probe.hold();
    t.advance(5);
    awaitTask(t.service.stop());
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.probe.release();
    EXPECT_FALSE(t.service.isRunning());
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 35));
    EXPECT_EQ(rows[0].durationSeconds, 35);
    EXPECT_EQ(t.repository.localStore().get<HourlyCategoryAggregate>().size(), 1u);

    // Without a signed-in user nothing starts.
    t.user.reset();
    awaitTask(t.service.start());
    EXPECT_FALSE(t.service.isRunning());
}

TEST(TrackingService, StopWhileTheOldSessionIsBeingStoredOpensNoNewSession) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.clock.advanceSeconds(20 * 60);
    // The records' writes wait (as for the records file's check) until the test lets them through.
    AsyncResult<void> writable;
    t.repository.holdWritesUntil(writable);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.clock.advanceSeconds(5); // ends Code; its write waits
    processEvents();
    EXPECT_FALSE(t.sessions()[0].endTime);
    QCoro::Task<void> stopping = t.service.stop();
    writable.setValue();
    awaitTask(std::move(stopping));
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.sessions().size() == 1 && t.sessions()[0].endTime; }, 5000));
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
}

TEST(TrackingService, NoForegroundWindowEndsTheSessionAFailedProbeIsAnError) {
    Tracker t;
    LogLines log;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.showNothing();
    t.advance(5);
    EXPECT_EQ(t.sessions()[0].endTime, Tracker::at(9, 0, 5));
    EXPECT_EQ(log.count(AppLogger::Level::error, QString()), 0);

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    t.probe.failWith(QStringLiteral("SqliteError: database_closed"));
    t.advance(5);
    EXPECT_FALSE(t.sessions()[1].endTime); // a closed database ends nothing
    EXPECT_EQ(log.count(AppLogger::Level::debug,
                        QStringLiteral("Database closed or service disposed during poll.")),
              1);

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5); // seen again: a new session, the old one stays open
    t.probe.failWith(QStringLiteral("malformed"));
    t.advance(5);
    EXPECT_EQ(t.sessions()[2].endTime, Tracker::at(9, 0, 25));
    EXPECT_EQ(log.count(AppLogger::Level::error, QStringLiteral("Error in _pollActiveWindow")), 1);

    // Signed out: the poll is skipped and nothing changes.
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.user.reset();
    t.advance(60);
    EXPECT_EQ(t.sessions().size(), 3u);
}

TEST(TrackingService, AGapWithTheSameWindowEndsTheSessionAtTheLastProbeAndLeavesTheGapUntracked) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.advance(10);
    t.sleep(2 * 3600); // the lid is closed for two hours with the same window in front
    t.advance(5);
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 10));
    EXPECT_EQ(rows[0].durationSeconds, 10);
    EXPECT_EQ(rows[1].startTime, Tracker::at(11, 0, 15));
    EXPECT_FALSE(rows[1].endTime);
    EXPECT_EQ(t.aggregatedSeconds(), 10); // the night counts nothing

    // A clock that goes back an hour: the session ends at its last probe, never with a negative length.
    t.advance(5);
    t.clock.jump(std::chrono::hours(-1));
    t.advance(5);
    awaitTask(t.service.stop());
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].endTime, Tracker::at(11, 0, 20));
    EXPECT_EQ(rows[2].durationSeconds, 5);
    EXPECT_EQ(rows[1].startTime, Tracker::at(10, 0, 25)); // the new one, sorted first by its start
    for (const AppSession& row : rows)
        EXPECT_GE(row.durationSeconds.value_or(0), 0);
}

TEST(TrackingService, TheOpenSessionsLengthIsStoredEveryMinuteAndALeftoverIsClosedThereAtTheNextStart) {
    QTemporaryDir shared;
    {
        Tracker t;
        t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
        t.start();
        t.advance(65);
        EXPECT_EQ(t.sessions()[0].durationSeconds, 60);
        t.advance(70);
        EXPECT_EQ(t.sessions()[0].durationSeconds, 120);
        EXPECT_FALSE(t.sessions()[0].endTime);
        // The process dies here: nothing ends the session. Its files are all that is left.
        t.service.dispose();
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            QFile::copy(t.dir.filePath(AppRepository::kDatabaseFileName + suffix),
                        shared.filePath(AppRepository::kDatabaseFileName + suffix));
    }
    AppRepository repository(shared.path());
    InMemoryPreferencesStore preferences;
    ManualClock clock(Tracker::at(9, 30));
    AggregationService aggregation(repository, preferences, clock);
    ScriptedWindowProbe probe;
    probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    TrackingService service(
        {repository, aggregation, preferences, probe, [] { return kUser; }, clock, clock});
    awaitTask(service.start());
    awaitTask(service.keptSessionsRestored());
    const auto rows =
        repository.localStore().get<AppSession>(LocalQuery{.orderBy = QStringLiteral("startTime")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 2));
    EXPECT_EQ(rows[0].durationSeconds, 120);
    EXPECT_EQ(rows[1].appName, QStringLiteral("Slack"));
    qint64 total = 0;
    for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
        total += a.durationSeconds;
    EXPECT_EQ(total, 120); // its day was rebuilt
}

TEST(TrackingService, TheOpenSessionOfAnAppThatBecameDoNotTrackIsDeletedForGood) {
    Tracker t;
    const Category doNotTrack = t.addCategory(10, QStringLiteral("Do Not Track"));
    t.probe.show(QStringLiteral("Diary"), QStringLiteral("x"));
    t.start();
    t.advance(5);
    t.addRule(doNotTrack, QStringLiteral("Diary"));
    awaitTask(t.service.initEngine());
    awaitTask(t.service.recalculateCategories());
    EXPECT_TRUE(t.sessions().empty());
    t.advance(5); // the window is still in front: nothing writes it back
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));

    // A rule that arrives while a session is open (the engine rebuilt, nothing recalculated yet): the
    // session is not stored when it ends.
    t.addRule(doNotTrack, QStringLiteral("Code"));
    awaitTask(t.service.initEngine());
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Slack"));
}

TEST(TrackingService, ACloudErrorAfterTheLocalWriteLeavesTheSessionAsItIs) {
    SessionsToTheCloud routing;
    HeldCloud cloud;
    cloud.sender->autoStatus = [](const HttpRequest& request) {
        return request.url.path().endsWith(QLatin1String("/sessions")) ? 503 : 200;
    };
    Tracker t(cloud.remote());
    LogLines log;
    t.addRule(t.addCategory(1, QStringLiteral("Coding")), QStringLiteral("Code"));
    t.addRule(t.addCategory(2, QStringLiteral("Chat")), QStringLiteral("Slack"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.advance(15);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.advance(5);
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u); // one row per session, not one per probe
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 20));
    EXPECT_FALSE(rows[1].endTime);
    EXPECT_EQ(log.count(AppLogger::Level::error, QString()), 0);
    EXPECT_GT(log.count(AppLogger::Level::warning, QStringLiteral("Cloud write of a session failed")), 0);
}

TEST(TrackingService, StopAndStartDuringAnAwaitedWriteLeaveTheNewRunItsOwnSession) {
    SessionsToTheCloud routing;
    HeldCloud cloud;
    Tracker t(cloud.remote());
    t.addRule(t.addCategory(1, QStringLiteral("Coding")), QStringLiteral("Code"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    auto starting = t.service.start();
    processEvents();
    ASSERT_EQ(cloud.sender->pending(), 1u); // the first session's write waits for the cloud
    auto stopping = t.service.stop();
    processEvents();
    awaitTask(t.service.start()); // its first probe meets the old one still running and is dropped
    while (cloud.sender->pending() > 0) {
        cloud.sender->answerAll(201);
        t.settle();
    }
    awaitTask(std::move(starting));
    awaitTask(std::move(stopping));
    t.advance(5);
    while (cloud.sender->pending() > 0) {
        cloud.sender->answerAll(201);
        t.settle();
    }
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0)); // ended by the stop
    EXPECT_EQ(rows[1].startTime, Tracker::at(9, 0, 5));
    EXPECT_FALSE(rows[1].endTime); // the new run's own session
}

// After an abrupt end the start polls at once: closing the leftover session (here held by its cloud
// write) runs beside the tracking, and a stop meanwhile leaves no poll timer behind.
TEST(TrackingService, TrackingPollsAtOnceWhileALeftoverIsClosedBesideIt) {
    SessionsToTheCloud routing;
    HeldCloud cloud;
    Tracker t(cloud.remote());
    // An abrupt end of the process left a session open: the start closes it, through the cloud.
    t.repository.localStore().upsert(AppSession({.id = QStringLiteral("left"),
                                                 .userId = kUser,
                                                 .appName = QStringLiteral("Code"),
                                                 .startTime = Tracker::at(8, 0),
                                                 .durationSeconds = 60}));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    auto starting = t.service.start();
    processEvents();
    ASSERT_GE(cloud.sender->pending(), 1u); // the leftover's cloud write is not answered yet
    EXPECT_EQ(t.probe.calls(), 1);           // and the first poll did not wait for it
    EXPECT_TRUE(t.service.isRunning());
    auto stopping = t.service.stop(); // the user signs out meanwhile
    while (cloud.sender->pending() > 0) {
        cloud.sender->answerAll(201);
        t.settle();
    }
    awaitTask(std::move(stopping));
    awaitTask(std::move(starting));
    awaitTask(t.service.keptSessionsRestored());
    EXPECT_FALSE(t.service.isRunning());
    const int calls = t.probe.calls();
    t.advance(30);
    EXPECT_EQ(t.probe.calls(), calls); // no poll timer was left behind
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(8, 1)); // closed at its last stored length

    // The next start is a start of its own.
    cloud.sender->autoStatus = [](const HttpRequest&) { return 201; };
    awaitTask(t.service.start());
    EXPECT_TRUE(t.service.isRunning());
}

TEST(TrackingService, RecalculationTouchesOnlyWhatTheRuleCanMatchInBatchesAndRebuildsAfterAFailure) {
    Tracker t;
    const Category coding = t.addCategory(1, QStringLiteral("Coding"));
    const Category misc = t.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category chat = t.addCategory(2, QStringLiteral("Chat")); // no rule gives it any more
    {
        SqliteTransaction transaction(t.repository.database());
        for (int i = 0; i < 2500; ++i) {
            // Day one holds the first batch (2000 sessions), day two the rest; Code and Mail take turns.
            const DateTime start = i < 2000 ? Tracker::at(0, 0).addSeconds(i * 40)
                                            : Tracker::at(0, 0).addDays(1).addSeconds((i - 2000) * 40);
            t.repository.localStore().upsert(
                AppSession({.id = QStringLiteral("s%1").arg(i),
                            .userId = kUser,
                            .appName = i % 2 ? QStringLiteral("Mail") : QStringLiteral("Code"),
                            .windowTitle = QStringLiteral("t"),
                            .category = std::make_shared<const Category>(i % 2 ? chat : misc),
                            .startTime = start,
                            .endTime = start.addSeconds(10),
                            .durationSeconds = 10}));
        }
        transaction.commit();
    }
    const auto categoryOf = [&](const QString& id) {
        return t.repository.localStore()
            .get<AppSession>(LocalQuery::whereEquals(QStringLiteral("id"), id))[0]
            .categoryId;
    };
    // A row of the second batch that cannot be written.
    t.repository.database().executeScript(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON AppSession WHEN NEW.id = 's2400' "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    t.addRule(coding, QStringLiteral("Code"));
    awaitTask(t.service.initEngine());
    auto recalculating = t.service.recalculateCategories(RecalculationScope::forRules({TrackingRule(
        {.appName = QStringLiteral("Code"), .category = std::make_shared<const Category>(coding)})}));
    EXPECT_FALSE(recalculating.isReady()); // the window gets its turn between batches
    EXPECT_THROW(awaitTask(std::move(recalculating)), SqliteError);
    EXPECT_EQ(categoryOf(QStringLiteral("s0")), 1);
    EXPECT_EQ(categoryOf(QStringLiteral("s1")), 2);    // Mail: out of the rule's reach, left as it was
    EXPECT_EQ(categoryOf(QStringLiteral("s2398")), 9); // the failed batch wrote nothing
    // The first batch's day was rebuilt all the same: Code's 1000 sessions count as Coding there.
    qint64 coded = 0;
    for (const auto& a : t.repository.localStore().get<HourlyCategoryAggregate>())
        if (a.categoryId == 1)
            coded += a.durationSeconds;
    EXPECT_EQ(coded, 1000 * 10);
}

} // namespace

} // namespace tracking_service_test
