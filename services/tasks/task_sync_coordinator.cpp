#include "services/tasks/task_sync_coordinator.h"

#include "platform/log/app_logger.h"

TaskSyncCoordinator::TaskSyncCoordinator(std::shared_ptr<TaskSyncIntegration> integration,
                                         std::function<void()> onSynced, std::shared_ptr<TimerFactory> timers)
    : m_state(std::make_shared<State>(State{std::move(integration), std::move(onSynced)})),
      m_timers(std::move(timers)) {}

TaskSyncCoordinator::~TaskSyncCoordinator() {
    stop();
    m_state->disposed = true;
}

void TaskSyncCoordinator::start() {
    if (m_timer)
        return;
    tick();
    std::weak_ptr<State> weak = m_state;
    m_timer = m_timers->periodic(kInterval, [weak] {
        if (auto state = weak.lock())
            pull(state);
    });
}

void TaskSyncCoordinator::stop() {
    if (!m_timer)
        return;
    m_timer->cancel();
    m_timer.reset();
}

QCoro::Task<void> TaskSyncCoordinator::tick() {
    return pull(m_state);
}

QCoro::Task<void> TaskSyncCoordinator::pull(std::shared_ptr<State> state) {
    // A service with nothing to pull from (not connected, no two-way target, nobody signed in) is not
    // asked, and its tick refreshes nothing: every task view would read its tasks again for no change.
    if (state->pulling || !state->integration->hasPullTarget())
        co_return;
    state->pulling = true;
    const QString tag =
        QStringLiteral("TaskSyncCoordinator[") + state->integration->providerId() + QLatin1Char(']');
    try {
        co_await state->integration->pullRemoteChanges();
        state->pulling = false;
        if (!state->disposed && state->onSynced)
            state->onSynced();
    } catch (...) {
        state->pulling = false;
        AppLogger::warning(tag, QStringLiteral("pull sync tick failed"), ErrorInfo::fromCurrentException());
    }
}
