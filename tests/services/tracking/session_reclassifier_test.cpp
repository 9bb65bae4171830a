#include "services/tracking/session_reclassifier.h"

#include "controllers/categories/rule_change.h"
#include "controllers/sign_out_sequence.h"
#include "models/app_session.h"
#include "models/hourly_category_aggregate.h"
#include "models/tracking_rule.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "platform/sqlite/sqlite_writer.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/repository_remote.h"
#include "services/repository/storage_health.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"
#include "utils/uuid.h"

#include "fakes/await_task.h"
#include "fakes/cloud_stack.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/scripted_window_probe.h"
#include "fakes/sqlite_sync_counter.h"
#include "fakes/sqlite_write_meter.h"
#include "fakes/tables_written.h"
#include "fakes/writer_transaction_pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <future>
#include <map>
#include <mutex>
#include <utility>

namespace session_reclassifier_test {

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const DateTime kFirstDay = DateTime::local(2026, 3, 2);

// Seconds per local date and category id.
using Totals = std::map<std::pair<QString, qint64>, qint64>;

// A records database with a tracker over it; `startAgain` is a new process over the same records.
struct Records {
    QTemporaryDir dir;
    AppRepository repository;
    InMemoryPreferencesStore preferences;
    ManualClock clock{kFirstDay.addDays(30)}; // every block of the history has ended
    ScriptedWindowProbe probe;
    std::optional<QString> user = kBob;
    CloudStack* cloud = nullptr; // with one, the signed-in user is its account's
    // The day's reads of a rebuild, on a connection of their own, as the window's rebuilds have them.
    std::shared_ptr<SqliteReadWorker> reads;
    std::unique_ptr<AggregationService> aggregation;
    std::shared_ptr<TrackingService> tracker;

    Records() : repository(dir.path()) { startAgain(); }
    // Synced with the cloud of `stack`.
    explicit Records(CloudStack& stack)
        : repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue)), cloud(&stack) {
        startAgain();
    }
    // Over a copy of another records database as it is on disk now: what a killed process leaves.
    explicit Records(Records& killed)
        : repository(copyOf(killed.repository, dir.path())) {
        startAgain();
    }

    // Over the records in `folder` (such a copy), synced with the cloud of `stack`.
    Records(const QString& folder, CloudStack& stack)
        : repository(folder, std::make_unique<RepositoryRemote>(stack.cloud, stack.queue)), cloud(&stack) {
        startAgain();
    }

    static QString copyOf(AppRepository& source, const QString& folder) {
        const QString file = folder + QLatin1Char('/') + QFileInfo(source.database().path()).fileName();
        source.database().executeScript(QStringLiteral("VACUUM INTO '%1'").arg(file));
        return folder;
    }

    void startAgain() {
        tracker.reset();
        aggregation = std::make_unique<AggregationService>(repository, preferences, clock);
        reads = std::make_shared<SqliteReadWorker>(repository.database().path());
        aggregation->setReadWorker(reads);
        tracker = std::make_shared<TrackingService>(TrackingService::Dependencies{
            repository, *aggregation, preferences, probe, [this] { return signedIn(); }, clock, clock});
    }
    std::optional<QString> signedIn() const {
        if (!cloud)
            return user;
        const std::optional<CloudUser> account = cloud->cloud->auth().currentUser();
        return account ? std::optional(account->id) : std::nullopt;
    }
    RuleChangeServices ruleChange() { return RuleChangeServices{.repository = nullptr, .tracking = tracker, .refresh = nullptr}; }

    Category addCategory(qint64 id, const QString& name) {
        return repository.localStore().upsert(Category{.id = id, .displayName = name});
    }
    void addRule(const QString& userId, const QString& app, const Category& category) {
        repository.localStore().upsert(TrackingRule({.id = Uuid::v4(),
                                                     .userId = userId,
                                                     .appName = app,
                                                     .category = std::make_shared<const Category>(category)}));
    }
    // `perDay` sessions of `seconds` each on each of `days` days, one after another from midnight; the
    // apps take turns. Then the days' totals, as the tracker leaves them.
    void addHistory(const QString& userId, const QStringList& apps, const Category& category, int days,
                    int perDay, qint64 seconds) {
        {
            SqliteTransaction transaction(repository.database());
            for (int d = 0; d < days; ++d)
                for (int i = 0; i < perDay; ++i) {
                    const DateTime start = kFirstDay.addDays(d).addSeconds(i * seconds);
                    repository.localStore().upsert(
                        AppSession({.id = Uuid::v4(),
                                    .userId = userId,
                                    .appName = apps[i % apps.size()],
                                    .windowTitle = QStringLiteral("t"),
                                    .category = std::make_shared<const Category>(category),
                                    .startTime = start,
                                    .endTime = start.addSeconds(seconds),
                                    .durationSeconds = seconds}));
                }
            transaction.commit();
        }
        for (int d = 0; d < days; ++d)
            awaitTask(aggregation->rebuild(userId, kFirstDay.addDays(d), {}));
    }

    std::vector<AppSession> sessionsOf(const QString& userId) {
        return repository.localStore().get<AppSession>(LocalQuery::whereEquals(QStringLiteral("userId"), userId));
    }
    Totals sessionTotals(const QString& userId) {
        Totals totals;
        for (const AppSession& s : sessionsOf(userId))
            totals[{s.startTime.toLocal().isoDate(), s.categoryId.value_or(-1)}] += s.durationSeconds.value_or(0);
        return totals;
    }
    qint64 countIn(const QString& userId, const QString& app, qint64 categoryId) {
        qint64 n = 0;
        for (const AppSession& s : sessionsOf(userId))
            n += s.appName == app && s.categoryId == categoryId;
        return n;
    }
    // The date the unfinished run of `userId` goes on from; empty at the beginning or without one.
    QString walkedTo(const QString& userId) {
        const auto rows = repository.database().query(
            QStringLiteral("SELECT next_start FROM RecalculationProgress WHERE user_id = ?"), {userId});
        const auto* text = rows.empty() ? nullptr : std::get_if<QString>(&rows.front().columns().front().second);
        return text ? text->left(10) : QString();
    }
    Totals aggregateTotals(const QString& userId) {
        Totals totals;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>(
                 LocalQuery::whereEquals(QStringLiteral("userId"), userId)))
            totals[{a.hour.toLocal().isoDate(), a.categoryId.value_or(-1)}] += a.durationSeconds;
        return totals;
    }
};

