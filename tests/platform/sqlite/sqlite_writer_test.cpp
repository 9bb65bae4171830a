#include "platform/sqlite/sqlite_writer.h"

#include "fakes/await_task.h"
#include "fakes/sqlite_write_meter.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace sqlite_writer_test {

namespace {

// A records file in write-ahead logging with a table of rows keyed by a random id (a unique index whose
// leaves a run's rows land all over) and a one-row mark that every batch rewrites.
struct RecordsFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("records.sqlite"));

    RecordsFile() {
        SqliteDatabase db(path);
        db.useWriteAheadLog();
        db.executeScript(QStringLiteral("CREATE TABLE item (id TEXT NOT NULL UNIQUE, v TEXT);"
                                        "CREATE TABLE mark (n INTEGER); INSERT INTO mark VALUES (0);"));
        // Enough rows that a batch's ids touch leaves all over the index.
        SqliteTransaction transaction(db);
        for (int i = 0; i < 4000; ++i)
            db.execute(QStringLiteral("INSERT INTO item (id, v) VALUES (?, 'x')"),
                       {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        transaction.commit();
    }
    std::int64_t count(const QString& sql) {
        SqliteDatabase db(path);
        return std::get<std::int64_t>(db.query(sql).front().columns().front().second);
    }
};

// One batch: twenty rows with fresh random ids, and the mark.
std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> batchOfRows() {
    return [](SqliteDatabase& db, const SqliteWorker::Batch&) {
        for (int i = 0; i < 20; ++i)
            db.execute(QStringLiteral("INSERT INTO item (id, v) VALUES (?, 'y')"),
                       {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        db.execute(QStringLiteral("UPDATE mark SET n = n + 1"));
        return true;
    };
}

// The window's connection, opened as the app opens it (its writes first in line for the lock), and
// after it a writer of the same file gathering its batches into one transaction.
struct WindowBesideGatheringWriter {
    SqliteDatabase window;
    std::shared_ptr<SqliteWriter> writer;
    SqliteWriter::Gathering gathering;

    explicit WindowBesideGatheringWriter(const QString& path)
        : window(path), writer(writerAfterTheWindow(window, path)), gathering(writer->gather()) {}

  private:
    static std::shared_ptr<SqliteWriter> writerAfterTheWindow(SqliteDatabase& window, const QString& path) {
        window.useWriteAheadLog();
        window.checkpointInBackground();
        window.takeWritePrecedence();
        return std::make_shared<SqliteWriter>(path);
    }
};

} // namespace

// A hundred batches gathered: the index leaves and the mark they all touch reach the log about once,
// not once per batch; the other connections see the batches once the gathering ends, all of them.
TEST(SqliteWriter, GatheredBatchesLogEachPageTheyShareAboutOnce) {
    RecordsFile file;
    SqliteWriteMeter meter(file.path);
    auto writer = std::make_shared<SqliteWriter>(file.path);
    SqliteWriter::Gathering gathering = writer->gather();
    for (int batch = 0; batch < 100; ++batch)
        awaitTask(writer->write<bool>(writer->batchOfItsOwn(), batchOfRows()));
    EXPECT_EQ(file.count(QStringLiteral("SELECT n FROM mark")), 0) << "nothing is committed while gathered";
    awaitTask(writer->endGathering(std::move(gathering)));

    EXPECT_EQ(file.count(QStringLiteral("SELECT n FROM mark")), 100);
    EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM item")), 6000);
    const SqliteWriteMeter::Figures written = meter.figures();
    ASSERT_GT(written.logPages, 0);
    EXPECT_LE(written.logFrames, written.logPages + written.logPages / 4)
        << written.logFrames << " frames of " << written.logPages << " pages";
}

// A connection that waits for the write lock a gathered transaction holds (the window's, with a batch
// gathered and the next one not come yet) is let in at the writer's next look: the transaction commits
// then, and the batches after it go on in a new one.
TEST(SqliteWriter, AConnectionWaitingForTheLockHasTheGatheredTransactionCommitted) {
    RecordsFile file;
    SqliteWriteMeter meter(file.path);
    WindowBesideGatheringWriter both(file.path);
    auto& [window, writer, gathering] = both;
    awaitTask(writer->write<bool>(writer->batchOfItsOwn(), batchOfRows()));

    window.execute(QStringLiteral("INSERT INTO item (id, v) VALUES ('window', 'w')"));

    // Let in by the gathered commit of the first batch, before the second one began.
    EXPECT_EQ(std::get<std::int64_t>(window.query(QStringLiteral("SELECT n FROM mark")).front().columns().front().second), 1);
    awaitTask(writer->write<bool>(writer->batchOfItsOwn(), batchOfRows()));
    awaitTask(writer->endGathering(std::move(gathering)));

    const SqliteWriteMeter::LockWaits waits = meter.lockWaits();
    EXPECT_EQ(waits.waits, 1) << "the window waited for the gathered transaction";
    EXPECT_EQ(waits.mostOtherCommits, 1) << "and for nothing but its commit";
    EXPECT_EQ(file.count(QStringLiteral("SELECT n FROM mark")), 2);
    EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM item WHERE v <> 'x'")), 41);
}

// A job that reads or plans on a gathering writer (a day's read before its rebuild) does not keep the
// gathered transaction open while the window waits for the lock: it commits before the job begins. The
// window starts to wait while the job before it runs, held there until the wait is seen.
TEST(SqliteWriter, AJobAfterTheWindowBeganToWaitStartsWithTheGatheredTransactionCommitted) {
    RecordsFile file;
    WindowBesideGatheringWriter both(file.path);
    auto& [window, writer, gathering] = both;

    std::promise<void> heldRunning;
    std::future<void> running = heldRunning.get_future();
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> held =
        [&heldRunning](SqliteDatabase& db, const SqliteWorker::Batch&) {
            heldRunning.set_value();
            while (!db.writeLockWanted())
                std::this_thread::yield();
            return db.inTransaction();
        };
    std::function<bool(SqliteDatabase&, const SqliteWorker::Batch&)> read = [](SqliteDatabase& db,
                                                                                const SqliteWorker::Batch&) {
        db.query(QStringLiteral("SELECT COUNT(*) FROM item"));
        return db.inTransaction();
    };
    QCoro::Task<bool> batch = writer->write<bool>(writer->batchOfItsOwn(), batchOfRows());
    QCoro::Task<bool> heldJob = writer->run<bool>(writer->batchOfItsOwn(), held);
    QCoro::Task<bool> readJob = writer->run<bool>(writer->batchOfItsOwn(), read);
    running.wait();
    bool windowWrote = false;
    std::thread windowWrite([&window, &windowWrote] {
        try {
            window.execute(QStringLiteral("INSERT INTO item (id, v) VALUES ('window', 'w')"));
            windowWrote = true;
        } catch (const SqliteError&) {
        }
    });

    EXPECT_TRUE(awaitTask(std::move(batch)));
    EXPECT_TRUE(awaitTask(std::move(heldJob))) << "the job the window began to wait behind ran in the gathered transaction";
    EXPECT_FALSE(awaitTask(std::move(readJob))) << "the next one found it committed";
    windowWrite.join();
    EXPECT_TRUE(windowWrote);
    awaitTask(writer->endGathering(std::move(gathering)));
    EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM item WHERE v <> 'x'")), 21);
}

// A stop of the writer while it gathers (a clear of the records, the end of the process) rolls the
// uncommitted batches back whole: the file is as its last commit left it, and the gathering's end says
// that its batches never reached it.
TEST(SqliteWriter, AStopWhileGatheringLeavesTheFileAsItsLastCommitLeftIt) {
    RecordsFile file;
    auto writer = std::make_shared<SqliteWriter>(file.path);
    SqliteWriter::Gathering gathering = writer->gather();
    for (int batch = 0; batch < 5; ++batch)
        awaitTask(writer->write<bool>(writer->batchOfItsOwn(), batchOfRows()));
    writer->stop();
    EXPECT_THROW(awaitTask(writer->endGathering(std::move(gathering))), SqliteReadCancelled);
    awaitTask(SqliteWorker::writersClosed(file.path));

    EXPECT_EQ(file.count(QStringLiteral("SELECT n FROM mark")), 0);
    EXPECT_EQ(file.count(QStringLiteral("SELECT COUNT(*) FROM item")), 4000);
}

} // namespace sqlite_writer_test
