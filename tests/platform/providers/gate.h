#pragma once

#include <coroutine>
#include <utility>
#include <vector>

// A point that coroutines wait at until the test opens it; open every gate before the test ends.
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    void open() {
        m_open = true;
        for (auto handle : std::exchange(m_waiters, {}))
            handle.resume();
    }
    bool hasWaiters() const { return !m_waiters.empty(); }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};
