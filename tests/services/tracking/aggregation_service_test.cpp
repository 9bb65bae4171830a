#include "services/tracking/aggregation_service.h"

#include "models/app_session.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/repository/app_repository.h"
#include "services/repository/cloud_held.h"
#include "services/repository/data_preferences.h"
#include "services/repository/records_database_problem.h"
#include "services/tracking/aggregate_cloud_ledger.h"
#include "services/repository/strip_exe_from_app_names.h"
#include "utils/uuid.h"

#include "fakes/await_task.h"
#include "fakes/held_worker.h"
#include "fakes/manual_clock.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <set>

namespace aggregation_service_test {

namespace {

struct PreferenceGuard {
    DataStoragePreference saved = DataPreferences::current();
    ~PreferenceGuard() { DataPreferences::setCurrent(saved); }
};

// The normal write path with a cloud that follows the routing as if a backend were configured; it
// records what it sent, can fail after the local write (as an unreachable cloud does), and can hold
// its writes open.
class RecordingCloudPath final : public AggregateCloudPath {
  public:
    using AggregateCloudPath::AggregateCloudPath;

    bool fail = false;
    QStringList sent;    // ids upserted to the cloud
    QStringList deleted; // ids deleted in the cloud
    std::set<QString>* rows = nullptr; // the cloud's rows, across restarts

    bool reachesCloud(const HourlyCategoryAggregate&) const override {
        return !AppRepository::shouldBypassRemote<HourlyCategoryAggregate>();
    }
    bool reachesCloud(const HourlyAppAggregate&) const override {
        return !AppRepository::shouldBypassRemote<HourlyAppAggregate>();
    }
    QCoro::Task<void> upsert(HourlyCategoryAggregate a) override { return write(std::move(a)); }
    QCoro::Task<void> upsert(HourlyAppAggregate a) override { return write(std::move(a)); }
    QCoro::Task<void> remove(HourlyCategoryAggregate a) override { return erase(std::move(a)); }
    QCoro::Task<void> remove(HourlyAppAggregate a) override { return erase(std::move(a)); }

  private:
    template <typename T> QCoro::Task<void> write(T aggregate) {
        const QString id = *aggregate.id;
        const bool toCloud = reachesCloud(aggregate);
        co_await AggregateCloudPath::upsert(std::move(aggregate));
        if (toCloud && fail)
            throw std::runtime_error("cloud unreachable");
        if (toCloud)
            sent << id;
        if (toCloud && rows)
            rows->insert(id);
    }
    template <typename T> QCoro::Task<void> erase(T aggregate) {
        const QString id = *aggregate.id;
        deleted << id;
        co_await AggregateCloudPath::remove(std::move(aggregate));
        if (rows)
            rows->erase(id);
    }
};

class AggregationServiceTest : public ::testing::Test {
  protected:
    AggregationServiceTest() {
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
        coding = repository.localStore().upsert(
            Category{.id = 1, .displayName = QStringLiteral("Coding"), .isFocusCategory = true});
        mail = repository.localStore().upsert(
            Category{.id = 2, .displayName = QStringLiteral("Mail"), .isWorkCategory = true});
        chat = repository.localStore().upsert(
            Category{.id = 3, .displayName = QStringLiteral("Chat"), .isWorkCategory = true});
        misc =
            repository.localStore().upsert(Category{.id = 9, .displayName = QStringLiteral("Miscellaneous")});
        restart();
    }

    // A new process: a fresh service over the same store and preferences.
    void restart() {
        auto path = std::make_unique<RecordingCloudPath>(repository);
        cloud = path.get();
        cloud->rows = &cloudRows;
        service = std::make_unique<AggregationService>(repository, preferences, clock, std::move(path));
    }

    void addSession(const DateTime& start, const DateTime& end, const Category& category,
                    const QString& app = QStringLiteral("Code"),
                    const QString& title = QStringLiteral("main.cpp")) {
        repository.localStore().upsert(AppSession({.id = Uuid::v4(),
                                                   .userId = QStringLiteral("u1"),
                                                   .appName = app,
                                                   .windowTitle = title,
                                                   .category = std::make_shared<const Category>(category),
                                                   .startTime = start,
                                                   .endTime = end,
                                                   .durationSeconds = start.secondsTo(end)}));
    }

    // The rebuild, and the hand-over of what it owes the cloud (it reads the outbox on a worker).
    void rebuild(const DateTime& day) {
        awaitTask(service->rebuild(QStringLiteral("u1"), day, {.failureLoggedOnly = true}));
        awaitTask(repository.handedOver());
    }

    // Block start (local "hh:mm" of the block, with the day when not 2 March) → seconds, per category id.
    std::map<QString, qint64> categorySeconds() {
        std::map<QString, qint64> result;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            result[label(a.hour) + QStringLiteral(" #") + QString::number(*a.categoryId)] = a.durationSeconds;
        return result;
    }
    static QString label(const DateTime& hour) {
        const DateTime local = hour.toLocal();
        return QStringLiteral("%1 %2:%3")
            .arg(local.day())
            .arg(local.hour(), 2, 10, QLatin1Char('0'))
            .arg(local.minute(), 2, 10, QLatin1Char('0'));
    }
    // Every stored aggregate, one line each (with its id when asked), sorted.
    QStringList aggregateLines(bool withIds = false) {
        const auto id = [withIds](const std::optional<QString>& value) {
            return withIds ? QLatin1Char(' ') + value.value_or(QString()) : QString();
        };
        QStringList lines;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            lines << QStringLiteral("%1 #%2 %3s %4 switches")
                             .arg(label(a.hour))
                             .arg(*a.categoryId)
                             .arg(a.durationSeconds)
                             .arg(a.switchCount) +
                         id(a.id);
        for (const auto& a : repository.localStore().get<HourlyAppAggregate>())
            lines << QStringLiteral("%1 %2 %3 %4s")
                             .arg(label(a.hour), a.appName, a.urlDomain.value_or("-"))
                             .arg(a.durationSeconds) +
                         id(a.id);
        lines.sort();
        return lines;
    }
    QStringList synced() {
        return preferences.getStringList(AggregationService::kSyncedHoursKey).value_or(QStringList());
    }
    // The rows the cloud holds of the account, as the records know it.
    std::int64_t held() { return CloudHeld(repository.database()).size(QStringLiteral("u1")); }

