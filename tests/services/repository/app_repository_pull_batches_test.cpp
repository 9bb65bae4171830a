#include "services/repository/app_repository.h"

#include "fakes/cloud_stack.h"
#include "services/repository/data_preferences.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace app_repository_pull_batches_test {

namespace {

using Json = nlohmann::ordered_json;

Json categoryRow(int id) {
    return Json{{"id", id},
                {"user_id", "user-a"},
                {"display_name", "Category " + std::to_string(id)},
                {"color_hex", "#3366ff"},
                {"is_focus_category", false},
                {"is_work_category", true},
                {"enable_idle_detection", false},
                {"is_distraction_category", false}};
}

QCoro::Task<void> written(AppRepository& repository, Task task) {
    co_await repository.upsert(std::move(task));
}

} // namespace

// A pull of a whole history is stored while the window writes (a tracked session every few
// milliseconds): the window's writes never wait for the pull's transaction, however many rows it brings.
// Each window write is measured as the window's thread spends it.
TEST(RepositoryPull, TheWindowsWritesNeverWaitForAPullOfTwentyThousandRows) {
    const auto restored = qScopeGuard([saved = DataPreferences::current()] { DataPreferences::setCurrent(saved); });
    DataPreferences::setCurrent(DataStoragePreference::offlineOnly); // tasks stay local, categories sync
    CloudStack stack;
    QTemporaryDir dir;
    AppRepository repository(dir.path(), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    constexpr int kRows = 20000;
    Json rows = Json::array();
    for (int id = 1; id <= kRows; ++id)
        rows.push_back(categoryRow(id));
    stack.backend.tables().rows(QStringLiteral("categories")) = std::move(rows);

    qint64 longestWriteMs = 0;
    int writes = 0;
    QTimer window;
    window.setTimerType(Qt::PreciseTimer);
    window.setInterval(2);
    QObject::connect(&window, &QTimer::timeout, [&] {
        Task task(Task::Params{.id = QStringLiteral("window-%1").arg(writes++),
                               .userId = QStringLiteral("user-a"),
                               .title = QStringLiteral("Written by the window"),
                               .status = QStringLiteral("backlog")});
        QElapsedTimer spent;
        spent.start();
        // Local only: the whole write is done before the call returns.
        fireAndForget(written(repository, std::move(task)), QStringLiteral("test"));
        longestWriteMs = std::max(longestWriteMs, spent.elapsed());
    });
    window.start();
    const std::vector<Category> pulled =
        awaitTask(repository.get<Category>(ReadPolicy::awaitRemoteWhenNoneExist), 600000);
    window.stop();

    EXPECT_EQ(pulled.size(), std::size_t(kRows));
    EXPECT_GT(writes, 0);
    EXPECT_EQ(repository.localStore().get<Task>().size(), std::size_t(writes)); // none failed as busy
    // One batch of the pull at the most, with room for a loaded machine: a pull in one transaction
    // holds a write for the better part of a second.
    EXPECT_LE(longestWriteMs, 250) << "over " << writes << " writes";
}

} // namespace app_repository_pull_batches_test
