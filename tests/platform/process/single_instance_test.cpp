#include "platform/process/single_instance.h"

#include "fakes/required_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// No guard can be taken (here the data folder is a file): the start is not the one, and says why,
// so that it does not run as a second writer beside one it cannot see.
TEST(SingleInstance, AStartThatCanTakeNoGuardIsNotTheFirstAndSaysWhy) {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
    SingleInstance start(notAFolder);
    EXPECT_FALSE(start.acquire());
    EXPECT_TRUE(start.failure().contains(notAFolder)) << start.failure().toStdString();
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

// What a lock file says is advice only: one that names another process (the number was given to
// another program, or the file was made by hand) takes nothing from the start, and that process is
// left alone, whatever its executable file is called.
TEST(SingleInstance, ALockFileNamingAnotherProgramIsOnlyAdviceAndThatProgramIsLeftAlone) {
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
        EXPECT_TRUE(later.acquire());
        EXPECT_TRUE(stillRuns(other.processId()));
        // It holds the guard now: a start after it finds it.
        SingleInstance next(dir.path());
        EXPECT_FALSE(next.acquire());
        EXPECT_TRUE(next.failure().isEmpty());
        EXPECT_FALSE(next.replaceRunningInstance(std::chrono::milliseconds(200)));
        EXPECT_TRUE(stillRuns(other.processId()));
        other.kill();
        other.waitForFinished();
    }
}