    PreferenceGuard guard;
    QTemporaryDir dir;
    AppRepository repository{dir.path()};
    InMemoryPreferencesStore preferences;
    ManualClock clock{DateTime::local(2026, 3, 2, 12, 0)};
    Category coding, mail, chat, misc;
    RecordingCloudPath* cloud = nullptr;
    std::set<QString> cloudRows;
    std::unique_ptr<AggregationService> service;
};

TEST_F(AggregationServiceTest, SessionIsCutAtBlockBoundariesWithStableIds) {
    addSession(DateTime::local(2026, 3, 2, 9, 52), DateTime::local(2026, 3, 2, 10, 7), coding);
    rebuild(DateTime::local(2026, 3, 2, 15, 30));
    EXPECT_EQ(categorySeconds(), (std::map<QString, qint64>{{"2 09:45 #1", 480}, {"2 10:00 #1", 420}}));

    const auto apps = repository.localStore().get<HourlyAppAggregate>();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].durationSeconds + apps[1].durationSeconds, 900);
    EXPECT_EQ(apps[0].appName, QStringLiteral("Code"));
    EXPECT_FALSE(apps[0].urlDomain);

    // Ids are version-5 UUIDs of texts that hold the block start in UTC with milliseconds and "Z".
    const DateTime block = DateTime::local(2026, 3, 2, 9, 45);
    const auto categories = repository.localStore().get<HourlyCategoryAggregate>();
    QStringList ids;
    for (const auto& a : categories)
        ids << *a.id;
    EXPECT_TRUE(ids.contains(AggregationService::categoryAggregateId(QStringLiteral("u1"), block, 1)));
    EXPECT_EQ(
        AggregationService::categoryAggregateId(QStringLiteral("u1"), DateTime::utc(2026, 3, 2, 9, 45), 1),
        Uuid::v5(QStringLiteral("quarn:hourly_category_aggregate:u1:2026-03-02T09:45:00.000Z:1")));
    EXPECT_EQ(
        AggregationService::appAggregateId(QStringLiteral("u1"), DateTime::utc(2026, 3, 2, 9, 45),
                                           QStringLiteral("Chrome"), QStringLiteral("a.com"), 2),
        Uuid::v5(QStringLiteral("quarn:hourly_app_aggregate:u1:2026-03-02T09:45:00.000Z:Chrome|a.com|2")));

    // A rebuild gives the same rows, not new ones.
    rebuild(DateTime::local(2026, 3, 2));
    EXPECT_EQ(repository.localStore().get<HourlyCategoryAggregate>().size(), 2u);
    EXPECT_EQ(repository.localStore().get<HourlyAppAggregate>().size(), 2u);
}

TEST_F(AggregationServiceTest, SwitchesCountChangesOfFunctionalGroup) {
    const auto at = [](int h, int m) { return DateTime::local(2026, 3, 2, h, m); };
    addSession(at(9, 0), at(9, 10), coding);  // first of the day: no switch
    addSession(at(9, 10), at(9, 20), mail);   // Deep Work → Operations: switch in 09:00
    addSession(at(9, 20), at(9, 40), chat);   // Operations → Operations: none
    addSession(at(9, 40), at(9, 40), coding); // under a second: ignored, group unchanged
    addSession(at(9, 50), at(10, 5), coding, QStringLiteral("Firefox"), QStringLiteral("https://docs.rs x"));
    rebuild(at(12, 0));
    std::map<QString, qint64> switches;
    for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
        switches[label(a.hour) + QStringLiteral(" #") + QString::number(*a.categoryId)] = a.switchCount;
    EXPECT_EQ(switches, (std::map<QString, qint64>{{"2 09:00 #1", 0},
                                                   {"2 09:00 #2", 1},
                                                   {"2 09:15 #2", 0},
                                                   {"2 09:15 #3", 0},
                                                   {"2 09:30 #3", 0},
                                                   {"2 09:45 #1", 1},
                                                   {"2 10:00 #1", 0}}));
    bool hasDomain = false;
    for (const auto& a : repository.localStore().get<HourlyAppAggregate>())
        hasDomain |= a.urlDomain == QStringLiteral("docs.rs") && a.appName == QStringLiteral("Firefox");
    EXPECT_TRUE(hasDomain);
}

TEST_F(AggregationServiceTest, FinishedBlockIsSentOnceRunningBlockStaysLocal) {
    clock.set(DateTime::local(2026, 3, 2, 10, 5)); // block 10:00 is still running
    addSession(DateTime::local(2026, 3, 2, 9, 52), DateTime::local(2026, 3, 2, 10, 4), coding);
    rebuild(clock.now());
    EXPECT_EQ(cloud->sent.size(), 2); // the 09:45 category and application aggregates only
    EXPECT_EQ(categorySeconds().at("2 10:00 #1"), 240);
    EXPECT_EQ(held(), 2);

    // Nothing changed and the 09:45 block was sent: no write at all.
    rebuild(clock.now());
    EXPECT_EQ(cloud->sent.size(), 2);

    // Once the 10:00 block has ended it goes out, once; also after a restart.
    clock.set(DateTime::local(2026, 3, 2, 10, 20));
    rebuild(clock.now());
    EXPECT_EQ(cloud->sent.size(), 4);
    restart();
    rebuild(clock.now());
    EXPECT_EQ(cloud->sent.size(), 0);
    EXPECT_EQ(held(), 4);
}

