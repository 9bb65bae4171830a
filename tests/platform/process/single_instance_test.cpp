#include "platform/process/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace single_instance_test {

namespace {

TEST(SingleInstance, ALaterStartFindsTheLockAndBringsTheFirstToTheFront) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    int shown = 0;
    first.onActivationRequested = [&]() -> QCoro::Task<bool> {
        ++shown;
        co_return true;
    };
    ASSERT_TRUE(first.acquire());

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    // The later start asks from its own process; here from another thread, while this one runs the
    // first instance's event loop.
    bool heard = false;
    std::thread asking([&] { heard = second.askRunningInstanceToShow() == SingleInstance::Answer::shown; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    asking.join();
    EXPECT_TRUE(heard);
}

TEST(SingleInstance, ALaterStartHandsItsLinksOverBeforeTheWindowIsShown) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    QStringList events;
    first.onLinkReceived = [&](const QString& link) { events << link; };
    first.onActivationRequested = [&]() -> QCoro::Task<bool> {
        events << QStringLiteral("show");
        co_return true;
    };
    ASSERT_TRUE(first.acquire());

    SingleInstance second(dir.path());
    const QString link = QStringLiteral("ioquarn://login-callback?code=c%C3%A9&x=1");
    bool heard = false;
    std::thread asking([&] {
        // A link that would break the line is not sent.
        heard = second.askRunningInstanceToShow({link, QStringLiteral("ioquarn://a\nshow")}) ==
                SingleInstance::Answer::shown;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.contains(QStringLiteral("show")); }, 5000));
    asking.join();
    EXPECT_TRUE(heard);
    EXPECT_EQ(events, QStringList({link, QStringLiteral("show")}));
}

