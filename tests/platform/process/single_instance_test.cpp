#include "platform/process/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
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

#ifdef QUARN_LOCK_HOLDER
// Another process holding the lock, run as a program of the same name as this one (the test suite's),
// since only an instance of this program is ever replaced.
struct Holder {
    QTemporaryDir bin;
    QProcess process;
    Holder(const QString& folder, const QString& behaviour) {
        const QString program = bin.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QFile::copy(QStringLiteral(QUARN_LOCK_HOLDER), program);
        process.start(program, {folder, behaviour});
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        held = process.readLine().trimmed() == "held";
    }
    ~Holder() {
        process.kill();
        process.waitForFinished();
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

TEST(SingleInstance, AHolderThatIsNotThisProgramIsNeverEnded) {
    QTemporaryDir dir;
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    SingleInstance probe(dir.path());
    {
        // The lock as that process would have left it.
        QFile lock(probe.lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(other.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance later(dir.path());
    EXPECT_FALSE(later.acquire());
    EXPECT_FALSE(later.replaceRunningInstance(std::chrono::milliseconds(200)));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}
#endif

} // namespace

} // namespace single_instance_test