TEST(SessionReclassifier, OneAccountsRuleChangeLeavesAnotherAccountsSessionsAndTotalsAsTheyWere) {
    struct Case {
        const char* name;
        qint64 targetId;
        const char* targetName;
    };
    for (const Case& c : {Case{"another category", 5, "Learning"}, Case{"Do Not Track", 10, "Do Not Track"}}) {
        SCOPED_TRACE(c.name);
        Records r;
        const Category coding = r.addCategory(1, QStringLiteral("Coding"));
        r.addCategory(9, QStringLiteral("Miscellaneous"));
        const Category target = r.addCategory(c.targetId, QString::fromUtf8(c.targetName));
        r.addHistory(kAlice, {QStringLiteral("XTerm")}, coding, 2, 5, 221);
        r.addHistory(kBob, {QStringLiteral("XTerm")}, coding, 2, 4, 300);
        const Totals aliceTotals = r.aggregateTotals(kAlice);
        ASSERT_EQ(aliceTotals, r.sessionTotals(kAlice));

        // bob is signed in and sets XTerm to the target in Categories → Apps.
        r.addRule(kBob, QStringLiteral("XTerm"), target);
        awaitTask(r.tracker->initEngine());
        awaitTask(r.tracker->recalculateCategories());

        const std::vector<AppSession> alices = r.sessionsOf(kAlice);
        ASSERT_EQ(alices.size(), 10u);
        for (const AppSession& s : alices)
            EXPECT_EQ(s.categoryId, 1);
        EXPECT_EQ(r.aggregateTotals(kAlice), aliceTotals);

        const std::vector<AppSession> bobs = r.sessionsOf(kBob);
        EXPECT_EQ(bobs.size(), c.targetId == 10 ? 0u : 8u);
        for (const AppSession& s : bobs)
            EXPECT_EQ(s.categoryId, c.targetId);
        EXPECT_EQ(r.aggregateTotals(kBob), r.sessionTotals(kBob));
    }
}

template <typename T> void turnUntil(const QCoro::Task<T>& task, const std::function<bool()>& done) {
    while (!done() && !task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(SessionReclassifier, ARunStoppedAfterItsFirstBatchIsFinishedAtTheNextStart) {
    const WriterTransactionPages batchByBatch(0);
    Records r;
    r.user = kAlice;
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    const Category misc = r.addCategory(9, QStringLiteral("Miscellaneous"));
    // Four days of 800 sessions, Code and Mail taking turns, all filed as Miscellaneous so far.
    r.addHistory(kAlice, {QStringLiteral("Code"), QStringLiteral("Mail")}, misc, 4, 800, 100);
    r.addRule(kAlice, QStringLiteral("Code"), coding);
    awaitTask(r.tracker->initEngine());

    // The process ends once the first batch is stored, while the rest waits for its turn.
    auto recalculating = r.tracker->recalculateCategories();
    turnUntil(recalculating, [&] { return r.countIn(kAlice, QStringLiteral("Code"), 1) > 0; });
    ASSERT_FALSE(recalculating.isReady());
    r.startAgain();
    awaitTask(std::move(recalculating));
    qint64 moved = 0;
    for (const AppSession& s : r.sessionsOf(kAlice))
        moved += s.categoryId == 1;
    ASSERT_GT(moved, 0);
    ASSERT_LT(moved, 1600) << "the run must be stopped halfway for this test";

    // The next start finishes it.
    EXPECT_TRUE(awaitTask(r.tracker->finishInterruptedRecalculation()));
    const std::vector<AppSession> sessions = r.sessionsOf(kAlice);
    ASSERT_EQ(sessions.size(), 3200u);
    for (const AppSession& s : sessions)
        EXPECT_EQ(s.categoryId, s.appName == QLatin1String("Code") ? 1 : 9) << s.startTime.toIso8601().toStdString();
    EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
    EXPECT_FALSE(awaitTask(r.tracker->finishInterruptedRecalculation())) << "nothing is left to finish";
}

TEST(SessionReclassifier, ASecondRuleChangeDuringARunIsFinishedAfterAQuitOrAKill) {
    // Each batch committed on its own, and batches gathered into transactions of a few pages.
    for (const auto& [kill, pages] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{false, 40}, std::pair{true, 40}}) {
        SCOPED_TRACE(kill ? "killed" : "quit");
        SCOPED_TRACE(pages);
        const WriterTransactionPages transactions(pages);
        Records r;
        r.user = kAlice;
        const Category coding = r.addCategory(1, QStringLiteral("Coding"));
        r.addCategory(9, QStringLiteral("Miscellaneous"));
        const Category learning = r.addCategory(5, QStringLiteral("Learning"));
        const QStringList apps = {QStringLiteral("XTerm"), QStringLiteral("Slack"), QStringLiteral("Code")};
        r.addHistory(kAlice, apps, coding, 8, 150, 120);
        const QString secondDay = kFirstDay.addDays(1).isoDate();
        const QString sixthDay = kFirstDay.addDays(5).isoDate();

        // XTerm → Learning; two days into the walk, Slack → Learning; at the sixth day, the end.
        r.addRule(kAlice, QStringLiteral("XTerm"), learning);
        QCoro::Task<void> first = reclassifyAfterRuleChange(r.ruleChange());
        turnUntil(first, [&] { return r.walkedTo(kAlice) >= secondDay; });
        r.addRule(kAlice, QStringLiteral("Slack"), learning);
        QCoro::Task<void> second = reclassifyAfterRuleChange(r.ruleChange());
        turnUntil(first, [&] { return r.walkedTo(kAlice) >= sixthDay; });
        ASSERT_FALSE(first.isReady()) << "the run must be stopped halfway for this test";

        std::optional<Records> killedCopy;
        if (kill)
            killedCopy.emplace(r);
        r.tracker->dispose(); // a quit: the tracker ends with the process
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        Records& next = kill ? *killedCopy : r;
        next.user = kAlice;
        if (!kill)
            next.startAgain();

        EXPECT_TRUE(awaitTask(next.tracker->finishInterruptedRecalculation()));
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("XTerm"), 5), 400);
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("Slack"), 5), 400);
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("Code"), 9), 400) << "no rule names it";
        EXPECT_EQ(next.aggregateTotals(kAlice), next.sessionTotals(kAlice));
    }
}