TEST_F(AggregationServiceTest, WhatTheCloudDidNotTakeStaysOwedAndGoesWithTheNextHandOver) {
    addSession(DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 9, 10), coding);

    // Aggregates kept local by the storage preference: stored, but neither owed nor marked as sent.
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    rebuild(clock.now());
    EXPECT_EQ(categorySeconds().size(), 1u);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(repository.cloudOutbox().size(), 0);

    // A cloud write that fails stays owed, and the next hand-over (the next rebuild's) sends it.
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    cloud->fail = true;
    rebuild(clock.now());
    EXPECT_TRUE(cloud->sent.isEmpty());
    EXPECT_EQ(repository.cloudOutbox().size(), 2);
    cloud->fail = false;
    rebuild(clock.now());
    EXPECT_EQ(cloud->sent.size(), 2);
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(repository.cloudOutbox().size(), 0);

    // Without a cloud backend at all (the repository has no remote) nothing is owed or marked either.
    preferences.clear();
    AggregationService plain(repository, preferences, clock);
    addSession(DateTime::local(2026, 3, 2, 10, 0), DateTime::local(2026, 3, 2, 10, 10), coding);
    awaitTask(plain.rebuild(QStringLiteral("u1"), clock.now(), {.failureLoggedOnly = true}));
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(repository.cloudOutbox().size(), 0);
}

// A start's rebuild of the due days hands the account's owed changes to the cloud only once the records'
// check has passed: none while it runs, none after it failed.
TEST_F(AggregationServiceTest, TheDueDaysRebuildHandsOverWhatIsOwedOnlyAfterTheRecordsCheckPassed) {
    const struct {
        const char* name;
        bool passes;
    } checks[] = {{"the check passes", true}, {"the check fails", false}};
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        restart();
        addSession(DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 9, 10), coding);
        cloud->fail = true; // what the cloud did not take stays owed
        rebuild(clock.now());
        ASSERT_EQ(repository.cloudOutbox().size(), 2);
        cloud->fail = false;
        restart(); // a new process, whose records check has not answered yet
        AsyncResult<void> checked;
        repository.holdWritesUntil(checked);
        QCoro::Task<void> rebuilding = service->rebuildDueDays(QStringLiteral("u1"));
        EXPECT_TRUE(repository.handedOver().isReady()) << "a hand-over began before the check answered";
        if (check.passes)
            checked.setValue();
        else
            checked.setError(std::make_exception_ptr(RecordsDatabaseUnusable(
                RecordsDatabaseUnusable::Kind::damaged, repository.database().path(), QStringLiteral("bad"))));
        awaitTask(std::move(rebuilding));
        awaitTask(repository.handedOver());
        EXPECT_EQ(cloud->sent.size(), check.passes ? 2 : 0);
        EXPECT_EQ(repository.cloudOutbox().size(), check.passes ? 0 : 2);
    }
}

// A run under a clock moved back or forward a day dates its sessions on a day no window of recent
// dates covers; the process ends before their day's rebuild. The next start, under the right clock,
// brings the day's totals to its sessions.
TEST_F(AggregationServiceTest, TheStartBringsTheTotalsOfADayTheClockMovedToItsSessions) {
    for (const int moved : {-1, 1, -40}) {
        SCOPED_TRACE(moved);
        restart();
        const DateTime day = clock.now().addDays(moved).localMidnight();
        addSession(day.addSeconds(9 * 3600), day.addSeconds(9 * 3600 + 600), coding);
        rebuild(day);
        // The run's last session, its day never rebuilt.
        addSession(day.addSeconds(10 * 3600), day.addSeconds(10 * 3600 + 34), coding);
        restart();
        awaitTask(service->rebuildDueDays(QStringLiteral("u1")));

        qint64 sessions = 0;
        for (const AppSession& s : repository.localStore().get<AppSession>())
            if (s.startTime.toLocal().isoDate() == day.isoDate())
                sessions += s.durationSeconds.value_or(0);
        qint64 totals = 0;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            if (a.hour.toLocal().isoDate() == day.isoDate())
                totals += a.durationSeconds;
        EXPECT_EQ(sessions, 634);
        EXPECT_EQ(totals, sessions);
    }
}

TEST_F(AggregationServiceTest, DayWithoutSessionsDeletesItsAggregates) {
    clock.set(DateTime::local(2026, 3, 2, 10, 5));
    addSession(DateTime::local(2026, 3, 2, 9, 50), DateTime::local(2026, 3, 2, 10, 2), coding);
    addSession(DateTime::local(2026, 3, 3, 9, 0), DateTime::local(2026, 3, 3, 9, 5), coding); // another day
    rebuild(clock.now());
    rebuild(DateTime::local(2026, 3, 3));
    for (const auto& s : repository.localStore().get<AppSession>())
        if (s.startTime.day() == 2)
            repository.localStore().remove(s);
    rebuild(clock.now());
    // The ended 09:45 block is deleted through the normal path (cloud too), the running one locally.
    EXPECT_EQ(categorySeconds(), (std::map<QString, qint64>{{"3 09:00 #1", 300}}));
    EXPECT_EQ(cloud->deleted.size(), 2);
}

