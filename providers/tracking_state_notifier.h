#pragma once

#include "platform/cloud/async_result.h"
#include "platform/providers/state_notifier.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TrackingService;

// The on/off switch of tracking that every screen, the tray and the root view go through.
// The state changes only once the service's start or stop has completed.
class TrackingStateNotifier : public StateNotifier<bool> {
  public:
    using CurrentUserId = std::function<std::optional<QString>()>;
    // Makes today's sessions, the weekly statistics and the daily summaries recompute.
    using InvalidateCaches = std::function<void()>;

    // Whether the user wants tracking on: kept across the tracker's rebuilds (a new repository after a
    // sign-up), so that tracking goes on with the new tracker instead of stopping unseen.
    struct Wish {
        bool on = false;
    };

    TrackingStateNotifier(std::shared_ptr<TrackingService> service, CurrentUserId currentUserId,
                          InvalidateCaches invalidateCaches, std::shared_ptr<Wish> wish = nullptr);

    // A toggle that arrives while another runs joins it instead of starting or stopping the service
    // a second time (both callers meant the same switch).
    QCoro::Task<void> toggleTracking();
    // Stops the service in any case, cancelling a start in progress, and waits for a running switch to
    // settle; the state changes only when it is on then. A switch that arrives meanwhile waits for it.
    QCoro::Task<void> stopTracking();
    // The same stop, for a moment only (the repository is reset under it): the wish stays, and the
    // tracker built next resumes.
    QCoro::Task<void> pauseTracking();
    // Switches tracking on when the wish says so and it is off (a new tracker after a rebuild).
    QCoro::Task<void> resumeIfWanted();

  private:
    QCoro::Task<void> runToggle();
    QCoro::Task<void> stop(bool keepWish);

    std::shared_ptr<TrackingService> m_service;
    CurrentUserId m_currentUserId;
    InvalidateCaches m_invalidateCaches;
    std::shared_ptr<Wish> m_wish;
    std::optional<AsyncResult<void>> m_toggling;
    std::optional<AsyncResult<void>> m_stopping; // the latest stop, while it runs
    quint64 m_stops = 0;
};
