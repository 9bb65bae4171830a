#pragma once

#include "platform/cloud/async_result.h"

#include <QCoroTask>

#include <functional>

// Runs one operation at a time: a caller that arrives while it runs awaits the same
// run and receives its result (or its error) instead of starting another.
template <typename T> class SingleFlight {
  public:
    bool isRunning() const { return m_current && !m_current->isDone(); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        if (!isRunning()) {
            auto result = std::make_shared<AsyncResult<T>>();
            m_current = result;
            drive(result, start());
        }
        const AsyncResult<T> current = *m_current;
        co_return co_await current;
    }

  private:
    static QCoro::Task<void> drive(std::shared_ptr<AsyncResult<T>> result, QCoro::Task<T> task) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result->setValue();
            } else {
                result->setValue(co_await std::move(task));
            }
        } catch (...) {
            result->setError(std::current_exception());
        }
    }

    std::shared_ptr<AsyncResult<T>> m_current;
};
