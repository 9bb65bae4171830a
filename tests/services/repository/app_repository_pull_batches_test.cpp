#include "services/repository/app_repository.h"

#include "fakes/cloud_category_row.h"
#include "fakes/cloud_stack.h"
#include "fakes/sqlite_write_meter.h"
#include "services/repository/data_preferences.h"

#include <QDir>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace app_repository_pull_batches_test {

namespace {

using Json = nlohmann::ordered_json;

// The cloud holds categories 1 to `count`.
void holdCategories(CloudStack& stack, int count) {
    Json rows = Json::array();
    for (int id = 1; id <= count; ++id)
        rows.push_back(cloudCategoryRow(id));
    stack.backend.tables().rows(QStringLiteral("categories")) = std::move(rows);
}

// What one of the pull's transactions logs at most: its hundred rows' pages of the table and its indexes.
constexpr long long kFramesOfAPullBatch = 40;

QCoro::Task<void> written(AppRepository& repository, Task task) {
    co_await repository.upsert(std::move(task));
}

} // namespace

// A pull of a whole history is stored while the window writes (a tracked session every few
// milliseconds): the window's writes never wait for the pull's transaction, however many rows it brings.
// The waits are counted, not timed: what the pull committed and logged while one window write waited is
// what it waited behind. How often the lock was refused in one wait says only how long the pull's thread
// went unscheduled meanwhile, so it bounds nothing. The window writes as the pull goes on, a few writes
// per pull transaction and never further ahead: on a core shared with a busy process, writes paced by the
// clock alone go on while the starved pull hardly moves.
TEST(RepositoryPull, TheWindowsWritesNeverWaitForAPullOfTwentyThousandRows) {
    const auto restored = qScopeGuard([saved = DataPreferences::current()] { DataPreferences::setCurrent(saved); });
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly); // tasks stay local, categories sync
    CloudStack stack;
    QTemporaryDir dir;
    // Before the records are opened: only files opened meanwhile are watched.
    const SqliteWriteMeter meter(QDir(dir.path()).filePath(AppRepository::kDatabaseFileName));
    AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    constexpr int kRows = 20000;
    holdCategories(stack, kRows);

    constexpr long long kWritesPerPullTransaction = 4;
    int writes = 0;
    QTimer window;
    window.setTimerType(Qt::PreciseTimer);
    window.setInterval(2);
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (writes >= kWritesPerPullTransaction * (meter.otherCommits() + 1))
            return;
        Task task(Task::Params{.id = QStringLiteral("window-%1").arg(writes++),
                               .userId = QStringLiteral("user-a"),
                               .title = QStringLiteral("Written by the window"),
                               .status = QStringLiteral("backlog")});
        // Local only: the whole write is done before the call returns.
        fireAndForget(written(repository, std::move(task)), QStringLiteral("test"));
    });
    window.start();
    const std::vector<Category> pulled =
        awaitTask(repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist), 600000);
    window.stop();

    EXPECT_EQ(pulled.size(), std::size_t(kRows));
    EXPECT_GT(writes, 0);
    EXPECT_EQ(repository.localStore().get<Task>().size(), std::size_t(writes)); // none failed as busy
    const SqliteWriteMeter::LockWaits waits = meter.lockWaits();
    // One of the pull's transactions at the most, and one more that began as the window's wait did: a
    // transaction of a hundred rows logs some tens of frames, the whole pull in one thousands.
    EXPECT_LE(waits.mostOtherCommits, 2);
    EXPECT_LE(waits.mostOtherFrames, 2 * kFramesOfAPullBatch)
        << waits.mostOtherCommits << " transactions waited behind; " << waits.waits << " waits over " << writes
        << " writes";
}

// The rows a pull brought reach the caller without the window's thread reading them back: a long
// history's worth read on it is one long turn of its loop. Each read of categories on the window's
// connection notes how many were stored then; it may only have found none before the pull.
TEST(RepositoryPull, ThePulledRecordsAreReadForTheCallerOffTheWindowsThread) {
    CloudStack stack;
    QTemporaryDir dir;
    AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    constexpr int kRows = 300;
    holdCategories(stack, kRows);

    const QString table = adapterFor<Category>().mapping().localTable();
    std::vector<std::int64_t> storedAtWindowReads;
    repository.localStore().setReadObserver([&](const QString& type, const std::vector<LocalQuery>&) {
        if (type != table)
            return;
        const std::vector<SqlRow> counted = repository.database().query(
            QStringLiteral("SELECT count(*) AS n FROM \"%1\"").arg(table));
        storedAtWindowReads.push_back(std::get<std::int64_t>(counted.front().value(QStringLiteral("n"))));
    });
    const std::vector<Category> pulled = awaitTask(repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist));
    repository.localStore().setReadObserver({});

    ASSERT_EQ(pulled.size(), std::size_t(kRows));
    for (int i = 0; i < kRows; ++i) {
        EXPECT_EQ(pulled[std::size_t(i)].id, i + 1);
        EXPECT_EQ(pulled[std::size_t(i)].displayName, QStringLiteral("Category %1").arg(i + 1));
        EXPECT_TRUE(pulled[std::size_t(i)].primaryKey.has_value());
    }
    EXPECT_EQ(storedAtWindowReads, std::vector<std::int64_t>{0});
}

} // namespace app_repository_pull_batches_test
