/*
 * Drives a TaskSyncCoordinator against a recording integration and a hand-moved clock, so
 * five-minute beats pass without real waiting. Pulls are counted from the integration's recorded
 * calls, successful refreshes by the synced counter, and logged failures by the captured warnings.
 * Most checks compare these three after moving the clock. A manual gate holds a pull open where
 * the tests need a tick, a stop or the coordinator's destruction to meet a pull in progress.
 */
#include "services/tasks/task_sync_coordinator.h"

#include "platform/log/app_logger.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/recording_task_sync_integration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace task_sync_coordinator_test {

namespace {

class TaskSyncCoordinatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The writer captures this fixture, so TearDown must take it out before the fixture's
        // members are destroyed.
        AppLogger::setConsoleWriter([this](AppLogger::Level level, const QString& line) {
            if (level == AppLogger::Level::warning)
                warnings << line;
        });
    }
    void TearDown() override { AppLogger::resetConsoleWriter(); }

    int pulls() const { return int(integration->calls.size()); }

    // Members are built in this order: the integration needs the clock, and the coordinator needs
    // both plus the counter its callback raises. It therefore stays last, and is destroyed first.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingTaskSyncIntegration> integration =
        std::make_shared<RecordingTaskSyncIntegration>(QStringLiteral("asana"), nullptr, clock);
    int synced = 0;
    QStringList warnings;
    TaskSyncCoordinator coordinator{integration, [this] { ++synced; }, clock};
};

TEST_F(TaskSyncCoordinatorTest, PullsAtStartThenEveryFiveMinutes) {
    coordinator.start();
    // The second start must add neither a pull nor a timer.
    coordinator.start();
    EXPECT_EQ(pulls(), 1);
    EXPECT_EQ(synced, 1);
    EXPECT_EQ(clock->activeTimerCount(), 1);
    clock->advanceSeconds(299);
    EXPECT_EQ(pulls(), 1);
    clock->advanceSeconds(1);
    EXPECT_EQ(pulls(), 2);
    // 600 seconds hold two beats, so the count goes from 2 to 4.
    clock->advanceSeconds(600);
    EXPECT_EQ(pulls(), 4);
    EXPECT_EQ(synced, 4);

    coordinator.stop();
    EXPECT_FALSE(coordinator.isRunning());
    clock->advanceSeconds(900);
    EXPECT_EQ(pulls(), 4);
    // A new start pulls at once again, then on its own five-minute beat.
    clock->advanceSeconds(100);
    coordinator.start();
    EXPECT_EQ(pulls(), 5);
    clock->advanceSeconds(300);
    EXPECT_EQ(pulls(), 6);
}

// A service that is not connected is not pulled, and its ticks refresh no task view; once it is
// connected the next tick pulls and refreshes as before.
TEST_F(TaskSyncCoordinatorTest, TicksWithNothingToPullFromNeitherPullNorRefresh) {
    integration->options.connected = false;
    coordinator.start();
    clock->advanceSeconds(3 * 300);
    EXPECT_EQ(pulls(), 0);
    EXPECT_EQ(synced, 0);
    // The timer keeps running while disconnected, which is how a later connection is noticed
    // without a new start.
    EXPECT_EQ(clock->activeTimerCount(), 1);

    integration->options.connected = true;
    clock->advanceSeconds(300);
    EXPECT_EQ(pulls(), 1);
    EXPECT_EQ(synced, 1);
}

TEST_F(TaskSyncCoordinatorTest, StopOnANeverStartedCoordinatorDoesNothing) {
    coordinator.stop();
    EXPECT_EQ(pulls(), 0);
    EXPECT_EQ(clock->activeTimerCount(), 0);
}

TEST_F(TaskSyncCoordinatorTest, AFailingPullIsLoggedAndSkipsTheCallback) {
    integration->failWith = QStringLiteral("database is locked");
    coordinator.start();
    EXPECT_EQ(synced, 0);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("[TaskSyncCoordinator[asana]] pull sync tick failed")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("database is locked")));

    integration->failWith.reset();
    clock->advanceSeconds(300);
    // The failed pull counts as a call too, so two pulls stand against one refresh.
    EXPECT_EQ(pulls(), 2);
    EXPECT_EQ(synced, 1);
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(TaskSyncCoordinatorTest, AFailingCallbackIsLoggedToo) {
    TaskSyncCoordinator failing{integration, [] { throw std::runtime_error("refresh failed"); }, clock};
    // tick() is run directly on a coordinator that was never started, so no timer is involved.
    awaitTask(failing.tick());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("refresh failed")));
}

TEST_F(TaskSyncCoordinatorTest, ATickThatMeetsARunningPullIsDropped) {
    ManualGate gate;
    // A coroutine lambda's captures live in the lambda object, so onPull must stay assigned while
    // a pull waits on the gate.
    integration->onPull = [&gate]() -> QCoro::Task<void> { co_await gate.wait(); };
    coordinator.start();
    EXPECT_EQ(integration->activePulls, 1);
    clock->advanceSeconds(300);
    clock->advanceSeconds(300);
    EXPECT_EQ(pulls(), 1);
    EXPECT_EQ(integration->maxConcurrentPulls, 1);

    // Stopping while the pull waits: it still finishes and runs the callback.
    coordinator.stop();
    gate.open();
    EXPECT_EQ(integration->activePulls, 0);
    // The two ticks that met the running pull were dropped, not queued: one callback runs, not
    // three.
    EXPECT_EQ(synced, 1);
    coordinator.start();
    EXPECT_EQ(pulls(), 2);
    EXPECT_EQ(synced, 2);
}

TEST_F(TaskSyncCoordinatorTest, APullThatOutlivesItsCoordinatorRunsNoCallback) {
    ManualGate gate;
    integration->onPull = [&gate]() -> QCoro::Task<void> { co_await gate.wait(); };
    int late = 0;
    {
        TaskSyncCoordinator shortLived{integration, [&late] { ++late; }, clock};
        shortLived.start();
    }
    // The fixture's own coordinator never starts here, so zero means that destroying shortLived
    // removed its timer without a stop().
    EXPECT_EQ(clock->activeTimerCount(), 0);
    gate.open();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(integration->activePulls, 0);
}

} // namespace

} // namespace task_sync_coordinator_test
