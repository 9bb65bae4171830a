#pragma once

#include "models/date_time.h"
#include "platform/async/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The sign-out progress card that was opened; closing it closes that card and no other.
class SignOutProgress {
  public:
    virtual ~SignOutProgress() = default;
    virtual void close() = 0;
};

// The one sign-out sequence of the window, wherever it starts (the shell's profile menu, the settings
// screen): the long work on the records stopped and awaited, so none of it writes to the cloud after
// the account changed; today's aggregates rebuilt and the offline queue flushed for at most 5 s, each
// failure or the time-out logged as the warning "Error during logout sync" under the caller's tag
// without stopping the sign-out; then the progress card closes and the cloud account signs out.
struct SignOutSequence {
    static constexpr std::chrono::milliseconds kFlushLimit{5000};

    // The signed-in user's id; none skips the rebuild and the flush.
    std::optional<QString> userId;
    // Rebuilds the user's aggregates of the local calendar day of `day`.
    std::function<QCoro::Task<void>(QString userId, DateTime day)> rebuildDay;
    std::function<QCoro::Task<void>()> flushOfflineQueue;
    // Stops the long work on the records (a re-classification and its days' rebuilds, a write-back of
    // kept sessions) and completes once it has ended; what it left stays due for the account.
    std::function<QCoro::Task<void>()> stopRecordsWork;
    // Checked before the flush and before the cloud sign-out: false once the services are gone.
    std::function<bool()> stillWanted;
    std::function<QCoro::Task<void>()> signOut;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<TimerFactory> timers;

    // A failure of the cloud sign-out itself reaches the caller.
    static QCoro::Task<void> run(SignOutSequence steps, QString tag,
                                 std::unique_ptr<SignOutProgress> progress);
};