// Alice's twelve days of XTerm, Slack and Code filed as Coding (four days a stretch of the walk), and
// the category Learning, returned.
Category addTwelveDaysOfAlice(Records& r) {
    r.user = kAlice;
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    r.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category learning = r.addCategory(5, QStringLiteral("Learning"));
    r.addHistory(kAlice, {QStringLiteral("XTerm"), QStringLiteral("Slack"), QStringLiteral("Code")}, coding, 12, 90,
                 120);
    return learning;
}

// A rule change that joins the walk is owed whole by whatever the file keeps: held right after the
// walk's second stretch, the change joins; the process ends right after the next stretch is stored
// (a quit or a kill leave the file as its last commit left it); the next start finishes both changes.
TEST(SessionReclassifier, AChangeJoiningTheWalkIsFinishedFromWhateverTheFileKeepsAtAQuit) {
    // Each stretch committed on its own, a few pages a transaction, and the run's gathered default.
    for (const int pages : {0, 40, SqliteWriter::pagesPerTransaction()}) {
        SCOPED_TRACE(pages);
        const WriterTransactionPages transactions(pages);
        Records r;
        const Category learning = addTwelveDaysOfAlice(r);

        int stored = 0;
        ManualGate gate;
        r.tracker->reclassifier().afterStretchStored = [&](QString) -> QCoro::Task<void> {
            ++stored;
            co_await gate.wait();
        };
        r.addRule(kAlice, QStringLiteral("XTerm"), learning);
        QCoro::Task<void> first = reclassifyAfterRuleChange(r.ruleChange());
        const auto held = [&](int stretches) {
            turnUntil(first, [&] { return stored == stretches && gate.waitingCount() == 1; });
            ASSERT_FALSE(first.isReady());
        };
        held(1);
        gate.open();
        gate.close();
        held(2);

        // Slack → Learning joins the walk held after its second stretch.
        r.addRule(kAlice, QStringLiteral("Slack"), learning);
        awaitTask(r.tracker->initEngine());
        QCoro::Task<void> second = r.tracker->recalculateCategories();
        gate.open();
        gate.close();
        held(3);
        Records next(r); // the file as the process leaves it
        r.tracker->reclassifier().afterStretchStored = {};
        gate.open();
        r.tracker->dispose();
        awaitTask(std::move(first));
        awaitTask(std::move(second));

        next.user = kAlice;
        EXPECT_TRUE(awaitTask(next.tracker->finishInterruptedRecalculation()));
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("XTerm"), 5), 360);
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("Slack"), 5), 360);
        EXPECT_EQ(next.countIn(kAlice, QStringLiteral("Code"), 9), 360) << "no rule names it";
        EXPECT_EQ(next.aggregateTotals(kAlice), next.sessionTotals(kAlice));
    }
}

// A run whose gathered commit the disk refuses (full) is taken up again as soon as a write succeeds
// again (the tracker's next session), in the same run of the app; nothing of it is lost.
TEST(SessionReclassifier, ARunCutByAFullDiskIsFinishedOnceWritesSucceedAgain) {
    SqliteWriteMeter disk; // in front of the disk: refuses writes as a full disk does when told
    const auto roomAgain = qScopeGuard([&] {
        disk.refuseWritesAsFull(false);
        StorageHealth::instance().reportSuccess();
    });
    Records r;
    const Category learning = addTwelveDaysOfAlice(r);
    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    int stored = 0;
    r.tracker->reclassifier().afterStretchStored = [&](QString) -> QCoro::Task<void> {
        if (++stored == 2)
            disk.refuseWritesAsFull(true);
        co_return;
    };
    EXPECT_ANY_THROW(awaitTask(reclassifyAfterRuleChange(r.ruleChange())));
    ASSERT_LT(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 360) << "the disk must cut the run for this test";
    EXPECT_TRUE(StorageHealth::instance().problem().has_value()) << "the window says why";

    r.tracker->reclassifier().afterStretchStored = {};
    disk.refuseWritesAsFull(false);
    StorageHealth::instance().reportSuccess(); // the tracker's next session is written
    awaitTask(r.tracker->reclassifier().runsEnded());
    EXPECT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 360);
    EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
    EXPECT_FALSE(r.tracker->reclassifier().hasUnfinished(kAlice));
}

// The cloud deletions an earlier version kept are in the outbox by the commit that forgets them: a
// kill right after they were taken over, while the run's transaction is still gathering, keeps them.
TEST(SessionReclassifier, DeletionsAnEarlierVersionKeptAreOwedWhenTheRunIsKilledRightAfterTakingThem) {
    Records r;
    const Category learning = addTwelveDaysOfAlice(r);
    r.preferences.setStringList(AggregateCloudLedger::kUnsentDeletesKey,
                                {QStringLiteral("category|alice|gone-1"), QStringLiteral("app|alice|gone-2")});
    r.startAgain();
    ManualGate gate;
    int stored = 0;
    r.tracker->reclassifier().afterStretchStored = [&](QString) -> QCoro::Task<void> {
        if (++stored == 2)
            co_await gate.wait();
    };
    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    QCoro::Task<void> first = reclassifyAfterRuleChange(r.ruleChange());
    turnUntil(first, [&] { return gate.waitingCount() == 1; });
    ASSERT_FALSE(first.isReady());
    ASSERT_FALSE(r.preferences.getStringList(AggregateCloudLedger::kUnsentDeletesKey).has_value())
        << "the first stretch's days were rebuilt: the deletions were taken over and forgotten";

    Records killed(r);
    gate.open();
    awaitTask(std::move(first));
    const QString categories = adapterFor<HourlyCategoryAggregate>().mapping().cloudTable;
    const QString apps = adapterFor<HourlyAppAggregate>().mapping().cloudTable;
    EXPECT_TRUE(killed.repository.cloudOutbox().owes(kAlice, categories, QStringLiteral("gone-1")));
    EXPECT_TRUE(killed.repository.cloudOutbox().owes(kAlice, apps, QStringLiteral("gone-2")));
}

// alice signed in, with three days of XTerm and Code filed as Coding (40 sessions of five minutes a day);
// the category Learning, returned, to move one of them to.
Category addThreeDaysOfAlice(Records& r) {
    r.user = kAlice;
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    r.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category learning = r.addCategory(5, QStringLiteral("Learning"));
    r.addHistory(kAlice, {QStringLiteral("XTerm"), QStringLiteral("Code")}, coding, 3, 40, 300);
    return learning;
}