TEST(SingleInstance, ALockLeftByAProcessThatDiedIsTakenOver) {
    QTemporaryDir dir;
    SingleInstance probe(dir.path());
    {
        // A lock file naming a process that is gone, as kill -9 leaves it.
        QFile lock(probe.lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("999999999\nquarn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}

// Whether the process of that id still runs: not gone, nor ended and waiting to be reaped.
bool stillRuns(qint64 processId) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2; // after the program's name in parentheses
    return state > 1 && state < line.size() && line[state] != 'Z' && line[state] != 'X';
}

TEST(SingleInstance, OnlyAnInstanceOfThisVeryExecutableHoldingThisLockIsThisProgram) {
    QTemporaryDir dir;
    QTemporaryDir otherDir;
    SingleInstance held(dir.path());
    ASSERT_TRUE(held.acquire());
    SingleInstance notHeld(otherDir.path());
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_TRUE(IsThisProgram(self, held.lockPath()));
    EXPECT_FALSE(IsThisProgram(self, notHeld.lockPath()));
    EXPECT_TRUE(IsInstanceHoldingLock(self, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                                      held.lockPath()));
    EXPECT_FALSE(IsInstanceHoldingLock(self, QStringLiteral("/usr/bin/true"), held.lockPath()));
}

// A lock that names a process which is not an instance of this program holding it (the number was
// given to another program, or the lock was made by hand) is stale: it is taken over, and that
// process is never signalled, whatever its executable file is called.
TEST(SingleInstance, ALockNamingAnotherProgramIsTakenOverAndThatProgramLeftAlone) {
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    QTemporaryDir bin;
    const QString sameName =
        bin.filePath(QStringLiteral("other/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sameName).absolutePath()));
    ASSERT_TRUE(QFile::copy(sleep, sameName));
    ASSERT_TRUE(QFile(sameName).setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner));
    for (const QString& program : {sleep, sameName}) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir dir;
        QProcess other;
        other.start(program, {QStringLiteral("60")});
        ASSERT_TRUE(other.waitForStarted());
        SingleInstance probe(dir.path());
        {
            // The lock as that process would have left it.
            QFile lock(probe.lockPath());
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(other.processId()) + "\n" + QFileInfo(program).fileName().toUtf8() + "\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        }
        SingleInstance later(dir.path());
        EXPECT_FALSE(later.acquire());
        EXPECT_TRUE(later.replaceRunningInstance(std::chrono::milliseconds(200)));
        EXPECT_TRUE(stillRuns(other.processId()));
        // It holds the lock now: a start after it finds it.
        SingleInstance next(dir.path());
        EXPECT_FALSE(next.acquire());
        other.kill();
        other.waitForFinished();
    }
}

#ifdef QUARN_LOCK_HOLDER
// Another process holding the lock: an instance of the lock holder's program, which the later start
// is told to take for its own.
struct Holder {
    QProcess process;
    Holder(const QString& folder, const QString& behaviour, const QStringList& more = {}) {
        process.start(program(), QStringList{folder, behaviour} + more);
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        held = process.readLine().trimmed() == "held";
    }
    ~Holder() {
        process.kill();
        process.waitForFinished();
    }
    static QString program() { return QFileInfo(QStringLiteral(QUARN_LOCK_HOLDER)).canonicalFilePath(); }
    // Makes `later` take the holder's program for its own.
    static void isOurs(SingleInstance& later) {
        later.isSameProgram = [lockPath = later.lockPath()](qint64 processId) {
            return IsInstanceHoldingLock(processId, program(), lockPath);
        };
    }
    bool held = false;
};

// Runs `work` on another thread, as the later start's own process would, while this one reaps the holder.
template <typename Result>
Result fromAnotherThread(const std::function<Result()>& work) {
    Result result{};
    bool done = false;
    std::thread thread([&] {
        result = work();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    thread.join();
    return result;
}

TEST(SingleInstance, AnInstanceThatShowsNoWindowOrNeverAnswersIsReplaced) {
    const struct {
        const char* behaviour;
        SingleInstance::Answer answer;
    } cases[] = {
        {"windowless", SingleInstance::Answer::noWindow}, // its window is gone: it ends when asked to
        {"hung", SingleInstance::Answer::noAnswer},       // it takes no polite request: it is ended for good
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        QTemporaryDir dir;
        Holder holder(dir.path(), QString::fromLatin1(c.behaviour));
        ASSERT_TRUE(holder.held);
        SingleInstance later(dir.path());
        Holder::isOurs(later);
        EXPECT_FALSE(later.acquire());
        EXPECT_EQ(fromAnotherThread<SingleInstance::Answer>(
                      [&] { return later.askRunningInstanceToShow({}, std::chrono::milliseconds(500)); }),
                  c.answer);
        EXPECT_TRUE(fromAnotherThread<bool>([&] { return later.replaceRunningInstance(std::chrono::milliseconds(500)); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return holder.process.state() == QProcess::NotRunning; }));
        // It holds the lock now: a start after it finds it.
        SingleInstance next(dir.path());
        EXPECT_FALSE(next.acquire());
    }
}

// An instance asked to end may take as long as the host allows the application code to stop, and
// then its teardown: a later start waits for it instead of ending it by force. The takeover's time
// passes here as fast as it looks; the stop ends six seconds into it.
TEST(SingleInstance, AStopThatTakesLongerThanFiveSecondsIsNotEndedByForce) {
    QTemporaryDir dir;
    QTemporaryDir marks;
    const QString stopDone = marks.filePath(QStringLiteral("stop-done"));
    Holder holder(dir.path(), QStringLiteral("slow"), {stopDone});
    ASSERT_TRUE(holder.held);
    SingleInstance later(dir.path());
    Holder::isOurs(later);
    std::chrono::milliseconds passed{0};
    later.pause = [&](std::chrono::milliseconds time) {
        passed += time;
        if (passed < std::chrono::seconds(6))
            return;
        if (!QFile::exists(stopDone))
            QFile(stopDone).open(QIODevice::WriteOnly);
        QThread::msleep(static_cast<unsigned long>(time.count())); // the holder ends in real time
    };
    EXPECT_FALSE(later.acquire());
    EXPECT_TRUE(fromAnotherThread<bool>([&] { return later.replaceRunningInstance(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(holder.process.exitStatus(), QProcess::NormalExit) << "the stop was ended by force";
    EXPECT_EQ(holder.process.exitCode(), 0);
    EXPECT_GE(passed, std::chrono::seconds(6));
}

// At the end of a run the lock is let go last, after everything the run built has been torn down.
TEST(SingleInstance, TheLockIsLetGoOnlyAfterTheTeardown) {
    QTemporaryDir dir;
    Holder holder(dir.path(), QStringLiteral("exit"));
    ASSERT_TRUE(holder.held);
    ASSERT_TRUE(holder.process.waitForFinished(30000));
    EXPECT_EQ(holder.process.readAll().trimmed(), QByteArray("held during teardown"));
    EXPECT_FALSE(QFile::exists(SingleInstance(dir.path()).lockPath())); // let go at the very end
}
#endif

} // namespace

} // namespace single_instance_test
