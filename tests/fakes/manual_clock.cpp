/*
 * Runs timers on a time that moves only when a test moves it. The handle given to the caller owns
 * the timer's state while the clock keeps a weak reference, so dropping the handle ends the timer.
 * Advancing steps from one due time to the next and runs the callbacks inside the call itself.
 */
#include "fakes/manual_clock.h"

namespace {
class ManualTimerHandle final : public TimerHandle {
public:
    explicit ManualTimerHandle(std::shared_ptr<ManualClock::TimerState> state) : m_state(std::move(state)) {}
    ~ManualTimerHandle() override { cancel(); }
    void cancel() override { m_state->active = false; }
    bool isActive() const override { return m_state->active; }

private:
    std::shared_ptr<ManualClock::TimerState> m_state;
};
} // namespace

ManualClock::ManualClock(DateTime start) : m_now(start) {}

std::unique_ptr<TimerHandle> ManualClock::add(std::chrono::milliseconds interval, bool repeat,
                                              std::function<void()> cb) {
    const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    auto state = std::make_shared<TimerState>(
        TimerState{m_now.microsecondsSinceEpoch() + us, us, repeat, true, std::move(cb)});
    m_timers.push_back(state);
    return std::make_unique<ManualTimerHandle>(state);
}

std::unique_ptr<TimerHandle> ManualClock::periodic(std::chrono::milliseconds interval, std::function<void()> cb) {
    return add(interval, true, std::move(cb));
}

std::unique_ptr<TimerHandle> ManualClock::singleShot(std::chrono::milliseconds delay, std::function<void()> cb) {
    return add(delay, false, std::move(cb));
}

int ManualClock::activeTimerCount() const {
    int n = 0;
    for (const auto& weak : m_timers)
        if (auto t = weak.lock(); t && t->active)
            ++n;
    return n;
}

// Shifts the due times by as much as the clock, so the wait left stays the same: at 9:00 with a
// timer due at 9:05, a jump of one hour gives 10:00 and 10:05.
void ManualClock::jump(std::chrono::microseconds by) {
    m_now = m_now.addMicroseconds(by.count());
    for (const auto& weak : m_timers)
        if (auto t = weak.lock())
            t->dueUs += by.count();
}

void ManualClock::advance(std::chrono::microseconds by) {
    const std::int64_t target = m_now.microsecondsSinceEpoch() + by.count();
    // Looks afresh for the earliest due timer after each callback, since a callback may add or
    // cancel timers. With a 4 s period, advancing 10 s fires at 4 and 8 and leaves the next due at
    // 12. On a tie the timer added first fires first.
    for (;;) {
        std::shared_ptr<TimerState> next;
        for (const auto& weak : m_timers) {
            auto t = weak.lock();
            if (t && t->active && t->dueUs <= target && (!next || t->dueUs < next->dueUs))
                next = t;
        }
        if (!next)
            break;
        // After a call to set, the due time can lie before now; the passed time must not shrink
        // then.
        m_passedUs += std::max<std::int64_t>(0, next->dueUs - m_now.microsecondsSinceEpoch());
        m_now = DateTime::fromMicrosecondsSinceEpoch(next->dueUs, m_now.isUtc());
        // Settled before the callback runs, so a cancel made inside it holds. The step of at least
        // 1 µs keeps a zero interval from looping forever at one instant.
        if (next->repeat)
            next->dueUs += std::max<std::int64_t>(next->intervalUs, 1);
        else
            next->active = false;
        auto callback = next->callback; // the callback may cancel or drop its own timer
        callback();
    }
    m_passedUs += std::max<std::int64_t>(0, target - m_now.microsecondsSinceEpoch());
    m_now = DateTime::fromMicrosecondsSinceEpoch(target, m_now.isUtc());
    std::erase_if(m_timers, [](const auto& weak) { return weak.expired(); });
}
