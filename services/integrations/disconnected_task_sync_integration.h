#pragma once

#include "services/integrations/task_sync_integration.h"

#include <utility>

// A two-way sync whose service is not available in this build: it is never connected and has no
// two-way target, so every push answers the task unchanged and a pull does nothing. It keeps the
// service's place, and its provider id, in the fixed order of the integrations.
//
// `Base` is TaskSyncIntegration or an interface derived from it.
template <class Base = TaskSyncIntegration> class DisconnectedSync : public Base {
  public:
    explicit DisconnectedSync(QString providerId) : m_providerId(std::move(providerId)) {}

    QString providerId() const override { return m_providerId; }
    QCoro::Task<Task> pushScheduledTask(Task task) override { co_return task; }
    QCoro::Task<Task> pushUnscheduledTask(Task task) override { co_return task; }
    QCoro::Task<void> pushDeletedTask(Task) override { co_return; }
    QCoro::Task<void> pullRemoteChanges() override { co_return; }
    bool hasPullTarget() const override { return false; }

  private:
    QString m_providerId;
};

using DisconnectedTaskSyncIntegration = DisconnectedSync<TaskSyncIntegration>;