TEST_F(AggregationServiceTest, SessionAcrossMidnightCountsOnBothDaysStably) {
    addSession(DateTime::local(2026, 3, 2, 23, 50), DateTime::local(2026, 3, 3, 0, 20), coding);
    addSession(DateTime::local(2026, 3, 3, 0, 20), DateTime::local(2026, 3, 3, 0, 25), mail);
    clock.set(DateTime::local(2026, 3, 3, 12, 0));
    const std::map<QString, qint64> expected{
        {"2 23:45 #1", 600}, {"3 00:00 #1", 900}, {"3 00:15 #1", 300}, {"3 00:15 #2", 300}};
    const DateTime first = DateTime::local(2026, 3, 2, 12, 0), second = DateTime::local(2026, 3, 3, 8, 0);
    for (const auto& order : {std::vector<DateTime>{first, second, first, second},
                              std::vector<DateTime>{second, first, second}}) {
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            repository.localStore().remove(a);
        for (const DateTime& day : order) {
            rebuild(day);
            if (&day != &order.front()) {
                EXPECT_EQ(categorySeconds(), expected);
            }
        }
    }
    // The session carried over from the day before starts the next day's sequence without a switch;
    // the switch to Mail counts on the next day.
    for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
        EXPECT_EQ(a.switchCount, a.categoryId == 2 ? 1 : 0) << label(a.hour).toStdString();
}

TEST_F(AggregationServiceTest, NamesStrippedOfExeReplaceTheirStoredRowsInsteadOfCountingTwice) {
    // 09:00: one application under its old name. 09:15: the old name and the new one, which become one.
    addSession(DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 9, 10), coding,
               QStringLiteral("Code.exe"));
    addSession(DateTime::local(2026, 3, 2, 9, 15), DateTime::local(2026, 3, 2, 9, 20), coding,
               QStringLiteral("Code.exe"));
    addSession(DateTime::local(2026, 3, 2, 9, 20), DateTime::local(2026, 3, 2, 9, 25), coding);
    rebuild(clock.now());
    std::map<QString, QString> storedIds; // "day hh:mm app" → id
    for (const auto& a : repository.localStore().get<HourlyAppAggregate>())
        storedIds[label(a.hour) + QLatin1Char(' ') + a.appName] = *a.id;
    ASSERT_EQ(storedIds.size(), 3u);

    stripExeFromAppNames(repository.database());
    addSession(DateTime::local(2026, 3, 2, 9, 10), DateTime::local(2026, 3, 2, 9, 11), coding); // seconds change
    restart();
    rebuild(clock.now());

    std::map<QString, qint64> appSeconds;
    for (const auto& a : repository.localStore().get<HourlyAppAggregate>()) {
        EXPECT_EQ(a.appName, QStringLiteral("Code"));
        appSeconds[label(a.hour)] += a.durationSeconds;
        if (a.hour.toLocal().minute() == 0) { // rewritten in place under its stored id
            EXPECT_EQ(a.id, storedIds.at(QStringLiteral("2 09:00 Code.exe")));
        }
    }
    EXPECT_EQ(appSeconds, (std::map<QString, qint64>{{"2 09:00", 660}, {"2 09:15", 600}}));
    EXPECT_EQ(repository.localStore().get<HourlyAppAggregate>().size(), 2u);
    EXPECT_TRUE(cloud->sent.contains(storedIds.at(QStringLiteral("2 09:00 Code.exe"))));
    // Of the two rows that now share a key, one is deleted (in the cloud too) and the other replaced.
    EXPECT_EQ(cloud->deleted.size(), 1);
}

// The sent set of earlier versions stays as they left it, readable for them; it no longer grows.
TEST_F(AggregationServiceTest, TheSentSetOfEarlierVersionsIsLeftAsItWas) {
    const QString kept =
        QStringLiteral("u1|") + DateTime::utc(2026, 2, 25, 9, 0).toIso8601() + QStringLiteral("|1");
    preferences.setStringList(AggregationService::kSyncedHoursKey, {kept});
    addSession(DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 9, 10), coding);
    rebuild(DateTime::local(2026, 3, 2));
    EXPECT_EQ(cloud->sent.size(), 2);
    EXPECT_EQ(synced(), QStringList{kept});
}

TEST_F(AggregationServiceTest, AnOldDaysBlocksTheCloudHoldsAreNotSentAgainAfterARestart) {
    // A re-classified year rebuilds days long past: what the cloud holds of them is known from the
    // records, not from a set kept for some days.
    addSession(DateTime::local(2026, 1, 5, 9, 0), DateTime::local(2026, 1, 5, 9, 10), coding);
    rebuild(DateTime::local(2026, 1, 5));
    EXPECT_EQ(cloud->sent.size(), 2);
    rebuild(DateTime::local(2026, 1, 5));
    EXPECT_EQ(cloud->sent.size(), 2);
    restart();
    rebuild(DateTime::local(2026, 1, 5));
    EXPECT_EQ(cloud->sent.size(), 0);
    EXPECT_EQ(held(), 2);
}

