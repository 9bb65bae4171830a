#pragma once

#include <coroutine>
#include <vector>

// Holds the coroutines that await it until the test opens it; then resumes them in order.
// Lets a test keep an asynchronous operation "in flight" without timers or sleeping.
class ManualGate {
  public:
    struct Awaiter {
        ManualGate* gate;
        bool await_ready() const { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
        void await_resume() const {}
    };

    Awaiter wait() { return Awaiter{this}; }
    void open() {
        m_open = true;
        const std::vector<std::coroutine_handle<>> waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto handle : waiting)
            handle.resume();
    }
    // Closes it again for the next waiters.
    void close() { m_open = false; }
    int waitingCount() const { return int(m_waiting.size()); }

  private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};
