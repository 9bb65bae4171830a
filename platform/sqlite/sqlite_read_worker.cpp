/*
 * Runs queued jobs one at a time on a single thread, started by the first job, over a read-only
 * connection opened on demand. The queue and the stopping flag are shared under m_mutex, which is
 * released while a job runs. A job that will not run is called with null instead, on the thread
 * that called enqueue or stop.
 */
#include "platform/sqlite/sqlite_read_worker.h"

SqliteReadWorker::SqliteReadWorker(QString databasePath)
    : m_path(std::move(databasePath)), m_batch(batchOfItsOwn()) {}

SqliteReadWorker::~SqliteReadWorker() {
    stop();
}

std::shared_ptr<SqliteReadWorker::Batch> SqliteReadWorker::startBatch() {
    const std::lock_guard lock(m_mutex);
    m_batch->m_cancelled = true;
    m_batch = batchOfItsOwn();
    return m_batch;
}

std::shared_ptr<SqliteReadWorker::Batch> SqliteReadWorker::batchOfItsOwn() const {
    return std::shared_ptr<Batch>(new Batch(m_stopped));
}

void SqliteReadWorker::stop() {
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        *m_stopped = true;
        // Taken out under the lock but called only after the join, so the null calls come after
        // the running job has ended and without the mutex held.
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Their waiters learn that they will not run.
    for (Job& job : dropped)
        job(nullptr);
}

bool SqliteReadWorker::isRunning() const {
    const std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_stopping;
}

void SqliteReadWorker::enqueue(Job job) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { loop(); });
            m_wake.notify_one();
            return;
        }
    }
    // The lock's scope has ended, so the job may call back into this worker.
    job(nullptr);
}

void SqliteReadWorker::loop() {
    std::unique_ptr<SqliteDatabase> connection;
    // A job that never calls this opens no connection; one opened here serves the following jobs
    // until the queue runs empty.
    const Connection open = [this, &connection]() -> SqliteDatabase& {
        if (!connection)
            connection = std::make_unique<SqliteDatabase>(m_path, SqliteDatabase::Access::readOnly);
        return *connection;
    };
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_jobs.empty()) {
            // Idle: the file is not held open meanwhile.
            connection.reset();
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        }
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job(&open);
        // Destroys the job and its captures before the mutex is taken again, not under it.
        job = nullptr;
        lock.lock();
    }
}