// The run again is the asks' that joined: here they read on the window's connection, which the running
// rebuild (on the worker) does not.
TEST_F(AggregationServiceTest, ARebuildAskedForWhileTheDayRebuildsRunsAgainWhenItEndsAsTheAsksSaid) {
    // The first rebuild reads on a worker, held at a gate that the test opens: the asks that come
    // meanwhile find it running, and it still runs when they are looked at.
    auto worker = std::make_shared<SqliteReadWorker>(repository.database().path());
    service->setReadWorker(worker);
    HeldWorker gate(*worker);
    addSession(DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 9, 10), coding);
    QStringList lines;
    AppLogger::setConsoleWriter([&](AppLogger::Level, const QString& line) { lines << line; });
    auto first = service->rebuild(QStringLiteral("u1"), clock.now(), {.readOnWorker = true});
    // The session that ends while the day rebuilds, and two more asks for the day.
    addSession(DateTime::local(2026, 3, 2, 9, 10), DateTime::local(2026, 3, 2, 9, 20), mail);
    int readsHere = 0; // of u1's sessions on the window's connection
    repository.localStore().setReadObserver([&](const QString& type, const std::vector<LocalQuery>& queries) {
        if (type == QStringLiteral("AppSession") && !queries.empty() && !queries.front().where.empty() &&
            queries.front().where.front().value == SqlValue(QStringLiteral("u1")))
            ++readsHere;
    });
    auto second = service->rebuild(QStringLiteral("u1"), DateTime::local(2026, 3, 2, 23, 0), {.readOnWorker = false});
    auto third = service->rebuild(QStringLiteral("u1"), clock.now(), {.readOnWorker = false});
    // Another user is not held up: their rebuild (on the window's connection, the worker being held)
    // ends while the first still runs.
    awaitTask(service->rebuild(QStringLiteral("u2"), clock.now(), {.readOnWorker = false}));
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(second.isReady());
    gate.open();
    awaitTask(std::move(gate.held));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    awaitTask(std::move(third));
    repository.localStore().setReadObserver({});
    worker->stop();
    AppLogger::resetConsoleWriter();
    EXPECT_EQ(lines.filter(QStringLiteral("Aggregating stats for day: 2026-03-02 00:00:00.000 for user: u1"))
                  .size(),
              2); // once more, not once per ask
    EXPECT_GT(readsHere, 0) << "the run again read where its asks said";
    EXPECT_EQ(categorySeconds(),
              (std::map<QString, qint64>{{"2 09:00 #1", 600}, {"2 09:00 #2", 300}, {"2 09:15 #2", 300}}));
}

} // namespace

TEST_F(AggregationServiceTest, AnOpenSessionCountsOnceWhetherItBeganTodayOrTheDayBefore) {
    // The tracker keeps the open session's length as it goes; its end is not stored yet.
    const auto addOpen = [this](const DateTime& start, qint64 seconds) {
        repository.localStore().upsert(AppSession({.id = Uuid::v4(),
                                                   .userId = QStringLiteral("u1"),
                                                   .appName = QStringLiteral("Code"),
                                                   .category = std::make_shared<const Category>(coding),
                                                   .startTime = start,
                                                   .durationSeconds = seconds}));
    };
    addOpen(DateTime::local(2026, 3, 2, 10, 0), 600);
    addOpen(DateTime::local(2026, 3, 1, 23, 55), 600);
    rebuild(DateTime::local(2026, 3, 2));
    EXPECT_EQ(categorySeconds(), (std::map<QString, qint64>{{"2 00:00 #1", 300}, {"2 10:00 #1", 600}}));
}

// A day found unchanged is remembered; every kind of change to the rows it is built from (or to its
// stored aggregates) must still rebuild it.
TEST_F(AggregationServiceTest, AnyChangeToARememberedDayRebuildsIt) {
    const auto at = [](int h, int m) { return DateTime::local(2026, 3, 2, h, m); };
    addSession(at(9, 0), at(9, 10), coding, QStringLiteral("Firefox"), QStringLiteral("https://docs.rs x"));
    addSession(at(9, 10), at(9, 20), mail);
    const auto state = [this] { return aggregateLines(); };
    // Rebuilt twice before each change: the second rebuild finds nothing to write and remembers the day.
    const auto settle = [&] {
        rebuild(at(12, 0));
        rebuild(at(12, 0));
    };
    const auto sessionOf = [this](const QString& app) {
        for (const AppSession& s : repository.localStore().get<AppSession>())
            if (s.appName == app)
                return s;
        throw std::runtime_error("no session");
    };
    settle();
    EXPECT_EQ(state(), QStringList({"2 09:00 #1 600s 0 switches", "2 09:00 #2 300s 1 switches",
                                    "2 09:00 Code - 300s", "2 09:00 Firefox docs.rs 600s",
                                    "2 09:15 #2 300s 0 switches", "2 09:15 Code - 300s"}));

    // One session's title (and so its domain).
    AppSession browsing = sessionOf(QStringLiteral("Firefox"));
    browsing.windowTitle = QStringLiteral("https://github.com x");
    repository.localStore().upsert(browsing);
    rebuild(at(12, 0));
    EXPECT_TRUE(state().contains("2 09:00 Firefox github.com 600s"));
    settle();

    // One second more of one session.
    AppSession writing = sessionOf(QStringLiteral("Code"));
    writing.endTime = writing.endTime->addSeconds(1);
    writing.durationSeconds = *writing.durationSeconds + 1;
    repository.localStore().upsert(writing);
    rebuild(at(12, 0));
    EXPECT_TRUE(state().contains("2 09:15 #2 301s 0 switches"));
    settle();

    // A category's group: Mail counts as focused work like Coding, so there is no switch any more.
    Category focusedMail = mail;
    focusedMail.isFocusCategory = true;
    repository.localStore().upsert(focusedMail);
    rebuild(at(12, 0));
    EXPECT_TRUE(state().contains("2 09:00 #2 300s 0 switches"));
    settle();

    // A stored aggregate lost or altered behind the service's back.
    const QStringList before = state();
    repository.database().execute(
        QStringLiteral("DELETE FROM \"HourlyAppAggregate\" WHERE app_name = 'Code'"));
    repository.database().execute(
        QStringLiteral("UPDATE \"HourlyCategoryAggregate\" SET duration_seconds = 1"));
    rebuild(at(12, 0));
    EXPECT_EQ(state(), before);
}

