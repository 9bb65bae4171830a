#include "platform/async/worker_threads.h"

#include "fakes/await_task.h"
#include "platform/sqlite/sqlite_check.h"
#include "platform/sqlite/sqlite_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace worker_threads_test {

namespace {

QStringList& qtMessages() {
    static QStringList messages;
    return messages;
}

} // namespace

// What the end of the application object does while the records check still runs: the check is
// interrupted and waited for, so no thread outlives the application and Qt has nothing to say.
TEST(WorkerThreads, TheEndOfTheApplicationInterruptsARunningCheckAndWaitsForIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.sqlite"));
    {
        SqliteDatabase db(path);
        db.executeScript(QStringLiteral("CREATE TABLE t (x TEXT); CREATE INDEX t_x ON t(x)"));
        SqliteTransaction transaction(db);
        for (int i = 0; i < 40000; ++i)
            db.execute(QStringLiteral("INSERT INTO t (x) VALUES (?)"),
                       {QString(200, QLatin1Char('a' + i % 26))});
        transaction.commit();
    }
    qtMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { qtMessages() << message; });
    QCoro::Task<QString> checking = quickCheckInBackground(path);
    EXPECT_EQ(WorkerThreads::running(), 1);
    WorkerThreads::stopAll();
    EXPECT_EQ(WorkerThreads::running(), 0);
    // The answer (the verdict, or the interruption) still reaches the waiter on the event loop.
    try {
        awaitTask(std::move(checking));
    } catch (const SqliteError&) {
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(qtMessages().isEmpty()) << qtMessages().join('\n').toStdString();
}

} // namespace worker_threads_test