// A day's sessions are read on the run's own connection and the rebuild of the day's totals reads on
// the worker's: the window's connection reads nothing of them.
TEST(SessionReclassifier, TheDaysSessionsAndTotalsAreReadOffTheWindowsConnection) {
    Records r;
    const Category learning = addThreeDaysOfAlice(r);
    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    awaitTask(r.tracker->initEngine());

    QSet<QString> readHere;
    r.repository.localStore().setReadObserver(
        [&readHere](const QString& type, const std::vector<LocalQuery>&) { readHere.insert(type); });
    awaitTask(r.tracker->recalculateCategories());
    r.repository.localStore().setReadObserver({});

    EXPECT_EQ(readHere, QSet<QString>{});
    EXPECT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 60);
    EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
    EXPECT_FALSE(awaitTask(r.tracker->finishInterruptedRecalculation())) << "nothing is left to finish";
}

// A rule change's sessions are read, classified and stored, and the days it changed read and planned,
// off the window's connection: the window's connection reads and writes none of it, whatever the order
// the threads run in; the change itself is whole (every session of the app deleted, its days emptied).
TEST(SessionReclassifier, SessionsAreClassifiedAndTheirDaysPlannedOffTheWindowsConnection) {
    Records r;
    r.user = kAlice;
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    r.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category doNotTrack = r.addCategory(10, QStringLiteral("Do Not Track"));
    r.addHistory(kAlice, {QStringLiteral("XTerm")}, coding, 3, 40, 300);
    r.addRule(kAlice, QStringLiteral("XTerm"), doNotTrack);
    awaitTask(r.tracker->initEngine());

    int deletedTold = 0;
    r.tracker->reclassifier().onSessionDeleted = [&](const QString&) { ++deletedTold; };
    QSet<QString> readHere;
    r.repository.localStore().setReadObserver(
        [&readHere](const QString& type, const std::vector<LocalQuery>&) { readHere.insert(type); });
    QSet<QString> written;
    {
        const TablesWritten window(r.repository.database());
        awaitTask(r.tracker->recalculateCategories());
        written = window.tables;
    }
    r.repository.localStore().setReadObserver({});

    EXPECT_EQ(readHere, QSet<QString>{});
    for (const char* table : {"AppSession", "HourlyCategoryAggregate", "HourlyAppAggregate", "DueDay"})
        EXPECT_FALSE(written.contains(QLatin1String(table))) << table;
    EXPECT_EQ(deletedTold, 120);
    EXPECT_TRUE(r.sessionsOf(kAlice).empty());
    EXPECT_TRUE(r.aggregateTotals(kAlice).empty());
    EXPECT_TRUE(r.aggregation->dueDays(kAlice).empty());
}

// Between a day's rewrite and the write of its totals the window takes turns (the day is read on the
// worker). A rule change that joins the run then, and a kill right after, leave that day due.
TEST(SessionReclassifier, ADayBetweenItsRewriteAndItsTotalsStaysDueWhenAChangeJoinsAndTheProcessIsKilled) {
    const WriterTransactionPages batchByBatch(0);
    Records r;
    const Category learning = addThreeDaysOfAlice(r);
    const Totals before = r.aggregateTotals(kAlice);

    // The worker answers nothing until released: the first day's totals wait for their read.
    std::promise<void> gate;
    bool released = false;
    const auto release = [&] {
        if (!std::exchange(released, true))
            gate.set_value();
    };
    const auto releasedAtTheEnd = qScopeGuard(release);
    std::function<int(SqliteDatabase&, const SqliteReadWorker::Batch&)> hold =
        [held = gate.get_future().share()](SqliteDatabase&, const SqliteReadWorker::Batch&) {
            held.wait();
            return 0;
        };
    QCoro::Task<int> holding = r.reads->run<int>(r.reads->batchOfItsOwn(), std::move(hold));

    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    QCoro::Task<void> first = reclassifyAfterRuleChange(r.ruleChange());
    turnUntil(first, [&] { return r.countIn(kAlice, QStringLiteral("XTerm"), 5) > 0; });
    ASSERT_FALSE(first.isReady()) << "the first day's totals must wait for the worker for this test";
    // The three short days are one stretch of the walk: rewritten in one transaction.
    ASSERT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 60) << "the first stretch is rewritten";
    ASSERT_EQ(r.aggregateTotals(kAlice), before) << "and its totals are not";

    // A rule that reaches no stored session joins the run: the walk starts again from the beginning.
    r.addRule(kAlice, QStringLiteral("Zoom"), learning);
    QCoro::Task<void> second = reclassifyAfterRuleChange(r.ruleChange());
    turnUntil(second, [&] { return r.walkedTo(kAlice).isEmpty(); });
    Records killed(r);
    release();

    r.tracker->dispose();
    awaitTask(std::move(holding));
    awaitTask(std::move(first));
    awaitTask(std::move(second));

    killed.user = kAlice;
    EXPECT_TRUE(awaitTask(killed.tracker->finishInterruptedRecalculation()));
    EXPECT_EQ(killed.countIn(kAlice, QStringLiteral("XTerm"), 5), 60);
    EXPECT_EQ(killed.aggregateTotals(kAlice), killed.sessionTotals(kAlice));
}

TEST(SessionReclassifier, ADayWhoseRebuildFailsIsRebuiltAtTheNextStart) {
    Records r;
    const Category learning = addThreeDaysOfAlice(r);
    // The aggregates refuse every write for now.
    for (const char* what : {"INSERT", "UPDATE", "DELETE"})
        r.repository.database().executeScript(
            QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON HourlyCategoryAggregate "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(what)));
    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    awaitTask(r.tracker->initEngine());
    EXPECT_THROW(awaitTask(r.tracker->recalculateCategories()), SqliteError) << "the failure reaches the caller";
    EXPECT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 60);
    ASSERT_NE(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));

    for (const char* what : {"INSERT", "UPDATE", "DELETE"})
        r.repository.database().executeScript(QStringLiteral("DROP TRIGGER refuse_%1").arg(QLatin1String(what)));
    r.startAgain();
    EXPECT_TRUE(awaitTask(r.tracker->finishInterruptedRecalculation()));
    EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
    EXPECT_FALSE(awaitTask(r.tracker->finishInterruptedRecalculation())) << "nothing is left to finish";
}