// A rebuild that reads on the worker reads a day's rows (sessions, categories, stored aggregates) on the
// worker's own connection, also when a remembered day is checked: the window's connection is asked for none of
// them and only writes. What is written and sent is what the same rebuild makes on the window's
// connection.
TEST_F(AggregationServiceTest, ADaysRowsAreReadOnTheReadWorkerAndMakeTheSameAggregates) {
    const auto at = [](int h, int m) { return DateTime::local(2026, 3, 2, h, m); };
    addSession(at(9, 0), at(9, 10), coding, QStringLiteral("Firefox"), QStringLiteral("https://docs.rs x"));
    addSession(at(9, 10), at(9, 20), mail);
    addSession(at(9, 20), at(12, 5), chat); // still running at noon: its last block stays local
    rebuild(at(12, 0));
    const QStringList made = aggregateLines(true);
    const QStringList sent = cloud->sent;
    ASSERT_FALSE(made.isEmpty());

    // The same day again from nothing, in a new process that reads on a worker.
    repository.database().execute(QStringLiteral("DELETE FROM \"HourlyCategoryAggregate\""));
    repository.database().execute(QStringLiteral("DELETE FROM \"HourlyAppAggregate\""));
    preferences.setStringList(AggregationService::kSyncedHoursKey, {});
    restart();
    auto worker = std::make_shared<SqliteReadWorker>(repository.database().path());
    service->setReadWorker(worker);
    QStringList readHere;
    repository.localStore().setReadObserver(
        [&readHere](const QString& type, const std::vector<LocalQuery>&) { readHere << type; });
    const auto rebuildOnWorker = [&] {
        awaitTask(service->rebuild(QStringLiteral("u1"), at(12, 0), {.readOnWorker = true}));
        awaitTask(repository.handedOver());
    };
    rebuildOnWorker(); // writes the day
    rebuildOnWorker(); // finds it as written and remembers it
    rebuildOnWorker(); // checks the remembered day
    repository.localStore().setReadObserver({});
    worker->stop();

    EXPECT_EQ(readHere, QStringList());
    EXPECT_EQ(aggregateLines(true), made);
    EXPECT_EQ(cloud->sent, sent);
}

// The aggregate rows each write transaction on another connection than the window's changes (a
// writer's), as "<table>:<row key>" with the kind of change, and the write transactions the window's
// connection commits meanwhile; `onTurn` runs at each shot of a zero timer.
class AggregateWriteLog {
  public:
    struct Change {
        QString row;
        int kind; // SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE
    };

    explicit AggregateWriteLog(AppRepository& repository) : m_window(repository.database().handle()) {
        {
            const std::lock_guard lock(mutex());
            current() = this;
        }
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AggregateWriteLog::watch));
        sqlite3_commit_hook(m_window, &AggregateWriteLog::windowCommitted, this);
        QObject::connect(&m_turns, &QTimer::timeout, [this] {
            if (onTurn)
                onTurn();
        });
        m_turns.start(0);
    }
    ~AggregateWriteLog() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&AggregateWriteLog::watch));
        sqlite3_commit_hook(m_window, nullptr, nullptr);
        const std::lock_guard lock(mutex());
        current() = nullptr;
    }

    std::vector<std::vector<Change>> transactions() const {
        const std::lock_guard lock(mutex());
        return m_transactions;
    }
    std::size_t count() const { return transactions().size(); }
    int windowCommits = 0;
    std::function<void()> onTurn;

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static AggregateWriteLog*& current() {
        static AggregateWriteLog* log = nullptr;
        return log;
    }
    // Every connection opened while a log lives is watched (the hooks outlive it and find none).
    static int watch(sqlite3* db, const char**, const void*) {
        sqlite3_update_hook(db, &AggregateWriteLog::updated, db);
        sqlite3_commit_hook(db, &AggregateWriteLog::committed, db);
        sqlite3_rollback_hook(db, &AggregateWriteLog::rolledBack, db);
        return SQLITE_OK;
    }
    static void updated(void* db, int kind, const char*, const char* table, sqlite3_int64 key) {
        const QString name = QString::fromUtf8(table);
        const std::lock_guard lock(mutex());
        if (current() && name.startsWith(QStringLiteral("Hourly")))
            current()->m_open[db].push_back({name + QLatin1Char(':') + QString::number(key), kind});
    }
    static int committed(void* db) {
        const std::lock_guard lock(mutex());
        if (AggregateWriteLog* log = current()) {
            std::vector<Change> changes = std::exchange(log->m_open[db], {});
            if (!changes.empty())
                log->m_transactions.push_back(std::move(changes));
        }
        return 0;
    }
    static void rolledBack(void* db) {
        const std::lock_guard lock(mutex());
        if (current())
            current()->m_open.erase(db);
    }
    static int windowCommitted(void* self) {
        ++static_cast<AggregateWriteLog*>(self)->windowCommits;
        return 0;
    }

    sqlite3* m_window;
    std::map<void*, std::vector<Change>> m_open;
    std::vector<std::vector<Change>> m_transactions;
    QTimer m_turns;
};

