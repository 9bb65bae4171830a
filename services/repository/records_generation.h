#pragma once

#include <QCoroTask>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// A write through records that were closed (cleared) while a piece of work still held them.
class RecordsClosed : public std::runtime_error {
  public:
    RecordsClosed() : std::runtime_error("database_closed: the records were closed; the write is refused") {}
};

// The one owner of the long work on the open records (a write-back of kept sessions, a
// re-classification, a day's rebuild, a wait for the cloud): each piece registers while it runs. Before
// the records are cleared every registered piece is told to stop and awaited, and from then on nothing
// more is written to them. The generation moves on at each such cancel, so a piece begun before it
// knows it is to stop.
class RecordsGeneration {
  public:
    // A registered piece of work; copies share the registration, which ends with the last of them.
    class Job {
      public:
        // No registration: stopped from the start (what a finished job's holder is left with).
        Job() = default;
        // The work is to stop at its next step, for either reason below.
        bool stopped() const;
        // A cancel moved the generation on since the job began (a sign-out stops the account's work).
        bool superseded() const;
        // The records are closing or closed (a clear of local data): nothing more may be written.
        bool recordsClosing() const;
        // Called once when the job is to stop (at once when it already is).
        void onCancel(std::function<void()> callback) const;

      private:
        friend class RecordsGeneration;
        struct Registration;
        explicit Job(std::shared_ptr<Registration> registration) : m_registration(std::move(registration)) {}
        std::shared_ptr<Registration> m_registration;
    };

    RecordsGeneration();
    ~RecordsGeneration();
    RecordsGeneration(const RecordsGeneration&) = delete;
    RecordsGeneration& operator=(const RecordsGeneration&) = delete;

    // Registers a piece of work; one begun after the records closed is cancelled from the start.
    Job begin();
    // Tells every job registered now to stop, moves the generation on and completes once they ended.
    QCoro::Task<void> cancelAndAwait();
    // Cancels and awaits every job, those begun meanwhile too, then closes the records for good: every
    // later write is refused.
    QCoro::Task<void> closeAndAwait();
    // How many cancels have moved the generation on: a job begun before the last one is to stop.
    std::uint64_t cancels() const;
    // The jobs registered now: an ended job is forgotten at once.
    std::size_t runningJobs() const;
    // Whether the records still take writes and new work (not closing, not closed).
    bool isOpen() const;
    // Throws RecordsClosed once the records closed. Safe on any thread.
    void checkWrite() const;
    // Whether the records still take writes (the jobs that end during a close may record where they
    // stopped), as a check that outlives this owner (false once it is gone). Safe on any thread.
    std::function<bool()> writableCheck() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};
