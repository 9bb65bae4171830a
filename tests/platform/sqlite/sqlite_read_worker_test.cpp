#include "platform/sqlite/sqlite_read_worker.h"
#include "platform/sqlite/sqlite_writer.h"

#include "fakes/await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace sqlite_read_worker_test {

namespace {

using Batch = SqliteReadWorker::Batch;
using Job = std::function<int(SqliteDatabase&, const Batch&)>;

// A file with the values 1, 2 and 3.
struct NumbersFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("numbers.sqlite"));

    NumbersFile() {
        SqliteDatabase db(path);
        db.useWriteAheadLog();
        db.executeScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2), (3);"));
    }
};

int sumOf(SqliteDatabase& db, const Batch&) {
    return int(std::get<std::int64_t>(
        db.query(QStringLiteral("SELECT SUM(v) AS s FROM t"))[0].value(QStringLiteral("s"))));
}

// A job that holds the worker's thread until the test lets it go or its batch is cancelled, looking at
// its batch as a walk over many rows does. Bounded, so a fault cannot hang the suite.
struct Hold {
    std::promise<void> started;
    std::promise<void> release;

    Job job() {
        return [started = &started, released = release.get_future().share()](SqliteDatabase&,
                                                                             const Batch& batch) {
            started->set_value();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (released.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
                   std::chrono::steady_clock::now() < deadline)
                batch.throwIfCancelled();
            return 0;
        };
    }
    bool waitUntilStarted() {
        return started.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
};

} // namespace

TEST(SqliteReadWorker, ANewerBatchCancelsTheRunningAndWaitingReadsOfEarlierOnes) {
    NumbersFile file;
    SqliteReadWorker worker(file.path);
    Hold hold;
    const auto older = worker.startBatch();
    auto running = worker.run<int>(older, hold.job());
    auto waiting = worker.run<int>(older, Job(&sumOf));
    ASSERT_TRUE(hold.waitUntilStarted());
    const auto newer = worker.startBatch();
    auto current = worker.run<int>(newer, Job(&sumOf));
    EXPECT_TRUE(older->isCancelled());
    EXPECT_FALSE(newer->isCancelled());
    EXPECT_THROW(awaitTask(std::move(running)), SqliteReadCancelled);
    EXPECT_THROW(awaitTask(std::move(waiting)), SqliteReadCancelled);
    EXPECT_EQ(awaitTask(std::move(current)), 6);
    // A batch of its own is not cancelled by a newer one.
    const auto own = worker.batchOfItsOwn();
    worker.startBatch();
    EXPECT_EQ(awaitTask(worker.run<int>(own, Job(&sumOf))), 6);
}

TEST(SqliteReadWorker, ReadsOverAConnectionThatRefusesWrites) {
    NumbersFile file;
    SqliteReadWorker worker(file.path);
    const Job write = [](SqliteDatabase& db, const Batch&) {
        return db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
    };
    EXPECT_THROW(awaitTask(worker.run<int>(worker.startBatch(), write)), SqliteError);
    EXPECT_EQ(awaitTask(worker.run<int>(worker.startBatch(), Job(&sumOf))), 6);
    SqliteReadWorker missing(file.dir.filePath(QStringLiteral("missing.sqlite")));
    EXPECT_THROW(awaitTask(missing.run<int>(missing.startBatch(), Job(&sumOf))), SqliteError);
    EXPECT_FALSE(QFile::exists(file.dir.filePath(QStringLiteral("missing.sqlite"))));
}

TEST(SqliteReadWorker, StopEndsTheRunningReadAndTheThreadAndFailsEveryOtherRead) {
    NumbersFile file;
    SqliteReadWorker worker(file.path);
    EXPECT_FALSE(worker.isRunning()); // no thread before the first read
    Hold hold;
    auto running = worker.run<int>(worker.batchOfItsOwn(), hold.job());
    auto waiting = worker.run<int>(worker.startBatch(), Job(&sumOf));
    ASSERT_TRUE(hold.waitUntilStarted());
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_THROW(awaitTask(std::move(running)), SqliteReadCancelled);
    EXPECT_THROW(awaitTask(std::move(waiting)), SqliteReadCancelled);
    EXPECT_THROW(awaitTask(worker.run<int>(worker.startBatch(), Job(&sumOf))), SqliteReadCancelled);
}

