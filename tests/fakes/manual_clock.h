#pragma once

#include "platform/async/monotonic_clock.h"

#include <chrono>
#include <memory>
#include <vector>

// A clock that moves only when the test says so, and timers that fire on it.
class ManualClock final : public Clock, public MonotonicClock, public TimerFactory {
public:
    explicit ManualClock(DateTime start = DateTime::local(2026, 3, 2, 9, 0));

    DateTime now() const override { return m_now; }
    // Moves with `advance` only: `set` and `jump` change the wall clock, not the time passed.
    std::int64_t monotonicMs() const override { return m_passedUs / 1000; }
    void set(const DateTime& time) { m_now = time; }
    // Moves the time forward, firing due timers in time order with "now" at each fire time.
    void advance(std::chrono::microseconds by);
    void advanceSeconds(std::int64_t seconds) { advance(std::chrono::seconds(seconds)); }
    // The wall clock jumps (the machine slept, or the clock was set) while the timers keep their
    // schedule: each fires as long after its last fire as it would have, none fires for the jump.
    void jump(std::chrono::microseconds by);

    std::unique_ptr<TimerHandle> periodic(std::chrono::milliseconds interval,
                                          std::function<void()> callback) override;
    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                            std::function<void()> callback) override;
    int activeTimerCount() const;

    struct TimerState {
        std::int64_t dueUs;
        std::int64_t intervalUs;
        bool repeat;
        bool active = true;
        std::function<void()> callback;
    };

private:
    std::unique_ptr<TimerHandle> add(std::chrono::milliseconds interval, bool repeat, std::function<void()> cb);
    DateTime m_now;
    std::int64_t m_passedUs = 0;
    std::vector<std::weak_ptr<TimerState>> m_timers;
};

// Another machine's clock: a manual clock's time moved by a fixed offset (a backend whose clock is
// ahead of this one, or behind it).
class OffsetClock final : public Clock, public MonotonicClock {
public:
    OffsetClock(std::shared_ptr<ManualClock> base, std::chrono::seconds offset)
        : m_base(std::move(base)), m_offsetUs(std::chrono::microseconds(offset).count()) {}
    DateTime now() const override { return m_base->now().addMicroseconds(m_offsetUs); }
    std::int64_t monotonicMs() const override { return m_base->monotonicMs(); }

private:
    std::shared_ptr<ManualClock> m_base;
    std::int64_t m_offsetUs;
};
