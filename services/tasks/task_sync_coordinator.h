#pragma once

#include "platform/async/clock.h"
#include "services/integrations/task_sync_integration.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// Keeps one two-way sync integration pulling the changes made on the outside service's side:
// once at start, then every 300 s while running; after each successful pull it runs the
// callback. A pull that fails is logged and dropped; the next expiry pulls again. A tick while the
// integration has nothing to pull from neither pulls nor runs the callback.
class TaskSyncCoordinator {
  public:
    static constexpr std::chrono::seconds kInterval{300};

    TaskSyncCoordinator(std::shared_ptr<TaskSyncIntegration> integration, std::function<void()> onSynced,
                        std::shared_ptr<TimerFactory> timers);
    ~TaskSyncCoordinator();
    TaskSyncCoordinator(const TaskSyncCoordinator&) = delete;
    TaskSyncCoordinator& operator=(const TaskSyncCoordinator&) = delete;

    // Pulls at once and starts the timer; does nothing while running.
    void start();
    // Cancels the timer; a pull under way still finishes and runs the callback.
    void stop();
    bool isRunning() const { return m_timer != nullptr; }

    // One pull and then the callback; never fails. A pull that meets another one still under
    // way is dropped, so an integration never sees two pulls at once.
    QCoro::Task<void> tick();

  private:
    struct State {
        std::shared_ptr<TaskSyncIntegration> integration;
        std::function<void()> onSynced;
        bool pulling = false;
        bool disposed = false; // the coordinator is gone: a finishing pull runs no callback
    };
    static QCoro::Task<void> pull(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::shared_ptr<TimerFactory> m_timers;
    std::unique_ptr<TimerHandle> m_timer;
};
