#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"

#include "fakes/await_task.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace app_repository_test {

namespace {

struct PreferenceGuard {
    DataStoragePreference saved = DataPreferences::current();
    ~PreferenceGuard() { DataPreferences::setCurrent(saved); }
};

TEST(AppRepository, InstanceBeforeConfigureFails) {
    AppRepository::setInstance(nullptr);
    try {
        AppRepository::instance();
        FAIL();
    } catch (const AppRepositoryNotConfigured& e) {
        EXPECT_STREQ(e.what(), "AppRepository must be configured first.");
    }
}

TEST(AppRepository, RoutingFollowsTheStoragePreference) {
    PreferenceGuard guard;
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    EXPECT_TRUE(AppRepository::shouldBypassRemote<AppSession>()); // sessions never sync while configured off
    EXPECT_FALSE(AppRepository::shouldBypassRemote<Task>());
    EXPECT_FALSE(AppRepository::shouldBypassRemote<HourlyAppAggregate>());
    for (auto preference : {DataStoragePreference::offlineOnly, DataStoragePreference::offlineWithBackup}) {
        DataPreferences::setCurrent(preference);
        EXPECT_TRUE(AppRepository::shouldBypassRemote<Task>());
        EXPECT_TRUE(AppRepository::shouldBypassRemote<TrackingRule>());
        EXPECT_TRUE(AppRepository::shouldBypassRemote<CategorizationRequest>());
        EXPECT_FALSE(AppRepository::shouldBypassRemote<Category>());
        EXPECT_FALSE(AppRepository::shouldBypassRemote<FeedbackEntry>());
    }
}

TEST(AppRepository, StoresReadsAndDeletesLocally) {
    QTemporaryDir dir;
    AppRepository repository(dir.filePath(QStringLiteral("nested/support")));
    auto category = std::make_shared<const Category>(Category{.id = 4, .displayName = QStringLiteral("Coding"),
                                                              .colorHex = QStringLiteral("#00ff00")});
    const Task task = awaitTask(repository.upsert(Task({.id = QStringLiteral("t1"), .title = QStringLiteral("Write"),
                                                        .status = QStringLiteral("backlog"), .category = category})));
    ASSERT_TRUE(task.primaryKey.has_value());
    const auto tasks = awaitTask(repository.get<Task>(ReadPolicy::localOnly));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].categoryId, 4);
    EXPECT_TRUE(awaitTask(repository.remove(tasks[0])));
    EXPECT_FALSE(awaitTask(repository.remove(tasks[0])));
    EXPECT_TRUE(awaitTask(repository.get<Task>()).empty());
}

TEST(AppRepository, TheRecordsDatabaseKeepsAWriteAheadLog) {
    QTemporaryDir dir;
    AppRepository repository(dir.path());
    const auto mode = repository.database().query(QStringLiteral("PRAGMA journal_mode"));
    EXPECT_EQ(std::get<QString>(mode.at(0).columns().at(0).second), QStringLiteral("wal"));
}

// The writers that waited for the records file's check go on one per turn of the event loop, not all in
// one turn: a write is followed by a turn of the loop (a zero timer's) before the next.
TEST(AppRepository, TheWritersTheRecordsCheckHeldGoOnOneTurnOfTheEventLoopApart) {
    QTemporaryDir dir;
    AppRepository repository(dir.path());
    AsyncResult<void> checked;
    repository.holdWritesUntil(checked);
    QString seen; // "w" a write, "t" a turn
    repository.localStore().setWriteObserver([&seen](const QString&, const SqlValue&) { seen += QLatin1Char('w'); });
    std::vector<QCoro::Task<Category>> writes;
    for (int i = 1; i <= 3; ++i)
        writes.push_back(repository.upsert(Category{.id = i, .displayName = QStringLiteral("C%1").arg(i)}));
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&seen] { seen += QLatin1Char('t'); });
    turns.start();
    checked.setValue();
    for (auto& write : writes)
        awaitTask(std::move(write));
    turns.stop();
    EXPECT_EQ(seen.count(QLatin1Char('w')), 3) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("ww"))) << seen.toStdString();
    EXPECT_EQ(repository.localStore().get<Category>().size(), 3u);
}

} // namespace

} // namespace app_repository_test
