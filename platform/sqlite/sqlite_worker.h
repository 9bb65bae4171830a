#pragma once

#include "platform/cloud/async_result.h"
#include "platform/sqlite/sqlite_database.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

// A job that a newer batch replaced, or that the worker's stop ended, before it was done.
class SqliteReadCancelled : public std::runtime_error {
  public:
    SqliteReadCancelled() : std::runtime_error("read cancelled") {}
};

// A thread of its own with a connection of its own to a database file, for work that would hold the
// event loop longer than a frame: jobs run there one after the other and their results (or failures) are
// handed back to the event loop. Jobs come in batches, and starting a batch cancels every earlier one:
// its jobs that have not begun never run, and a running one ends at its next look at its batch; their
// waiters get SqliteReadCancelled. The connection is opened for a run of jobs and closed once the queue
// has stayed empty for `keepOpen`, so the file is not held open while idle. `stop()` (also the
// destructor) cancels everything and returns at once: the running job ends on the thread, which then
// closes its connection and ends; every such thread ends before the application object. Results are
// delivered through the application's event loop.
class SqliteWorker {
  public:
    // What a job looks at between rows.
    class Batch {
      public:
        bool isCancelled() const {
            return m_cancelled.load(std::memory_order_relaxed) || m_stopped->load(std::memory_order_relaxed);
        }
        void throwIfCancelled() const {
            if (isCancelled())
                throw SqliteReadCancelled();
        }

      private:
        friend class SqliteWorker;
        explicit Batch(std::shared_ptr<const std::atomic<bool>> stopped) : m_stopped(std::move(stopped)) {}
        std::atomic<bool> m_cancelled{false};
        std::shared_ptr<const std::atomic<bool>> m_stopped;
    };

    struct Options {
        SqliteDatabase::Access access = SqliteDatabase::Access::readOnly;
        std::chrono::milliseconds keepOpen{0};
        // Whether the thread runs below the window's (see BackgroundPriority).
        bool lowered = true;
        // Run on the thread right after the connection opened (settings of the connection).
        std::function<void(SqliteDatabase&)> onOpen{};
        // Run on the thread while no job waits and the connection is open: true to be run again in a
        // moment (the connection holds something it must end soon, such as an open transaction).
        std::function<bool(SqliteDatabase&)> whileIdle{};
        // Run on the thread before each job while the connection is open (a transaction the connection
        // holds that another one waits for ends before the job, whatever the job is).
        std::function<void(SqliteDatabase&)> beforeJob{};
    };

    SqliteWorker(QString databasePath, Options options);
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker&) = delete;
    SqliteWorker& operator=(const SqliteWorker&) = delete;

    // A new batch; every earlier batch is cancelled.
    std::shared_ptr<Batch> startBatch();
    // A batch that no other batch cancels, only the worker's stop.
    std::shared_ptr<Batch> batchOfItsOwn() const;
    // Cancels every batch and fails the jobs not begun, without waiting for the running one. Later jobs
    // fail at once.
    void stop();
    // Whether the thread runs (it starts with the first job) and the worker was not stopped.
    bool isRunning() const;
    // Waits until every thread of a stopped worker has ended.
    static void awaitStoppedThreads();
    // Completes on the event loop once no worker's thread writes `databasePath` any more: none runs a job
    // on it and none holds a writing connection to it open. The last writing connection to close ends the
    // file's log and removes it by name, so a file is moved or deleted only after this, or that close
    // would remove the log of whatever file takes the name next. Stop the writers first.
    static QCoro::Task<void> writersClosed(QString databasePath);
    // Hands no more results to the event loop, stops every worker, the ones whose owners still live too,
    // and waits for their threads: the application object's end does it, before the process ends.
    static void endEveryWorker();
    // Jobs asked of any worker so far, and those of them not run yet (their results are handed to the
    // event loop before they stop counting): a test that drives the event loop waits for them.
    static long long jobsAsked();
    static long long jobsPending();
    // Run on a worker's thread while it hands a result to the event loop (tests: a hand-over held mid-way).
    static void setWhileDeliveringForTests(std::function<void()> hook);

    // Runs `job` on the worker's connection. Called on the event loop's thread; the job must touch nothing
    // that the event loop's thread changes meanwhile (hand it copies).
    template <class T>
    QCoro::Task<T> run(std::shared_ptr<Batch> batch, std::function<T(SqliteDatabase&, const Batch&)> job);

  private:
    // Opens the connection when it is not open (throws what the open throws).
    using Connection = std::function<SqliteDatabase&()>;
    using Job = std::function<void(const Connection*)>; // null: the job is not run
    struct State;
    // Every worker whose thread started (kept under the stopped threads' lock).
    static std::vector<std::weak_ptr<State>>& startedWorkers();
    void enqueue(Job job);
    static void stop(const std::shared_ptr<State>& state);
    static void loop(std::shared_ptr<State> state);
    static void releaseForWriting(const QString& file);
    // Runs `post` (handing a result to the event loop) unless the application has ended.
    static void deliver(const std::function<void()>& post);

    std::shared_ptr<State> m_state;
};

template <class T>
QCoro::Task<T> SqliteWorker::run(std::shared_ptr<Batch> batch, std::function<T(SqliteDatabase&, const Batch&)> job) {
    AsyncResult<T> result;
    // Completed on the event loop's thread, where the waiter lives.
    QObject* loop = QCoreApplication::instance();
    enqueue([result, batch, job = std::move(job), loop](const Connection* connection) {
        std::optional<T> value;
        std::exception_ptr failure;
        try {
            if (!connection || batch->isCancelled())
                throw SqliteReadCancelled();
            value.emplace(job((*connection)(), *batch));
        } catch (...) {
            failure = std::current_exception();
        }
        deliver([&] { result.completeOnThreadOf(loop, failure, std::move(value)); });
    });
    co_return co_await result.taken(); // this coroutine is its only waiter
}
