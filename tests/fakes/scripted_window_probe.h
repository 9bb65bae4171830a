#pragma once

#include "services/tracking/active_window_probe.h"

#include <coroutine>
#include <optional>
#include <stdexcept>
#include <vector>

// A foreground window that the test sets. Answers at once, or, while held, when released.
class ScriptedWindowProbe final : public ActiveWindowProbe {
  public:
    void show(const QString& appName, const QString& title, std::optional<QString> url = std::nullopt) {
        m_window = WindowInfo{appName, title, std::move(url)};
        m_failure.clear();
    }
    void showNothing() {
        m_window.reset();
        m_failure.clear();
    }
    void failWith(const QString& message) { m_failure = message; }
    void hold() { m_hold = true; }
    // Answers every held probe with what is shown now.
    void release() {
        m_hold = false;
        for (auto handle : std::exchange(m_waiting, {}))
            handle.resume();
    }
    int calls() const { return m_calls; }

    QCoro::Task<std::optional<WindowInfo>> activeWindow() override {
        ++m_calls;
        co_await Gate{this};
        if (!m_failure.isEmpty())
            throw std::runtime_error(m_failure.toStdString());
        // A copy: co_return of a member lvalue would move it out (QCoro takes it as a forwarding reference).
        co_return std::optional<WindowInfo>(m_window);
    }

  private:
    struct Gate {
        ScriptedWindowProbe* probe;
        bool await_ready() const noexcept { return !probe->m_hold; }
        void await_suspend(std::coroutine_handle<> handle) const { probe->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    std::optional<WindowInfo> m_window;
    QString m_failure;
    bool m_hold = false;
    int m_calls = 0;
    std::vector<std::coroutine_handle<>> m_waiting;
};
