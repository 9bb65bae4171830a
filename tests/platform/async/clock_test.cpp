/*
 * Checks two helpers for asynchronous work: a clock that the test moves by hand, and the launcher
 * for coroutines that nobody awaits. The first runs without real waiting; the second needs real
 * time to pass before the failure is logged.
 */
#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace clock_test {

TEST(ManualClock, FiresTimersInTimeOrderWithNowAtEachFire) {
    ManualClock clock(DateTime::utc(2026, 3, 2, 9, 0));
    std::vector<std::pair<char, std::int64_t>> fired;
    const auto start = clock.now();
    auto poll = clock.periodic(std::chrono::seconds(5), [&] { fired.emplace_back('p', start.secondsTo(clock.now())); });
    auto once = clock.singleShot(std::chrono::seconds(12), [&] { fired.emplace_back('s', start.secondsTo(clock.now())); });
    // One step of 16 seconds covers four due times. At each fire now() must show that timer's own
    // time (5, 10, 12, 15), and only afterwards 16.
    clock.advanceSeconds(16);
    EXPECT_EQ(fired, (std::vector<std::pair<char, std::int64_t>>{{'p', 5}, {'p', 10}, {'s', 12}, {'p', 15}}));
    EXPECT_EQ(start.secondsTo(clock.now()), 16);
    // The single shot no longer counts once it has fired, although its handle is still held.
    EXPECT_EQ(clock.activeTimerCount(), 1);
    poll.reset(); // dropping the handle stops the timer
    clock.advanceSeconds(60);
    EXPECT_EQ(fired.size(), 4u);
}

TEST(FireAndForget, LogsTheFailureWithItsTag) {
    std::vector<QString> lines;
    // The writer refers to the local `lines`, so it must be reset before the test ends.
    AppLogger::setConsoleWriter([&](AppLogger::Level level, const QString& line) {
        if (level == AppLogger::Level::error)
            lines.push_back(line);
    });
    bool ranAfterWait = false;
    // The coroutine reads its captures through this lambda object after the sleep, so `failing`
    // has to outlive the wait below.
    auto failing = [&]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        ranAfterWait = true;
        throw std::runtime_error("boom");
    };
    fireAndForget(failing(), QStringLiteral("Worker"), QStringLiteral("refresh failed"));
    EXPECT_FALSE(ranAfterWait); // started, not awaited
    // Leaves the 1 ms sleep time to end, so that the throw happens before the lines are checked.
    awaitTask(QCoro::sleepFor(std::chrono::milliseconds(20)));
    AppLogger::resetConsoleWriter();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[Worker] refresh failed"))) << lines[0].toStdString();
}

} // namespace clock_test