// The days a rule change left to rebuild are the account's due days, the one record of them: the
// start's rebuild of due days rebuilds them. An earlier version's record of such days with the run's
// progress is taken over into them once.
TEST(SessionReclassifier, TheDaysARuleChangeLeavesToRebuildAreTheAccountsDueDays) {
    for (const bool earlierVersion : {false, true}) {
        SCOPED_TRACE(earlierVersion ? "recorded by an earlier version" : "left by a failed rebuild");
        Records r;
        const Category learning = addThreeDaysOfAlice(r);
        const auto refuse = [&](bool refused) {
            for (const char* what : {"INSERT", "UPDATE", "DELETE"})
                r.repository.database().executeScript(
                    (refused ? QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON HourlyCategoryAggregate "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             : QStringLiteral("DROP TRIGGER refuse_%1"))
                        .arg(QLatin1String(what)));
        };
        refuse(true);
        r.addRule(kAlice, QStringLiteral("XTerm"), learning);
        awaitTask(r.tracker->initEngine());
        EXPECT_THROW(awaitTask(r.tracker->recalculateCategories()), SqliteError);
        refuse(false);
        ASSERT_NE(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
        if (earlierVersion) {
            // What an earlier version left: the days in the run's record, none among the due days.
            SqliteDatabase& db = r.repository.database();
            db.execute(QStringLiteral("DELETE FROM DueDay"));
            QStringList days;
            for (int d = 0; d < 3; ++d)
                days << QStringLiteral("\"%1\"").arg(kFirstDay.addDays(d).toIso8601());
            db.execute(QStringLiteral("UPDATE RecalculationProgress SET days = ? WHERE user_id = ?"),
                       {QLatin1Char('[') + days.join(QLatin1Char(',')) + QLatin1Char(']'), kAlice});
            r.startAgain();
            EXPECT_TRUE(awaitTask(r.tracker->finishInterruptedRecalculation()));
        } else {
            r.startAgain();
            EXPECT_EQ(r.aggregation->dueDays(kAlice).size(), 3u);
            awaitTask(r.aggregation->rebuildDueDays(kAlice));
        }
        EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
        EXPECT_TRUE(r.aggregation->dueDays(kAlice).empty());
    }
}

// Holds a worker's thread until released: what is asked of the worker after it waits.
class HeldWorker {
  public:
    explicit HeldWorker(SqliteWorker& worker) {
        std::function<int(SqliteDatabase&, const SqliteWorker::Batch&)> hold =
            [held = m_gate.get_future().share()](SqliteDatabase&, const SqliteWorker::Batch&) {
                held.wait();
                return 0;
            };
        m_holding.emplace(worker.run<int>(worker.batchOfItsOwn(), std::move(hold)));
    }
    ~HeldWorker() { release(); }
    void release() {
        if (!std::exchange(m_released, true))
            m_gate.set_value();
    }
    void awaitEnd() {
        release();
        awaitTask(std::move(*m_holding));
    }

  private:
    std::promise<void> m_gate;
    bool m_released = false;
    std::optional<QCoro::Task<int>> m_holding;
};

// A rule change that joins the running walk records itself as a job of the records' owner: a clear
// waits for that write, and once the clear has let go of the records' writers nothing makes a file
// at their path again.
TEST(SessionReclassifier, ARuleChangeJoiningTheWalkRecordsItselfAsAJobAClearWaitsFor) {
    const WriterTransactionPages batchByBatch(0);
    Records r;
    const Category learning = addThreeDaysOfAlice(r);
    // The read worker answers nothing until released: the first stretch's totals wait for their read.
    HeldWorker reads(*r.reads);
    r.addRule(kAlice, QStringLiteral("XTerm"), learning);
    QCoro::Task<void> first = reclassifyAfterRuleChange(r.ruleChange());
    turnUntil(first, [&] { return r.countIn(kAlice, QStringLiteral("XTerm"), 5) > 0; });
    ASSERT_FALSE(first.isReady()) << "the walk must wait for the worker for this test";

    // The run's writer is busy: the joining change's record waits for its turn.
    r.addRule(kAlice, QStringLiteral("Zoom"), learning);
    awaitTask(r.tracker->initEngine());
    const std::shared_ptr<SqliteWriter> writer = r.aggregation->writer();
    HeldWorker writes(*writer);
    const std::size_t jobs = r.repository.longJobs().runningJobs();
    QCoro::Task<void> second = r.tracker->recalculateCategories();
    EXPECT_EQ(r.repository.longJobs().runningJobs(), jobs + 1) << "the joined change's record is a job of its own";

    QCoro::Task<void> clearing = r.repository.clearAllLocalData();
    writes.awaitEnd();
    reads.awaitEnd();
    awaitTask(std::move(clearing));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    r.tracker->dispose();
    while (SqliteWorker::jobsPending() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_FALSE(QFileInfo::exists(QDir(r.dir.path()).filePath(AppRepository::kDatabaseFileName)));
}

// Seconds per local date and category id of the account's aggregates in the cloud.
Totals cloudTotals(CloudStack& stack, const QString& userId) {
    Totals totals;
    for (const auto& row : stack.backend.tables().rows(QStringLiteral("hourly_category_aggregates")))
        if (QString::fromStdString(row.value("user_id", std::string())) == userId)
            totals[{DateTime::parse(QString::fromStdString(row.at("hour").get<std::string>()))->toLocal().isoDate(),
                    row.at("category_id").get<qint64>()}] += row.at("duration_seconds").get<qint64>();
    return totals;
}

// A sign-out in the middle of a run, from the window's sign-out: the run stops before the account
// changes and nothing of it reaches the cloud afterwards; the account's next sign-in finishes the run,
// in the records and in the cloud.
TEST(SessionReclassifier, ASignOutDuringARunSendsNothingAfterItAndTheNextSignInFinishesTheRun) {
    const WriterTransactionPages batchByBatch(0);
    struct CloudSyncMode {
        DataStoragePreference saved = DataPreferences::current();
        CloudSyncMode() { DataPreferences::setCurrent(DataStoragePreference::cloudSync); }
        ~CloudSyncMode() { DataPreferences::setCurrent(saved); }
    } cloudSync;
    CloudStack stack;
    const QString ada = stack.signIn().user.id;
    Records r(stack);
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    r.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category learning = r.addCategory(5, QStringLiteral("Learning"));
    const QStringList apps = {QStringLiteral("XTerm"), QStringLiteral("Slack"), QStringLiteral("Code")};
    r.addHistory(ada, apps, coding, 8, 60, 240);
    // Each day goes through the cloud stack: a loaded machine takes many seconds for the rest.
    constexpr int kPatience = 120000;
    awaitTask(r.repository.handedOver(), kPatience);
    awaitTask(r.repository.flushOfflineQueue(), kPatience);
    ASSERT_EQ(cloudTotals(stack, ada), r.sessionTotals(ada));
    const QString thirdDay = kFirstDay.addDays(2).isoDate();

    // XTerm → Learning; on the third day of the walk, the user signs out.
    r.addRule(ada, QStringLiteral("XTerm"), learning);
    QCoro::Task<void> run = reclassifyAfterRuleChange(r.ruleChange());
    turnUntil(run, [&] { return r.walkedTo(ada) >= thirdDay; });
    ASSERT_FALSE(run.isReady()) << "the run must be stopped halfway for this test";
    SignOutSequence steps;
    steps.userId = ada;
    steps.stopRecordsWork = [&r] { return r.repository.longJobs().cancelAndAwait(); };
    steps.signOut = [&stack] {
        stack.backend.clearRequests(); // from here on the account changes
        return stack.cloud->authClient()->signOut();
    };
    awaitTask(SignOutSequence::run(std::move(steps), QStringLiteral("Test"), nullptr), kPatience);
    ASSERT_FALSE(stack.cloud->auth().currentUser());
    awaitTask(std::move(run), kPatience);
    for (const char* table : {"sessions", "hourly_category_aggregates", "hourly_app_aggregates"})
        for (const char* method : {"POST", "PATCH", "DELETE"})
            EXPECT_TRUE(stack.backend.requestsTo(method, QByteArray("/rest/v1/") + table).empty())
                << method << " " << table << " after the sign-out";
    ASSERT_FALSE(r.walkedTo(ada).isEmpty()) << "the rest of the run stays due";

    stack.signIn();
    EXPECT_TRUE(awaitTask(r.tracker->finishInterruptedRecalculation(), kPatience));
    EXPECT_EQ(r.countIn(ada, QStringLiteral("XTerm"), 5), 160);
    EXPECT_EQ(r.countIn(ada, QStringLiteral("Slack"), 9), 160) << "no rule names it";
    EXPECT_EQ(r.aggregateTotals(ada), r.sessionTotals(ada));
    awaitTask(r.repository.handedOver(), kPatience);
    awaitTask(r.repository.flushOfflineQueue(), kPatience);
    EXPECT_EQ(cloudTotals(stack, ada), r.sessionTotals(ada));
}


namespace {

struct CloudSyncMode {
    DataStoragePreference saved = DataPreferences::current();
    CloudSyncMode() { DataPreferences::setCurrent(DataStoragePreference::cloudSync); }
    ~CloudSyncMode() { DataPreferences::setCurrent(saved); }
};

// Every local row of the synced tables as its cloud row, by table and id (sessions where they are synced).
std::map<QString, std::map<QString, std::string>> cloudRowsOf(Records& r) {
    std::map<QString, std::map<QString, std::string>> rows;
    const auto add = [&](const auto& records) {
        using T = typename std::decay_t<decltype(records)>::value_type;
        for (const T& record : records)
            rows[adapterFor<T>().mapping().cloudTable][record.id.value_or(QString())] =
                adapterFor<T>().toSupabase(record).dump();
    };
    if (r.repository.goesToCloud<AppSession>())
        add(r.repository.localStore().get<AppSession>());
    add(r.repository.localStore().get<HourlyCategoryAggregate>());
    add(r.repository.localStore().get<HourlyAppAggregate>());
    return rows;
}

// The ids each table was sent since the log was cleared (writes and deletions), with how often.
std::map<QString, std::map<QString, int>> cloudWritesOf(CloudStack& stack) {
    std::map<QString, std::map<QString, int>> writes;
    for (const char* table : {"sessions", "hourly_category_aggregates", "hourly_app_aggregates"}) {
        const QByteArray path = QByteArray("/rest/v1/") + table;
        for (const auto& request : stack.backend.requestsTo("POST", path)) {
            const auto body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
            for (const auto& row : body.is_array() ? body : nlohmann::ordered_json::array({body}))
                if (row.is_object() && row.contains("id"))
                    ++writes[QString::fromLatin1(table)][QString::fromStdString(row["id"].get<std::string>())];
        }
        // A delete names one id ("eq") or many ("in", quoted): each counts.
        for (const auto& request : stack.backend.requestsTo("DELETE", path)) {
            const QString condition = QUrl::fromPercentEncoding(request.query).section(QStringLiteral("id="), 1);
            if (condition.startsWith(QLatin1String("in.(")))
                for (QString id : condition.mid(4, condition.size() - 5).split(QLatin1Char(',')))
                    ++writes[QString::fromLatin1(table)][id.remove(QLatin1Char('"'))];
            else
                ++writes[QString::fromLatin1(table)][condition.mid(3)];
        }
    }
    return writes;
}

// An account under cloud sync with Coding, Miscellaneous and Learning; XTerm's rule is to come.
struct SyncedAccount {
    CloudSyncMode cloudSync;
    CloudStack stack;
    QString ada = stack.signIn().user.id;
    Records r{stack};
    Category coding = r.addCategory(1, QStringLiteral("Coding"));
    Category misc = r.addCategory(9, QStringLiteral("Miscellaneous"));
    Category learning = r.addCategory(5, QStringLiteral("Learning"));
    static constexpr int kPatience = 120000;

    // XTerm → Learning, and what it owes handed over and sent.
    void changeXTermsRule() {
        r.addRule(ada, QStringLiteral("XTerm"), learning);
        awaitTask(reclassifyAfterRuleChange(r.ruleChange()), kPatience);
        sent();
    }
    void sent() {
        awaitTask(r.repository.handedOver(), kPatience);
        awaitTask(r.repository.flushOfflineQueue(), kPatience);
    }
};

} // namespace

// A one-app rule change over a month under cloud sync owes the cloud only the rows it changed: new ones,
// ones with other values and deleted ones, each once; not one unchanged row.
TEST(SessionReclassifier, ARuleChangeUnderCloudSyncSendsOnlyTheRowsItChanged) {
    SyncedAccount a;
    Records& r = a.r;
    a.r.addRule(a.ada, QStringLiteral("Slack"), a.coding);
    a.r.addRule(a.ada, QStringLiteral("Code"), a.coding);
    r.addHistory(a.ada, {QStringLiteral("XTerm"), QStringLiteral("Slack"), QStringLiteral("Code")}, a.coding, 30, 12, 240);
    a.sent();
    r.startAgain(); // a later start of the application makes the change
    const auto before = cloudRowsOf(r);
    a.stack.backend.clearRequests();

    a.changeXTermsRule();

    std::map<QString, std::map<QString, int>> changed;
    int owed = 0;
    const auto after = cloudRowsOf(r);
    for (const auto& [table, rows] : after)
        for (const auto& [id, row] : rows)
            if (const auto was = before.find(table); was == before.end() || !was->second.count(id) || was->second.at(id) != row)
                changed[table][id] = 1, ++owed;
    for (const auto& [table, rows] : before)
        for (const auto& [id, row] : rows)
            if (!after.count(table) || !after.at(table).count(id))
                changed[table][id] = 1, ++owed;
    ASSERT_EQ(r.countIn(a.ada, QStringLiteral("XTerm"), 5), 120);
    const auto writes = cloudWritesOf(a.stack);
    for (const auto& [table, ids] : changed) {
        const auto sent = writes.find(table);
        ASSERT_NE(sent, writes.end()) << table.toStdString();
        for (const auto& [id, times] : sent->second)
            EXPECT_EQ(times, ids.count(id) ? 1 : 0) << table.toStdString() << " " << id.toStdString();
        for (const auto& [id, times] : ids)
            EXPECT_TRUE(sent->second.count(id)) << table.toStdString() << " " << id.toStdString() << " not sent";
    }
    EXPECT_EQ(writes.size(), changed.size());
    std::cerr << owed << " rows changed\n";
    EXPECT_EQ(r.repository.cloudOutbox().size(), 0);
}

// A day recorded while the data stayed on this device, then the switch to cloud sync, then a rule change
// that alters that day: nothing of the day reaches the cloud.
TEST(SessionReclassifier, ADayRecordedOfflineStaysLocalWhenARuleChangeAltersItAfterTheSwitch) {
    SyncedAccount a;
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    a.r.addHistory(a.ada, {QStringLiteral("XTerm"), QStringLiteral("Code")}, a.coding, 1, 12, 240);
    DataPreferences::noteSwitch(a.r.preferences, DataStoragePreference::offlineOnly, DataStoragePreference::cloudSync,
                                a.r.clock.nowUtc());
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    a.stack.backend.clearRequests();

    a.changeXTermsRule();
    EXPECT_EQ(a.r.countIn(a.ada, QStringLiteral("XTerm"), 5), 6);
    EXPECT_TRUE(cloudWritesOf(a.stack).empty());
    EXPECT_EQ(a.r.repository.cloudOutbox().size(), 0);
}

// The local day of a cloud row of the synced tables.
QString localDayOfCloudRow(const nlohmann::ordered_json& row) {
    const char* time = row.contains("hour") ? "hour" : "start_time";
    return DateTime::parse(QString::fromStdString(row.at(time).get<std::string>()))->toLocal().isoDate();
}

// An account that recorded two days while the data stayed here and then switched to cloud sync, whose
// cloud holds the first of them (an earlier version sent it): what the cloud holds is not known yet when a
// rule change alters both days. The changes wait, through a sign-out and a kill; once what the cloud holds
// is known, the cloud gets the first day as it now is here, and nothing of the second.
TEST(SessionReclassifier, ChangesOfDaysTheCloudMayHoldWaitUntilWhatItHoldsIsKnownThenOnlyItsOwnGo) {
    CloudSyncMode cloudSync;
    CloudStack stack;
    const QString ada = stack.signIn().user.id;
    constexpr int kPatience = 120000;
    const QStringList tables = {QStringLiteral("sessions"), QStringLiteral("hourly_category_aggregates"),
                                QStringLiteral("hourly_app_aggregates")};
    // Until the test lets it, the cloud answers no read of what it holds.
    for (const QString& table : tables)
        stack.backend.failPath("/rest/v1/" + table.toUtf8(), 503);
    auto r = std::make_unique<Records>(stack);
    const Category coding = r->addCategory(1, QStringLiteral("Coding"));
    r->addCategory(9, QStringLiteral("Miscellaneous"));
    const Category learning = r->addCategory(5, QStringLiteral("Learning"));
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
    r->addHistory(ada, {QStringLiteral("XTerm"), QStringLiteral("Code")}, coding, 2, 12, 240);
    DataPreferences::noteSwitch(r->preferences, DataStoragePreference::offlineOnly, DataStoragePreference::cloudSync,
                                r->clock.nowUtc());
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    const QString firstDay = kFirstDay.isoDate();
    for (const auto& [table, rows] : cloudRowsOf(*r))
        for (const auto& [id, row] : rows)
            if (const auto json = nlohmann::ordered_json::parse(row); localDayOfCloudRow(json) == firstDay)
                stack.backend.tables().append(table, json);
    stack.backend.clearRequests();

    r->addRule(ada, QStringLiteral("XTerm"), learning);
    awaitTask(reclassifyAfterRuleChange(r->ruleChange()), kPatience);
    awaitTask(r->repository.handedOver(), kPatience);
    ASSERT_EQ(r->countIn(ada, QStringLiteral("XTerm"), 5), 12);
    EXPECT_TRUE(cloudWritesOf(stack).empty());
    const std::int64_t waiting = r->repository.cloudOutbox().size();
    EXPECT_GT(waiting, 0) << "the changes of the day the cloud holds are owed";

    SignOutSequence steps;
    steps.userId = ada;
    steps.stopRecordsWork = [&r] { return r->repository.longJobs().cancelAndAwait(); };
    steps.signOut = [&stack] { return stack.cloud->authClient()->signOut(); };
    awaitTask(SignOutSequence::run(std::move(steps), QStringLiteral("Test"), nullptr), kPatience);
    EXPECT_EQ(r->repository.cloudOutbox().size(), waiting);
    stack.signIn();
    // Killed: the records as they are on disk start again.
    QTemporaryDir killed;
    Records::copyOf(r->repository, killed.path());
    r.reset();
    auto restarted = std::make_unique<Records>(killed.path(), stack);
    EXPECT_EQ(restarted->repository.cloudOutbox().size(), waiting);

    stack.backend.clearFailures();
    restarted->repository.handOverOwed(ada);
    awaitTask(restarted->repository.handedOver(), kPatience);
    awaitTask(restarted->repository.flushOfflineQueue(), kPatience);

    for (const auto& [id, times] : cloudWritesOf(stack)[QStringLiteral("sessions")])
        EXPECT_EQ(times, 1) << id.toStdString();
    const auto here = cloudRowsOf(*restarted);
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        std::map<QString, std::string> cloud;
        for (const auto& row : stack.backend.tables().rows(table)) {
            EXPECT_EQ(localDayOfCloudRow(row), firstDay) << "nothing of the second day reaches the cloud";
            cloud[QString::fromStdString(row.at("id").get<std::string>())] = row.dump();
        }
        std::map<QString, std::string> firstDayHere;
        const auto rowsHere = here.find(table); // sessions only where they are synced
        for (const auto& [id, row] : rowsHere == here.end() ? std::map<QString, std::string>() : rowsHere->second)
            if (localDayOfCloudRow(nlohmann::ordered_json::parse(row)) == firstDay)
                firstDayHere[id] = row;
        EXPECT_EQ(cloud, firstDayHere);
    }
    EXPECT_EQ(restarted->repository.cloudOutbox().size(), 0);
}

// The sessions of a rule change, and where the run stands, are written on a connection of their own:
// the window's thread never waits for their commits or for the write lock they take.
TEST(SessionReclassifier, ARuleChangeStoresNoSessionAndNoProgressOnTheWindowsConnection) {
    for (const qint64 targetId : {qint64(5), qint64(10)}) {
        SCOPED_TRACE(targetId);
        Records r;
        r.user = kAlice;
        const Category coding = r.addCategory(1, QStringLiteral("Coding"));
        r.addCategory(9, QStringLiteral("Miscellaneous"));
        const Category target = r.addCategory(targetId, targetId == 10 ? QStringLiteral("Do Not Track")
                                                                       : QStringLiteral("Learning"));
        r.addHistory(kAlice, {QStringLiteral("XTerm"), QStringLiteral("Code")}, coding, 3, 40, 300);
        r.addRule(kAlice, QStringLiteral("XTerm"), target);
        awaitTask(r.tracker->initEngine());

        QSet<QString> written;
        {
            const TablesWritten window(r.repository.database());
            awaitTask(r.tracker->recalculateCategories());
            written = window.tables;
        }
        EXPECT_FALSE(written.contains(QStringLiteral("AppSession")));
        EXPECT_FALSE(written.contains(QStringLiteral("RecalculationProgress")));
        EXPECT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), targetId), targetId == 10 ? 0 : 60);
        EXPECT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
        EXPECT_FALSE(awaitTask(r.tracker->finishInterruptedRecalculation())) << "nothing is left to finish";
    }
}

