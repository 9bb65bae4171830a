#include "platform/sqlite/sqlite_connection_thread.h"

#include "platform/async/background_priority.h"
#include "platform/log/signal_stack.h"

SqliteConnectionThread::SqliteConnectionThread() : m_receiver(std::make_unique<QObject>()) {}

SqliteConnectionThread::~SqliteConnectionThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SqliteConnectionThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { loop(); });
            m_threadId = m_thread.get_id();
        }
    }
    m_wake.notify_one();
}

void SqliteConnectionThread::loop() {
    SignalStack::giveThisThread();
    BackgroundPriority::lowerThisThread();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // What was asked for before the end still runs: a write the caller waits for is never dropped.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
        // What the job holds is let go on the event loop's thread: it may be the last owner of this
        // thread's owner, whose end waits for this thread.
        QMetaObject::invokeMethod(
            m_receiver.get(), [job = std::move(job)] {}, Qt::QueuedConnection);
    }
}