// A day of five-minute sessions from midnight to midnight, three apps taking turns, in three categories
// taking turns as well (six aggregate rows in every block) or all in one.
class BusyDayTest : public AggregationServiceTest {
  protected:
    BusyDayTest() {
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly); // only local rows are written
        SqliteTransaction transaction(repository.database());
        const QString apps[] = {QStringLiteral("Code"), QStringLiteral("Mail"), QStringLiteral("Chat")};
        for (int i = 0; i < 288; ++i) {
            const DateTime start = kDay.addSeconds(qint64(i) * 300);
            addSession(start, start.addSeconds(300), coding, apps[i % 3]);
        }
        transaction.commit();
        categorize(true);
    }

    void categorize(bool takingTurns) {
        std::vector<AppSession> sessions = repository.localStore().get<AppSession>();
        std::sort(sessions.begin(), sessions.end(),
                  [](const AppSession& a, const AppSession& b) { return a.startTime < b.startTime; });
        const Category categories[] = {coding, mail, chat};
        SqliteTransaction transaction(repository.database());
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            sessions[i].category = std::make_shared<const Category>(takingTurns ? categories[i % 3] : misc);
            repository.localStore().upsert(sessions[i]);
        }
        transaction.commit();
    }
    void dropAggregates() {
        repository.database().execute(QStringLiteral("DELETE FROM \"HourlyCategoryAggregate\""));
        repository.database().execute(QStringLiteral("DELETE FROM \"HourlyAppAggregate\""));
    }
    // A start's rebuild of the day: a new process reading on a worker.
    void rebuildAsAStart() {
        asAStart([this] { return service->rebuild(QStringLiteral("u1"), kDay.addSeconds(43200),
                                             {.readOnWorker = true, .failureLoggedOnly = true}); });
    }
    void asAStart(const std::function<QCoro::Task<void>()>& rebuilds) {
        restart();
        auto worker = std::make_shared<SqliteReadWorker>(repository.database().path());
        service->setReadWorker(worker);
        awaitTask(rebuilds());
        worker->stop();
        if (service)
            service->setReadWorker(nullptr);
    }
    std::set<QString> localIds() {
        std::set<QString> ids;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            ids.insert(*a.id);
        for (const auto& a : repository.localStore().get<HourlyAppAggregate>())
            ids.insert(*a.id);
        return ids;
    }
    // Each stored aggregate's block, by "<table>:<row key>" as the write log names rows.
    std::map<QString, qint64> blockOfRows() {
        std::map<QString, qint64> blocks;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            blocks[QStringLiteral("HourlyCategoryAggregate:%1").arg(*a.primaryKey)] = a.hour.microsecondsSinceEpoch();
        for (const auto& a : repository.localStore().get<HourlyAppAggregate>())
            blocks[QStringLiteral("HourlyAppAggregate:%1").arg(*a.primaryKey)] = a.hour.microsecondsSinceEpoch();
        return blocks;
    }

    static inline const DateTime kDay = DateTime::local(2026, 3, 2);
};

// A start's rebuild that has a whole day to write (from nothing, or every block's rows replaced after a
// rule change) writes it in batches of whole blocks, each its own transaction on the writer's
// connection, none on the window's; the rows it ends with are those of one write.
TEST_F(BusyDayTest, AStartWritesAWholeDayInBatchesOfWholeBlocksOnTheWriter) {
    // What is stored when the start rebuilds, made again and again the same.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"nothing",
         [this] {
             categorize(true);
             dropAggregates();
         }},
        {"every block's rows of other categories",
         [this] {
             categorize(true);
             rebuild(kDay);
             categorize(false);
         }},
    };
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored.name);
        stored.make();
        rebuild(kDay);
        const QStringList atOnce = aggregateLines(true);
        stored.make();
        const std::map<QString, qint64> before = blockOfRows(); // of the rows a start deletes or changes

        AggregateWriteLog log(repository);
        rebuildAsAStart();
        const std::map<QString, qint64> after = blockOfRows(); // of the rows it adds
        const auto transactions = log.transactions();
        ASSERT_GE(transactions.size(), 2u);
        EXPECT_EQ(log.windowCommits, 0);
        std::map<qint64, std::set<std::size_t>> transactionsOfBlock;
        for (std::size_t i = 0; i < transactions.size(); ++i) {
            EXPECT_LE(transactions[i].size(), AggregationService::kRowsPerWriteBatch);
            for (const AggregateWriteLog::Change& change : transactions[i])
                transactionsOfBlock[(change.kind == SQLITE_INSERT ? after : before).at(change.row)].insert(i);
        }
        EXPECT_EQ(transactionsOfBlock.size(), 96u);
        for (const auto& [block, inTransactions] : transactionsOfBlock)
            EXPECT_EQ(inTransactions.size(), 1u) << "block " << block;
        EXPECT_EQ(aggregateLines(true), atOnce);
    }
}

// No rebuild commits on the window's connection, its thread only plans them and hears that they are
// written: a start's of several days (those cut rebuilds left due), and one day's as a session's end or a
// screen asks for it (read where the window reads).
TEST_F(BusyDayTest, NoRebuildCommitsOnTheWindowsConnection) {
    for (int d = 1; d < 3; ++d)
        for (int i = 0; i < 48; ++i) {
            const DateTime start = kDay.addDays(d).addSeconds(qint64(i) * 600);
            addSession(start, start.addSeconds(600), i % 2 ? mail : coding);
        }
    {
        SCOPED_TRACE("a start's rebuild of the days left due");
        for (int d = 0; d < 3; ++d)
            repository.database().execute(QStringLiteral("INSERT INTO DueDay (user_id, day) VALUES ('u1', ?)"),
                                          {kDay.addDays(d).toIso8601().left(10)});
        clock.set(kDay.addDays(5));
        AggregateWriteLog log(repository);
        asAStart([this] { return service->rebuildDueDays(QStringLiteral("u1")); });
        EXPECT_EQ(log.windowCommits, 0);
        EXPECT_GE(log.count(), 4u);
        EXPECT_TRUE(service->dueDays(QStringLiteral("u1")).empty());
        QSet<int> days;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            days.insert(a.hour.toLocal().day());
        EXPECT_EQ(days, QSet<int>({2, 3, 4}));
    }
    {
        SCOPED_TRACE("one day's rebuild after a session's end");
        const DateTime start = kDay.addDays(1).addSeconds(3600);
        addSession(start, start.addSeconds(120), chat);
        AggregateWriteLog log(repository);
        awaitTask(service->rebuild(QStringLiteral("u1"), start, {}));
        EXPECT_EQ(log.windowCommits, 0);
        EXPECT_EQ(log.count(), 1u);
        qint64 chatSeconds = 0;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            chatSeconds += a.categoryId == chat.id && a.hour.toLocal().day() == 3 ? a.durationSeconds : 0;
        EXPECT_EQ(chatSeconds, 120);
    }
}

