#include "providers/tracking_state_notifier.h"

#include "platform/log/app_logger.h"
#include "services/tracking/tracking_service.h"

TrackingStateNotifier::TrackingStateNotifier(std::shared_ptr<TrackingService> service,
                                             CurrentUserId currentUserId, InvalidateCaches invalidateCaches,
                                             std::shared_ptr<Wish> wish)
    : StateNotifier<bool>(service->isRunning()), m_service(std::move(service)),
      m_currentUserId(std::move(currentUserId)), m_invalidateCaches(std::move(invalidateCaches)),
      m_wish(wish ? std::move(wish) : std::make_shared<Wish>()) {}

QCoro::Task<void> TrackingStateNotifier::resumeIfWanted() {
    if (!m_wish->on || state() || !m_currentUserId())
        co_return;
    if (m_toggling) { // a switch already on its way (the dashboard's first frame) does it
        const AsyncResult<void> running = *m_toggling;
        co_await running;
        co_return;
    }
    co_await toggleTracking();
}

QCoro::Task<void> TrackingStateNotifier::toggleTracking() {
    const auto self = keepAlive();
    if (m_stopping) {
        // A switch after a stop acts on the state that stop leaves.
        const AsyncResult<void> stopping = *m_stopping;
        co_await stopping;
    }
    if (m_toggling) {
        const AsyncResult<void> running = *m_toggling;
        co_await running;
        co_return;
    }
    const AsyncResult<void> done;
    m_toggling = done;
    std::exception_ptr failure;
    try {
        co_await runToggle();
    } catch (...) {
        failure = std::current_exception();
    }
    m_toggling.reset();
    AsyncResult<void> finished = done;
    if (failure) {
        finished.setError(failure);
        std::rethrow_exception(failure);
    }
    finished.setValue();
}

QCoro::Task<void> TrackingStateNotifier::runToggle() {
    const std::shared_ptr<TrackingService> service = m_service;
    if (state()) {
        m_wish->on = false;
        co_await service->stop();
        setState(false);
        if (mounted())
            m_invalidateCaches();
        co_return;
    }
    if (!m_currentUserId()) {
        AppLogger::debug(QStringLiteral("Providers"),
                         QStringLiteral("Cannot start tracking because no user is logged in."));
        co_return;
    }
    m_wish->on = true;
    try {
        co_await service->start();
    } catch (...) {
        m_wish->on = false; // not resumed by a later tracker either: the caller hears of the failure
        throw;
    }
    // A stop that came while the service started cancelled that start: tracking stays off.
    if (!service->isRunning())
        co_return;
    setState(true);
    if (mounted())
        m_invalidateCaches();
}

QCoro::Task<void> TrackingStateNotifier::stopTracking() {
    return stop(false);
}

QCoro::Task<void> TrackingStateNotifier::pauseTracking() {
    return stop(true);
}

QCoro::Task<void> TrackingStateNotifier::stop(bool keepWish) {
    const auto self = keepAlive();
    const bool wished = m_wish->on;
    const std::shared_ptr<TrackingService> service = m_service;
    const AsyncResult<void> done;
    m_stopping = done;
    const quint64 stop = ++m_stops;
    std::exception_ptr failure;
    try {
        // Also cancels a start in progress; the switch that asked for it then settles before the state
        // is read, so a sign-out never leaves tracking on for the next account.
        co_await service->stop();
        if (m_toggling) {
            const AsyncResult<void> toggling = *m_toggling;
            try {
                co_await toggling;
            } catch (...) {
                // That switch's caller hears of its failure; the stop goes on.
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (stop == m_stops)
        m_stopping.reset();
    // A stop wins over a start it met; a pause keeps what the user wanted before it.
    m_wish->on = keepWish && wished;
    AsyncResult<void> finished = done;
    finished.setValue();
    if (failure)
        std::rethrow_exception(failure);
    if (!state())
        co_return;
    setState(false);
    if (mounted())
        m_invalidateCaches();
}
