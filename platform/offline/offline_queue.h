#pragma once

#include "platform/async/clock.h"
#include "platform/offline/offline_queue_client.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The persistent queue of cloud writes: its client (the cloud client's HTTP client), the
// periodic pass that replays one job every five seconds, and the operations the
// repository offers on it (flush, clear, purge of other users' jobs).
// Always held by a shared_ptr.
class OfflineQueue : public std::enable_shared_from_this<OfflineQueue> {
  public:
    static inline const QString kDatabaseFileName = QStringLiteral("offline_queue.sqlite");
    static constexpr std::chrono::milliseconds kPassInterval{5000};

    OfflineQueue(std::shared_ptr<OfflineQueueClient> client, std::shared_ptr<TimerFactory> timers);
    // The queue over the database file at `databasePath`, sending through `inner`.
    static std::shared_ptr<OfflineQueue> create(const QString& databasePath,
                                                std::shared_ptr<HttpSender> inner,
                                                const QString& publishableKey, std::shared_ptr<Clock> clock,
                                                std::shared_ptr<TimerFactory> timers);

    // What the cloud client sends through.
    std::shared_ptr<OfflineQueueClient> client() const { return m_client; }

    // Creates or completes `HttpJobs`, then starts the pass. A queue database that cannot be opened
    // is moved aside (kept) and a new, empty one started: the queue only holds pending uploads,
    // which must not stop the app.
    void initialize();
    // Where the queue database of before was moved by `initialize`; none when it opened.
    const std::optional<QString>& setAsideDatabase() const { return m_setAside; }
    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // Stops the pass and closes the database (before its file is deleted).
    void close();

    // Replays jobs in order until the queue is empty or a job stays queued. Pauses the pass
    // meanwhile. Only unexpected errors reach the caller.
    QCoro::Task<void> flush();
    // Drops every queued job; never fails.
    QCoro::Task<void> clear();
    // Drops the jobs that belong to another user than `userId`; never fails.
    QCoro::Task<void> deleteJobsForDifferentUser(QString userId);

  private:
    void openStore();
    void runPass();

    std::shared_ptr<OfflineQueueClient> m_client;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<TimerHandle> m_timer;
    std::optional<QString> m_setAside;
};
