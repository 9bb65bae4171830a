#include "controllers/sign_out_sequence.h"

#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"

namespace {

ErrorInfo timeoutError() {
    return ErrorInfo(QStringLiteral("TimeoutException"),
                     QStringLiteral("The offline queue did not flush within 5 seconds"));
}

bool wanted(const SignOutSequence& steps) {
    return !steps.stillWanted || steps.stillWanted();
}

} // namespace

QCoro::Task<void> SignOutSequence::run(SignOutSequence steps, QString tag,
                                       std::unique_ptr<SignOutProgress> progress) {
    if (!steps.clock)
        steps.clock = SystemClock::shared();
    if (!steps.timers)
        steps.timers = QtTimerFactory::shared();
    if (steps.userId) {
        const DateTime now = steps.clock->now();
        std::optional<ErrorInfo> failure;
        try {
            if (steps.stopRecordsWork)
                co_await steps.stopRecordsWork();
            if (steps.rebuildDay)
                co_await steps.rebuildDay(*steps.userId, now);
            if (steps.flushOfflineQueue && wanted(steps)) {
                // A flush that runs late is not cancelled: it goes on by itself. Named outside the
                // co_await, where GCC 12 mishandles a temporary.
                QCoro::Task<void> flushing = steps.flushOfflineQueue();
                const bool inTime = co_await finishesWithin(std::move(flushing), kFlushLimit, *steps.timers);
                if (!inTime)
                    failure = timeoutError();
            }
        } catch (...) {
            failure = ErrorInfo::fromCurrentException();
        }
        if (failure)
            AppLogger::warning(tag, QStringLiteral("Error during logout sync"), failure);
    }
    // The handle closes the card it opened (and nothing when that card is gone).
    if (progress)
        progress->close();
    if (steps.signOut && wanted(steps))
        co_await steps.signOut();
}
