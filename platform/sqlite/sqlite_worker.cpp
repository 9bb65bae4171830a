#include "platform/sqlite/sqlite_worker.h"

#include "platform/async/background_priority.h"
#include "platform/log/signal_stack.h"

#include <QFileInfo>

#include <map>
#include <thread>

namespace {

// How often an idle thread looks in on what its connection holds (see Options::whileIdle): a connection
// that waits for the lock an open transaction holds waits about this long before it is let go.
constexpr std::chrono::milliseconds kIdleLook{1};

// The threads of stopped workers that may still run: the application's end waits for them, since their
// last results are posted to it.
struct StoppedThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;

    static StoppedThreads& instance() {
        static StoppedThreads threads;
        return threads;
    }
};

std::atomic<long long> asked{0};
std::atomic<long long> pending{0};

// Results are handed to the application object; once it ends, a job still running (one of a worker whose
// owner never ended, such as a coroutine left suspended at the end) hands nothing to it. The lock is held
// by the workers' threads, below the window's, while they hand a result over: the window's thread only
// reads the flag, so it never waits behind one of them that lost its core mid-way.
std::mutex deliveries;
std::atomic<bool> applicationEnded{false};
std::function<void()> whileDelivering; // see SqliteWorker::setWhileDeliveringForTests

void endDeliveries() {
    const std::lock_guard lock(deliveries);
    applicationEnded = true;
}

bool hasApplicationEnded() {
    return applicationEnded.load();
}

// The files that workers' threads write (by absolute path), with how many threads do, and who waits for
// each to be written by none.
struct FileWriters {
    std::mutex mutex;
    std::map<QString, int> writing;
    std::multimap<QString, AsyncResult<void>> waiting;

    static FileWriters& instance() {
        static FileWriters writers;
        return writers;
    }
};

void holdForWriting(const QString& file) {
    FileWriters& writers = FileWriters::instance();
    const std::lock_guard lock(writers.mutex);
    ++writers.writing[file];
}

} // namespace

std::vector<std::weak_ptr<SqliteWorker::State>>& SqliteWorker::startedWorkers() {
    static std::vector<std::weak_ptr<State>> workers;
    return workers;
}

// An owner that lives to the process's end (a shared store) never stops its worker: the application's end
// stops it, so that no job still runs while the process ends around it.
void SqliteWorker::endEveryWorker() {
    endDeliveries();
    std::vector<std::weak_ptr<State>> started;
    {
        const std::lock_guard lock(StoppedThreads::instance().mutex);
        started.swap(startedWorkers());
    }
    for (const std::weak_ptr<State>& weak : started)
        if (const std::shared_ptr<State> state = weak.lock())
            stop(state);
    awaitStoppedThreads();
}

struct SqliteWorker::State {
    QString path;
    QString file; // the absolute path, for the files that workers write
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Batch> batch;
    bool started = false;
    bool stopping = false;
};

SqliteWorker::SqliteWorker(QString databasePath, Options options) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(databasePath);
    m_state->file = QFileInfo(m_state->path).absoluteFilePath();
    m_state->options = std::move(options);
    m_state->batch = batchOfItsOwn();
}

SqliteWorker::~SqliteWorker() {
    stop();
}

void SqliteWorker::stop() {
    stop(m_state);
}

std::shared_ptr<SqliteWorker::Batch> SqliteWorker::startBatch() {
    const std::lock_guard lock(m_state->mutex);
    m_state->batch->m_cancelled = true;
    m_state->batch = batchOfItsOwn();
    return m_state->batch;
}

std::shared_ptr<SqliteWorker::Batch> SqliteWorker::batchOfItsOwn() const {
    return std::shared_ptr<Batch>(new Batch(m_state->stopped));
}

void SqliteWorker::stop(const std::shared_ptr<State>& state) {
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(state->mutex);
        // Its thread is waited for at the application's end from now on.
        if (state->started && !state->stopping) {
            const std::lock_guard counted(StoppedThreads::instance().mutex);
            ++StoppedThreads::instance().running;
        }
        state->stopping = true;
        *state->stopped = true;
        dropped.swap(state->jobs);
    }
    state->wake.notify_all();
    // Their waiters learn that they will not run.
    for (Job& job : dropped)
        job(nullptr);
}

void SqliteWorker::deliver(const std::function<void()>& post) {
    const std::lock_guard lock(deliveries);
    if (applicationEnded)
        return;
    if (whileDelivering)
        whileDelivering();
    post();
}

void SqliteWorker::setWhileDeliveringForTests(std::function<void()> hook) {
    const std::lock_guard lock(deliveries);
    whileDelivering = std::move(hook);
}

bool SqliteWorker::isRunning() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->started && !m_state->stopping;
}