// What a read made on the worker's thread reaches its waiter as it was made: not copied there (a copy of
// thousands of records, and the free of the read, would be the window's work).
TEST(SqliteReadWorker, AReadReachesItsWaiterWithoutACopy) {
    struct Counted {
        int* copies;
        explicit Counted(int* c) : copies(c) {}
        Counted(const Counted& other) : copies(other.copies) { ++*copies; }
        Counted(Counted&&) noexcept = default;
        Counted& operator=(const Counted&) = default;
        Counted& operator=(Counted&&) noexcept = default;
    };
    NumbersFile file;
    SqliteReadWorker worker(file.path);
    int copies = 0;
    std::function<Counted(SqliteDatabase&, const Batch&)> job = [&copies](SqliteDatabase&, const Batch&) {
        return Counted(&copies);
    };
    awaitTask(worker.run<Counted>(worker.batchOfItsOwn(), std::move(job)));
    EXPECT_EQ(copies, 0);
}

// A worker whose owner lives to the process's end (a shared store) is stopped by the application's end,
// which returns only once the job it ran has ended: nothing of it runs while the process ends around it.
TEST(SqliteReadWorker, TheApplicationsEndStopsAWorkerNoOwnerStoppedAndWaitsForItsJob) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NumbersFile file;
    const auto endWithAJobRunning = [&file] {
        auto* lived = new SqliteReadWorker(file.path); // never stopped by its owner
        std::atomic<bool> ended{false};
        std::promise<void> started;
        auto job = lived->run<int>(lived->batchOfItsOwn(), [&](SqliteDatabase&, const Batch& batch) {
            started.set_value();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!batch.isCancelled() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ended = true;
            return 0;
        });
        started.get_future().wait();
        SqliteWorker::endEveryWorker();
        file.dir.remove(); // _Exit runs no destructor
        std::_Exit(ended ? 0 : 1);
    };
    EXPECT_EXIT(endWithAJobRunning(), ::testing::ExitedWithCode(0), "");
}

// A stopped writer's thread ends its job and closes its connection later; the last writing connection to
// close removes the log by its name. Whoever moves the file waits until then, not only for the stop.
// A worker's thread runs below the window's and may lose its core while it hands a result over: the
// window's thread asks another worker for a job meanwhile without waiting for that hand-over. The held
// hand-over waits (ten seconds at most, so a fault cannot hang the suite) for the window's ask to return.
TEST(SqliteReadWorker, TheWindowAsksForAJobWhileAnotherWorkerIsHandingItsResultOver) {
    NumbersFile file;
    SqliteReadWorker handing(file.path);
    SqliteReadWorker asked(file.path);
    std::promise<void> askReturned;
    std::shared_future<void> returned = askReturned.get_future().share();
    std::promise<bool> heldUntilReturned;
    std::atomic<bool> first{true};
    SqliteWorker::setWhileDeliveringForTests([&] {
        if (first.exchange(false))
            heldUntilReturned.set_value(returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    });
    std::promise<void> inHandOver;
    auto handed = handing.run<int>(handing.startBatch(), [&](SqliteDatabase& db, const Batch& batch) {
        inHandOver.set_value();
        return sumOf(db, batch);
    });
    inHandOver.get_future().wait();
    // Once the hand-over is held, the window asks the other worker.
    while (first.load())
        std::this_thread::yield();
    auto other = asked.run<int>(asked.startBatch(), sumOf);
    askReturned.set_value();
    const bool heldTillTheAsk = heldUntilReturned.get_future().get();
    SqliteWorker::setWhileDeliveringForTests({});
    EXPECT_TRUE(heldTillTheAsk) << "the window's ask waited for the other worker's hand-over";
    EXPECT_EQ(awaitTask(std::move(handed)), 6);
    EXPECT_EQ(awaitTask(std::move(other)), 6);
}

TEST(SqliteWriter, AFileIsWrittenByNoneOnceTheStoppedWritersJobHasEndedAndItsConnectionClosed) {
    NumbersFile file;
    bool closed = false;
    const auto awaitClosed = [](QString path, bool* closed) -> QCoro::Task<void> {
        co_await SqliteWorker::writersClosed(std::move(path));
        *closed = true;
    };
    awaitTask(awaitClosed(file.path, &closed));
    EXPECT_TRUE(closed) << "a file no worker writes";

    auto writer = std::make_unique<SqliteWriter>(file.path);
    std::promise<void> started;
    std::promise<void> release;
    auto writing = writer->write<int>(
        writer->batchOfItsOwn(),
        [&started, released = release.get_future().share()](SqliteDatabase& db, const Batch&) {
            db.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
            started.set_value();
            released.wait_for(std::chrono::seconds(10));
            return 0;
        });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    writer->stop();
    closed = false;
    auto waiting = awaitClosed(file.path, &closed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "the job still runs";
    release.set_value();
    awaitTask(std::move(waiting));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QFile::exists(file.path + QStringLiteral("-wal"))) << "the connection is closed";
    EXPECT_EQ(awaitTask(std::move(writing)), 0);
}

} // namespace sqlite_read_worker_test