#ifdef QUARN_LOCK_HOLDER
// Another process holding the lock: an instance of the lock holder's program, which the later start
// is told to take for its own.
struct Holder {
    QProcess process;
    Holder(const QString& folder, const QString& behaviour, const QStringList& more = {},
           const QString& executable = program()) {
        process.start(executable, QStringList{folder, behaviour} + more);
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
    static void isOurs(SingleInstance& later, const QString& executable = program()) {
        later.isSameProgram = [executable, lockPath = later.lockPath()](qint64 processId) {
            return IsInstanceHoldingLock(processId, executable, lockPath);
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

// A start behind a copy that does not answer says so while it waits, and its window stays alive
// meanwhile: the notice comes while the asking still waits, and the event loop runs under both waits.
TEST(SingleInstance, AStartBehindAHungCopySaysSoWhileItWaits) {
    QTemporaryDir dir;
    Holder holder(dir.path(), QStringLiteral("hung"));
    ASSERT_TRUE(holder.held);
    SingleInstance later(dir.path());
    Holder::isOurs(later);
    EXPECT_FALSE(later.acquire());
    int notices = 0;
    bool askingDone = false;
    bool noticeWhileAsking = false;
    later.onWaiting = [&] {
        ++notices;
        noticeWhileAsking = !askingDone;
    };
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    EXPECT_EQ(later.askRunningInstanceToShow({}, std::chrono::milliseconds(3000)), SingleInstance::Answer::noAnswer);
    askingDone = true;
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(noticeWhileAsking);
    EXPECT_GT(turns, 0) << "the event loop stood still while the start waited";
    turns = 0;
    // The replacement's pauses are the default ones: the event loop's.
    EXPECT_TRUE(later.replaceRunningInstance(std::chrono::milliseconds(300)));
    EXPECT_EQ(notices, 1); // said once
    EXPECT_GT(turns, 0);
    turn.stop();
}

// A package upgrade removes the program file and puts the new one in its place while a copy runs:
// that copy, hung, is still an instance of this program and is replaced. One that is not this
// program is never signalled, though it holds the guard.
TEST(SingleInstance, AHungCopyWhoseProgramFileWasReplacedIsReplacedAndNoOtherProgramIsEnded) {
    QTemporaryDir bin;
    const QString installed = bin.filePath(QStringLiteral("quarn"));
    ASSERT_TRUE(QFile::copy(Holder::program(), installed));
    ASSERT_TRUE(QFile(installed).setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner));
    QTemporaryDir dir;
    Holder upgraded(dir.path(), QStringLiteral("hung"), {}, installed);
    ASSERT_TRUE(upgraded.held);
    ASSERT_TRUE(QFile::remove(installed));
    ASSERT_TRUE(QFile::copy(Holder::program(), installed));

    SingleInstance notOurs(dir.path()); // takes only this test's own program for its own
    EXPECT_FALSE(notOurs.acquire());
    EXPECT_EQ(fromAnotherThread<SingleInstance::Answer>(
                  [&] { return notOurs.askRunningInstanceToShow({}, std::chrono::milliseconds(300)); }),
              SingleInstance::Answer::noAnswer);
    EXPECT_FALSE(fromAnotherThread<bool>([&] { return notOurs.replaceRunningInstance(std::chrono::milliseconds(300)); }));
    EXPECT_EQ(upgraded.process.state(), QProcess::Running);

    SingleInstance later(dir.path());
    Holder::isOurs(later, installed);
    EXPECT_EQ(fromAnotherThread<SingleInstance::Answer>(
                  [&] { return later.askRunningInstanceToShow({}, std::chrono::milliseconds(300)); }),
              SingleInstance::Answer::noAnswer);
    EXPECT_TRUE(fromAnotherThread<bool>([&] { return later.replaceRunningInstance(std::chrono::milliseconds(300)); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return upgraded.process.state() == QProcess::NotRunning; }));
}

// Whatever sits where the lock file goes never stops a start, never holds it, and is never followed:
// a link's target and a file's other name keep what they hold.
TEST(SingleInstance, WhateverSitsAtTheLockFilesPathNeverStopsAStart) {
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    const auto writePrecious = [&] {
        QFile file(precious);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("keep me") == 7;
    };
    const struct {
        const char* kind;
        std::function<bool(const QByteArray& path)> make;
    } cases[] = {
        {"empty file", [](const QByteArray& path) { return QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly); }},
        {"garbage", [](const QByteArray& path) {
             QFile file(QString::fromLocal8Bit(path));
             return file.open(QIODevice::WriteOnly) && file.write("\x01\xff not a lock\n\n") > 0;
         }},
        {"directory", [](const QByteArray& path) {
             return QDir().mkpath(QString::fromLocal8Bit(path) + QStringLiteral("/inside"));
         }},
        {"fifo", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }},
        {"dangling link", [](const QByteArray& path) { return ::symlink("/nonexistent/quarn.lock", path.constData()) == 0; }},
        {"link to another file", [&](const QByteArray& path) {
             return writePrecious() && ::symlink(QFile::encodeName(precious).constData(), path.constData()) == 0;
         }},
        {"another name of a file", [&](const QByteArray& path) {
             return writePrecious() && ::link(QFile::encodeName(precious).constData(), path.constData()) == 0;
         }},
        {"unreadable", [](const QByteArray& path) {
             QFile file(QString::fromLocal8Bit(path));
             return file.open(QIODevice::WriteOnly) && file.write("1\n") == 2 && ::chmod(path.constData(), 0) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir dir;
        ASSERT_TRUE(c.make(QFile::encodeName(SingleInstance(dir.path()).lockPath())));
        // A start of its own, which a lock file that blocks its open would hold for ever.
        QProcess start;
        start.start(Holder::program(), {dir.path(), QStringLiteral("once")});
        const bool ended = start.waitForFinished(20000);
        if (!ended) {
            start.kill();
            start.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the start waits on the lock file";
        EXPECT_EQ(start.readAllStandardOutput().trimmed(), QByteArray("held"));
        EXPECT_EQ(start.exitCode(), 0);
        QFile file(precious);
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(file.readAll(), QByteArray("keep me"));
        }
        QFile::remove(precious);
        // The guard works as ever after it.
        SingleInstance first(dir.path());
        EXPECT_TRUE(first.acquire());
        EXPECT_FALSE(SingleInstance(dir.path()).acquire());
    }
}

// A data folder on a full disk: the guard needs no room, so the second start finds the first.
TEST(SingleInstance, OnAFullDiskASecondStartStillFindsTheFirst) {
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QUARN_MISSING_PROGRAM("unshare");
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    // A small file system of its own, seen by this script's processes only, filled to the last byte
    // and the last file before the two starts.
    const QString script = QStringLiteral(R"(
        mount -t tmpfs -o size=64k,nr_inodes=16 quarn-full "$1" || exit 77
        dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
        i=0; while touch "$1/f$i" 2>/dev/null; do i=$((i+1)); done
        "$2" "$1" windowless > "$1/../first.out" &
        first=$!
        while ! grep -q held "$1/../first.out" 2>/dev/null; do kill -0 $first || exit 76; sleep 0.05; done
        "$2" "$1" once
        echo "second ended with $?"
        kill $first
    )");
    QProcess run;
    run.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                          QStringLiteral("sh"), full, Holder::program()});
    ASSERT_TRUE(run.waitForFinished(60000));
    if (run.exitCode() == 77)
        GTEST_SKIP() << "no file system of its own can be mounted here: " << run.readAllStandardError().constData();
    EXPECT_EQ(run.readAllStandardOutput().trimmed(), QByteArray("second ended with 3"))
        << run.readAllStandardError().constData();
}

// An instance asked to end may take as long as the host allows the application code to stop, and
// then its teardown: a later start waits for it instead of ending it by force. The takeover's time
// passes here as fast as it looks; the stop ends a second before the grace is over.
TEST(SingleInstance, AStopThatEndsWithinTheGraceIsNotEndedByForce) {
    QTemporaryDir dir;
    QTemporaryDir marks;
    const QString stopDone = marks.filePath(QStringLiteral("stop-done"));
    Holder holder(dir.path(), QStringLiteral("slow"), {stopDone});
    ASSERT_TRUE(holder.held);
    SingleInstance later(dir.path());
    Holder::isOurs(later);
    const auto stopEndsAt = SingleInstance::kEndGrace - std::chrono::seconds(1);
    const pid_t holderId = pid_t(holder.process.processId());
    std::chrono::milliseconds passed{0};
    later.pause = [&](std::chrono::milliseconds time) {
        passed += time;
        if (passed < stopEndsAt)
            return;
        if (!QFile::exists(stopDone))
            QFile(stopDone).open(QIODevice::WriteOnly);
        // The holder ends in real time: wait for its end, within a deadline.
        const int process = int(::syscall(SYS_pidfd_open, holderId, 0));
        pollfd ending{process, POLLIN, 0};
        ::poll(&ending, 1, 20000);
        ::close(process);
    };
    EXPECT_FALSE(later.acquire());
    EXPECT_TRUE(fromAnotherThread<bool>([&] { return later.replaceRunningInstance(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(holder.process.exitStatus(), QProcess::NormalExit) << "the stop was ended by force";
    EXPECT_EQ(holder.process.exitCode(), 0);
    EXPECT_GE(passed, stopEndsAt);
}

// At the end of a run the lock is let go last, after everything the run built has been torn down.
TEST(SingleInstance, TheLockIsLetGoOnlyAfterTheTeardown) {
    QTemporaryDir dir;
    Holder holder(dir.path(), QStringLiteral("exit"));
    ASSERT_TRUE(holder.held);
    ASSERT_TRUE(holder.process.waitForFinished(30000));
    EXPECT_EQ(holder.process.readAll().trimmed(), QByteArray("held during teardown"));
    EXPECT_TRUE(SingleInstance(dir.path()).acquire()); // let go at the very end
}
#endif

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The lock file's set-aside files in the folder.
QStringList setAside(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("quarn.lock.set-aside-*")}, QDir::AllEntries | QDir::System);
}

// On a home where the folder takes no lock (NFS) a running copy holds the lock file alone, and the file
// may show another owner or another name: a later start never sets that file aside to run beside it.
TEST(SingleInstance, ALockFileAnotherCopyHoldsIsNeverSetAside) {
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("other-name"));
    const struct {
        const char* what;
        std::function<bool(const QByteArray& lock)> make;
    } cases[] = {
        {"another name", [&](const QByteArray& lock) {
             return ::link(lock.constData(), QFile::encodeName(other).constData()) == 0;
         }},
        {"another owner", [](const QByteArray& lock) { return ::getuid() == 0 && ::chown(lock.constData(), 4242, 4242) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(other);
        QTemporaryDir dir;
        const QString lockPath = SingleInstance(dir.path()).lockPath();
        ASSERT_TRUE(writeText(lockPath, "4321\nquarn\nhost\n"));
        if (!c.make(QFile::encodeName(lockPath)))
            continue; // another owner needs the right to give a file away
        // The running copy: only the file locked, as where the folder's lock cannot be taken.
        const int running = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(running, 0);
        ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
        struct stat before {};
        ASSERT_EQ(::fstat(running, &before), 0);

        SingleInstance later(dir.path());
        EXPECT_FALSE(later.acquire());
        EXPECT_TRUE(setAside(dir.path()).isEmpty()) << setAside(dir.path()).join(QLatin1Char(' ')).toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        ::close(running);
    }
}

// Each start that finds a lock file it cannot use sets it aside; the files set aside before, which
// hold nothing of anyone's, do not pile up.
TEST(SingleInstance, SetAsideLockFilesDoNotPileUp) {
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeText(precious, "keep me"));
    QTemporaryDir dir;
    const QString lockPath = SingleInstance(dir.path()).lockPath();
    for (int start = 0; start < 3; ++start) {
        QFile::remove(lockPath);
        ASSERT_EQ(::link(QFile::encodeName(precious).constData(), QFile::encodeName(lockPath).constData()), 0);
        SingleInstance instance(dir.path());
        EXPECT_TRUE(instance.acquire());
        instance.release();
    }
    EXPECT_EQ(setAside(dir.path()).size(), 1) << setAside(dir.path()).join(QLatin1Char(' ')).toStdString();
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}


} // namespace

} // namespace single_instance_test