QCoro::Task<void> SqliteWorker::writersClosed(QString databasePath) {
    const QString file = QFileInfo(databasePath).absoluteFilePath();
    AsyncResult<void> closed;
    {
        FileWriters& writers = FileWriters::instance();
        const std::lock_guard lock(writers.mutex);
        if (!writers.writing.contains(file))
            co_return;
        writers.waiting.emplace(file, closed);
    }
    co_await closed;
}

void SqliteWorker::releaseForWriting(const QString& file) {
    std::vector<AsyncResult<void>> done;
    {
        FileWriters& writers = FileWriters::instance();
        const std::lock_guard lock(writers.mutex);
        const auto held = writers.writing.find(file);
        if (held == writers.writing.end() || --held->second > 0)
            return;
        writers.writing.erase(held);
        const auto [first, last] = writers.waiting.equal_range(file);
        for (auto waiter = first; waiter != last; ++waiter)
            done.push_back(waiter->second);
        writers.waiting.erase(first, last);
    }
    for (const AsyncResult<void>& closed : done)
        deliver([&] { closed.completeOnThreadOf(QCoreApplication::instance(), nullptr); });
}

void SqliteWorker::awaitStoppedThreads() {
    StoppedThreads& threads = StoppedThreads::instance();
    std::unique_lock lock(threads.mutex);
    threads.ended.wait(lock, [&] { return threads.running == 0; });
}

long long SqliteWorker::jobsAsked() {
    return asked.load();
}

long long SqliteWorker::jobsPending() {
    return pending.load();
}

void SqliteWorker::enqueue(Job job) {
    ++asked;
    ++pending;
    job = [job = std::move(job)](const Connection* connection) {
        job(connection);
        --pending;
    };
    {
        const std::lock_guard lock(m_state->mutex);
        // After the application's end no thread starts that nothing would wait for.
        if (!m_state->stopping && !hasApplicationEnded()) {
            m_state->jobs.push_back(std::move(job));
            if (!m_state->started) {
                m_state->started = true;
                static std::once_flag added;
                std::call_once(added, [] { qAddPostRoutine(&SqliteWorker::endEveryWorker); });
                {
                    const std::lock_guard counted(StoppedThreads::instance().mutex);
                    auto& started = startedWorkers();
                    std::erase_if(started, [](const std::weak_ptr<State>& weak) { return weak.expired(); });
                    started.push_back(m_state);
                }
                std::thread([state = m_state] { loop(state); }).detach();
            }
            m_state->wake.notify_one();
            return;
        }
    }
    job(nullptr);
}

void SqliteWorker::loop(std::shared_ptr<State> state) {
    SignalStack::giveThisThread();
    if (state->options.lowered)
        BackgroundPriority::lowerThisThread();
    {
        const bool writes = state->options.access != SqliteDatabase::Access::readOnly;
        // While a job runs or the connection is open, this thread counts among the file's writers. Taken
        // with the job, under the worker's lock, so that a stop that finds the job gone finds it counted.
        bool holding = false;
        const auto release = [&state, &holding] {
            if (std::exchange(holding, false))
                releaseForWriting(state->file);
        };
        std::unique_ptr<SqliteDatabase> connection;
        const Connection open = [&state, &connection]() -> SqliteDatabase& {
            if (!connection) {
                connection = std::make_unique<SqliteDatabase>(state->path, state->options.access);
                if (state->options.onOpen)
                    state->options.onOpen(*connection);
            }
            return *connection;
        };
        std::unique_lock lock(state->mutex);
        while (true) {
            const auto wanted = [&state] { return state->stopping || !state->jobs.empty(); };
            // Looks in now and then while the connection holds something to end.
            while (connection && state->options.whileIdle && !wanted()) {
                lock.unlock();
                const bool again = state->options.whileIdle(*connection);
                lock.lock();
                if (!again || state->wake.wait_for(lock, kIdleLook, wanted))
                    break;
            }
            if (state->jobs.empty() && !state->stopping) {
                // Idle for a while: the file is not held open meanwhile.
                if (!state->wake.wait_for(lock, state->options.keepOpen, wanted)) {
                    lock.unlock();
                    connection.reset();
                    release();
                    lock.lock();
                    state->wake.wait(lock, wanted);
                }
            }
            if (state->stopping)
                break;
            Job job = std::move(state->jobs.front());
            state->jobs.pop_front();
            if (writes && !holding) {
                holding = true;
                holdForWriting(state->file);
            }
            lock.unlock();
            if (connection && state->options.beforeJob)
                state->options.beforeJob(*connection);
            job(&open);
            job = nullptr;
            if (!connection)
                release();
            lock.lock();
        }
        lock.unlock();
        connection.reset();
        release();
    }
    state.reset();
    StoppedThreads& threads = StoppedThreads::instance();
    const std::lock_guard lock(threads.mutex);
    --threads.running;
    threads.ended.notify_all();
}
