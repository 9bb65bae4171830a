#include "platform/process/single_instance.h"

#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace single_instance_test {

namespace {

TEST(SingleInstance, ALaterStartFindsTheLockAndBringsTheFirstToTheFront) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    int shown = 0;
    first.onActivationRequested = [&] { ++shown; };
    ASSERT_TRUE(first.acquire());

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    // The later start asks from its own process; here from another thread, while this one runs the
    // first instance's event loop.
    bool heard = false;
    std::thread asking([&] { heard = second.askRunningInstanceToShow(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    asking.join();
    EXPECT_TRUE(heard);
}

TEST(SingleInstance, ALaterStartHandsItsLinksOverBeforeTheWindowIsShown) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    QStringList events;
    first.onLinkReceived = [&](const QString& link) { events << link; };
    first.onActivationRequested = [&] { events << QStringLiteral("show"); };
    ASSERT_TRUE(first.acquire());

    SingleInstance second(dir.path());
    const QString link = QStringLiteral("ioquarn://login-callback?code=c%C3%A9&x=1");
    bool heard = false;
    std::thread asking([&] {
        // A link that would break the line is not sent.
        heard = second.askRunningInstanceToShow({link, QStringLiteral("ioquarn://a\nshow")});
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

} // namespace

} // namespace single_instance_test
