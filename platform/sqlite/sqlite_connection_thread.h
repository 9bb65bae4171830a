#pragma once

#include "platform/cloud/async_result.h"

#include <QCoroTask>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// A thread of its own for everything done on one connection, so that no commit (a sync to disk each)
// holds the window: jobs run there one after the other, in the order they were asked for, whichever
// way they were asked. `run` hands the result back to the event loop's thread; `call` waits for it
// (for the few callers that cannot wait otherwise) and, asked on the thread itself, runs at once. The
// thread starts with the first job; the destructor lets the jobs asked for run, then ends it. Created on
// the event loop's thread, which the results of `run` are handed to.
class SqliteConnectionThread {
  public:
    SqliteConnectionThread();
    ~SqliteConnectionThread();
    SqliteConnectionThread(const SqliteConnectionThread&) = delete;
    SqliteConnectionThread& operator=(const SqliteConnectionThread&) = delete;

    // Whether the caller runs on the thread.
    bool isCurrent() const { return std::this_thread::get_id() == m_threadId; }

    // Runs `job` on the thread after every job asked for before; its result or failure reaches the
    // awaiting coroutine on the event loop. The job must touch nothing that the event loop's thread
    // changes meanwhile (hand it copies), and must not own this thread's owner: its end on this thread
    // would wait for this thread.
    template <class T> QCoro::Task<T> run(std::function<T()> job);
    // Runs `job` on the thread after every job asked for before and waits for it.
    template <class F> std::invoke_result_t<F> call(F&& job);

  private:
    void post(std::function<void()> job);
    void loop();

    std::unique_ptr<QObject> m_receiver; // lives on the event loop's thread; results are posted to it
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

template <class T> QCoro::Task<T> SqliteConnectionThread::run(std::function<T()> job) {
    AsyncResult<T> result;
    QObject* receiver = m_receiver.get();
    post([result, receiver, job = std::move(job)] {
        using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
        std::optional<Stored> value;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>)
                job();
            else
                value.emplace(job());
        } catch (...) {
            failure = std::current_exception();
        }
        result.completeOnThreadOf(receiver, failure, std::move(value));
    });
    co_return co_await result.taken(); // this coroutine is its only waiter
}

template <class F> std::invoke_result_t<F> SqliteConnectionThread::call(F&& job) {
    if (isCurrent())
        return job();
    std::packaged_task<std::invoke_result_t<F>()> task(std::forward<F>(job));
    auto future = task.get_future();
    auto shared = std::make_shared<decltype(task)>(std::move(task));
    post([shared] { (*shared)(); });
    return future.get();
}