// Pages of the records file that the named tables and indexes occupy.
qint64 pagesOf(SqliteDatabase& db, const QStringList& names) {
    qint64 pages = 0;
    for (const QString& name : names)
        pages += std::get<std::int64_t>(
            db.query(QStringLiteral("SELECT COUNT(*) AS n FROM dbstat WHERE name = ?"), {name})
                .front()
                .value(QStringLiteral("n")));
    return pages;
}

// The named tables and every index of each.
QStringList withIndexes(SqliteDatabase& db, const QStringList& tables) {
    QStringList names = tables;
    for (const QString& table : tables)
        for (const SqlRow& row : db.query(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?"), {table}))
            names << std::get<QString>(row.value(QStringLiteral("name")));
    return names;
}

// A change of one application's category writes about what it changes, all of it off the window's
// thread: the sessions' rows and the one index that holds their category, not every index of every
// session; the days' totals in the rows and columns that change; nothing to temporary files
// (statement journals of savepoints, spilled sorts).
TEST(SessionReclassifier, AChangeOfOneAppWritesLittleMoreThanThePagesItChanges) {
    SqliteSyncCounter counter;
    Records r;
    r.user = kAlice;
    const Category coding = r.addCategory(1, QStringLiteral("Coding"));
    r.addCategory(9, QStringLiteral("Miscellaneous"));
    const Category learning = r.addCategory(5, QStringLiteral("Learning"));
    const QStringList apps = {QStringLiteral("XTerm"), QStringLiteral("Code"), QStringLiteral("Mail"),
                              QStringLiteral("Slack"), QStringLiteral("Files")};
    r.addHistory(kAlice, apps, coding, 10, 250, 60);
    // The other apps keep their category: only XTerm's sessions and totals change.
    for (const QString& app : apps)
        r.addRule(kAlice, app, app == QStringLiteral("XTerm") ? learning : coding);
    awaitTask(r.tracker->initEngine());

    SqliteDatabase& db = r.repository.database();
    QStringList sessionPages = {QStringLiteral("AppSession")};
    for (const SqlRow& row : db.query(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'AppSession' "
                            "AND sql LIKE '%category_Category_local_id%'")))
        sessionPages << std::get<QString>(row.value(QStringLiteral("name")));
    const qint64 sessionBytes = 4096 * pagesOf(db, sessionPages);

    counter.resetBytes();
    awaitTask(r.tracker->recalculateCategories());
    ASSERT_EQ(r.countIn(kAlice, QStringLiteral("XTerm"), 5), 500);
    ASSERT_EQ(r.aggregateTotals(kAlice), r.sessionTotals(kAlice));
    // Every block of the ten days changes: its totals' rows and their indexes, as they are now.
    const qint64 totalsBytes =
        4096 * pagesOf(db, withIndexes(db, {QStringLiteral("HourlyCategoryAggregate"),
                                            QStringLiteral("HourlyAppAggregate")}));
    EXPECT_EQ(counter.temporaryBytes(), 0);
    EXPECT_EQ(counter.logBytesOnThisThread(), 0);
    EXPECT_LT(counter.logBytesElsewhere() + counter.logBytesOnThisThread(), 3 * (sessionBytes + totalsBytes))
        << "pages of the sessions and their index: " << sessionBytes / 4096
        << ", of the totals and their indexes: " << totalsBytes / 4096
        << "; written to the log off the window's thread: " << counter.logBytesElsewhere()
        << " bytes, on it: " << counter.logBytesOnThisThread();
}

} // namespace

} // namespace session_reclassifier_test