// Cloud deletions an earlier version kept in the preferences move into the outbox once, on the writer,
// before the first batch: a row the batch writes again is owed as it now is, not deleted after it.
TEST_F(BusyDayTest, DeletionsAnEarlierVersionKeptMoveIntoTheOutboxBeforeTheFirstBatch) {
    const QString rewritten =
        AggregationService::categoryAggregateId(QStringLiteral("u1"), AggregationService::blockStart(kDay), *coding.id);
    preferences.setStringList(AggregateCloudLedger::kUnsentDeletesKey,
                              {QStringLiteral("category|u1|gone-1"), QStringLiteral("app|u1|gone-2"),
                               QStringLiteral("category|u1|") + rewritten, QStringLiteral("not an entry")});
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    cloudRows = {QStringLiteral("gone-1"), QStringLiteral("gone-2"), rewritten};
    AggregateWriteLog log(repository);
    rebuildAsAStart();
    awaitTask(repository.handedOver());
    EXPECT_EQ(log.windowCommits, 0);
    EXPECT_FALSE(preferences.getStringList(AggregateCloudLedger::kUnsentDeletesKey));
    EXPECT_FALSE(cloudRows.contains(QStringLiteral("gone-1")));
    EXPECT_FALSE(cloudRows.contains(QStringLiteral("gone-2")));
    EXPECT_TRUE(cloudRows.contains(rewritten)) << "deleted after the batch wrote it again";
    EXPECT_TRUE(repository.cloudOutbox().isEmpty());
}

// The cancel of the records' long jobs, awaited, and then the number of transactions the log holds.
QCoro::Task<std::size_t> cancelThenCount(AppRepository& repository, const AggregateWriteLog& log) {
    co_await repository.longJobs().cancelAndAwait();
    co_return log.count();
}

// A start's batched write stopped between two batches, by a clear of the records (a sign-out) or by the
// end of the process, writes nothing after the one already on its way and leaves the day half done; the
// next start's rebuild makes all of it.
TEST_F(BusyDayTest, AStopBetweenTwoBatchesLeavesTheDayToTheNextStart) {
    std::optional<QCoro::Task<std::size_t>> clearing;
    const struct {
        const char* name;
        std::function<void(const AggregateWriteLog&)> stop;
    } stops[] = {
        {"the records cleared",
         [&](const AggregateWriteLog& log) { clearing.emplace(cancelThenCount(repository, log)); }},
        {"the process ended", [&](const AggregateWriteLog&) { service.reset(); }},
    };
    rebuild(kDay);
    const QStringList whole = aggregateLines(true);
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        dropAggregates();
        {
            AggregateWriteLog log(repository);
            std::size_t stoppedAfter = 0;
            log.onTurn = [&] {
                if (stoppedAfter == 0 && log.count() > 0) {
                    stoppedAfter = log.count();
                    stop.stop(log);
                }
            };
            rebuildAsAStart();
            if (clearing) {
                EXPECT_EQ(awaitTask(std::move(*std::exchange(clearing, std::nullopt))), log.count())
                    << "committed after the cancel returned";
            }
            EXPECT_LE(log.count(), stoppedAfter + 1) << "only the batch on its way when stopped";
        }
        EXPECT_LT(aggregateLines().size(), whole.size());

        rebuildAsAStart();
        EXPECT_EQ(aggregateLines(true), whole);
    }
}

// Under cloud sync, a start's batched rebuild asked again and then cancelled after its first batch (what
// a sign-out does) commits nothing after the cancel returned; what its batches changed stays owed to the
// cloud, so the next rebuild leaves the cloud with exactly the local rows.
TEST_F(BusyDayTest, ACancelAfterTheFirstBatchCommitsNothingMoreAndTheCloudEndsWithTheLocalRows) {
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    clock.set(kDay.addDays(1).addSeconds(3600)); // every block of the day has ended
    rebuild(kDay);
    ASSERT_EQ(cloudRows, localIds());
    categorize(false); // every block's rows give way to others: the rebuild deletes them all
    {
        AggregateWriteLog log(repository);
        std::optional<QCoro::Task<void>> again;
        std::optional<QCoro::Task<std::size_t>> cancelling;
        log.onTurn = [&] {
            if (!cancelling && log.count() > 0) {
                again.emplace(service->rebuild(QStringLiteral("u1"), kDay, {.readOnWorker = true, .failureLoggedOnly = true}));
                cancelling.emplace(cancelThenCount(repository, log));
            }
        };
        rebuildAsAStart();
        ASSERT_TRUE(cancelling);
        const std::size_t atCancel = awaitTask(std::move(*cancelling));
        awaitTask(std::move(*again));
        EXPECT_EQ(log.count(), atCancel);
        EXPECT_LE(log.count(), 2u);
    }
    ASSERT_NE(cloudRows, localIds());

    rebuildAsAStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloudRows == localIds(); }, 5000))
        << cloudRows.size() << " cloud rows, " << localIds().size() << " local rows";
}

// A day whose batched rebuild was cut between two batches (the process killed) is rebuilt by the
// account's next start, however many days later.
TEST_F(BusyDayTest, ADayCutBetweenTwoBatchesIsRebuiltByAStartDaysLater) {
    rebuild(kDay);
    const QStringList whole = aggregateLines(true);
    dropAggregates();
    {
        AggregateWriteLog log(repository);
        log.onTurn = [&] {
            if (service && log.count() > 0)
                service.reset();
        };
        rebuildAsAStart();
    }
    ASSERT_LT(aggregateLines().size(), whole.size());

    clock.set(kDay.addDays(5).addSeconds(43200));
    asAStart([this] { return service->rebuildDueDays(QStringLiteral("u1")); });
    EXPECT_EQ(aggregateLines(true), whole);
    EXPECT_TRUE(service->dueDays(QStringLiteral("u1")).empty());
}

} // namespace aggregation_service_test
