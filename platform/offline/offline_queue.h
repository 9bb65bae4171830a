#pragma once

#include "platform/async/clock.h"
#include "platform/log/crash_report_sink.h"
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

    // Starts the pass, then creates or completes `HttpJobs` on the store's thread; completes once that is
    // done, never fails. A damaged queue database (not a database, or one that fails its check) is moved
    // aside (kept) and a new one started with the jobs that could still be read from it. Any other failure
    // (read-only, full disk, a lock) may pass: the file is left as it is, and each pass tries to open it
    // again. Nothing here waits for the store's thread: the window goes on meanwhile.
    QCoro::Task<void> initialize();
    // Where the queue database of before was moved by `initialize`; none when it opened.
    const std::optional<QString>& setAsideDatabase() const { return m_setAside; }
    // What came of the set-aside file: the jobs carried into the new queue, and whether some could not
    // be read (they stay in the set-aside file only).
    int carriedOverJobs() const { return m_carriedOver; }
    bool lostUnreadableJobs() const { return m_lostUnreadable; }
    // Why the queue could not be opened, while it cannot; none once it is open.
    const std::optional<QString>& openProblem() const { return m_openProblem; }
    // Whether a failure to open means the file itself is damaged (and not a passing problem).
    static bool isDamage(int sqliteCode);
    void start();
    void stop();
    bool isRunning() const { return m_timer != nullptr; }
    // The timers of its pass; what waits on the queue's answers times itself by them.
    const std::shared_ptr<TimerFactory>& timers() const { return m_timers; }
    // Stops the pass and closes the database (before its file is deleted); completes once it is closed.
    QCoro::Task<void> close();

    // Lets the handed writes on their way end, then replays jobs in order until the queue is empty or a
    // job stays queued. Pauses the pass meanwhile. Only unexpected errors reach the caller.
    QCoro::Task<void> flush();
    // Drops every queued job; never fails.
    QCoro::Task<void> clear();
    // Keeps the jobs that belong to another user than `userId`: they wait for their own account, and
    // are never sent as this one. Never fails.
    QCoro::Task<void> deleteJobsForDifferentUser(QString userId);

  private:
    struct Opened;
    // Opens the store on its thread; a damaged file is set aside. False while a problem keeps it shut.
    // An open asked for while one runs waits for that one, and tries again when it failed.
    QCoro::Task<bool> open();
    // What an open on the store's thread came to, kept and logged here on the event loop's thread.
    bool take(const Opened& opened);
    void runPass();

    std::shared_ptr<OfflineQueueClient> m_client;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<TimerHandle> m_timer;
    std::optional<QString> m_setAside;
    std::optional<QString> m_openProblem;
    int m_carriedOver = 0;
    bool m_lostUnreadable = false;
    std::optional<AsyncResult<bool>> m_opening;
    bool m_drainsWhenAnsweredAgain = false;
};
