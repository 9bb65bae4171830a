#include "platform/async/background_priority.h"

#include "fakes/await_task.h"
#include "platform/async/worker_threads.h"
#include "platform/sqlite/sqlite_connection_thread.h"
#include "platform/sqlite/sqlite_read_worker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace background_priority_test {

#if defined(__linux__)
namespace {

int thisThreadsNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

} // namespace

// The threads that read and write the records and run the checks yield to the window's thread on a busy
// machine: each runs at a lower priority than the thread that started it.
TEST(BackgroundPriority, TheRecordsThreadsAndOtherWorkersRunBelowTheWindowsThread) {
    const int window = thisThreadsNice();
    if (window >= 19)
        GTEST_SKIP() << "the suite runs at the lowest priority already";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    SqliteDatabase(path).executeScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));

    SqliteReadWorker reader(path);
    const int read = awaitTask(reader.run<int>(
        reader.startBatch(), [](SqliteDatabase&, const SqliteReadWorker::Batch&) { return thisThreadsNice(); }));

    SqliteConnectionThread connection;
    const int written = connection.call([] { return thisThreadsNice(); });

    std::promise<int> worked;
    WorkerThreads::start([&worked] { worked.set_value(thisThreadsNice()); });
    auto answer = worked.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const int other = answer.get();
    WorkerThreads::stopAll();

    EXPECT_GT(read, window);
    EXPECT_GT(written, window);
    EXPECT_GT(other, window);
    EXPECT_EQ(thisThreadsNice(), window); // the caller's own priority is left as it was
}
#endif

} // namespace background_priority_test
