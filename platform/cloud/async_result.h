#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A result that is completed once and can be awaited by any number of coroutines.
// Waiters are resumed from the event loop, never from inside the code that completes
// the result, so a completion inside a socket or timer callback cannot re-enter it.
template <typename T> class AsyncResult {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

  public:
    AsyncResult() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }

    template <typename U = T>
    requires(!std::is_void_v<U>) void setValue(U value) {
        if (m_state->done)
            return;
        m_state->value.emplace(std::move(value));
        finish();
    }
    template <typename U = T>
    requires std::is_void_v<U>
    void setValue() {
        if (m_state->done)
            return;
        m_state->value.emplace(true);
        finish();
    }
    void setError(std::exception_ptr error) {
        if (m_state->done)
            return;
        m_state->error = std::move(error);
        finish();
    }

    // From another thread: completes the result on the thread of `context`, where its waiters live, with
    // `failure` when there is one, else with `value` (ignored for a result without a value).
    void completeOnThreadOf(QObject* context, std::exception_ptr failure, std::optional<Stored> value = {}) const {
        QMetaObject::invokeMethod(
            context,
            [self = *this, failure, value = std::move(value)]() mutable {
                if (failure)
                    self.setError(failure);
                else if constexpr (std::is_void_v<T>)
                    self.setValue();
                else
                    self.setValue(std::move(*value));
            },
            Qt::QueuedConnection);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    // For the result's only waiter: the value is moved out, not copied (a worker's read of thousands of
    // records would otherwise be copied, and the copy read freed, on the waiter's thread).
    struct TakingAwaiter : Awaiter {
        T await_resume() const {
            if (this->state->error)
                std::rethrow_exception(this->state->error);
            if constexpr (!std::is_void_v<T>)
                return std::move(*this->state->value);
        }
    };
    TakingAwaiter taken() const { return TakingAwaiter{{m_state}}; }

  private:
    void finish() {
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto handle : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};
