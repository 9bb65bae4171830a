#pragma once

#include "platform/async/clock.h"
#include "services/integrations/task_sync_integration.h"
#include "services/repository/app_repository.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A sync integration that follows the shared contract and records what it was asked and did.
// It links an unlinked task with both times while it has a two-way target, updates a task
// linked to it, and passes every other task on unchanged. Changed tasks are stored through
// the repository, as a real service does.
class RecordingTaskSyncIntegration final : public TaskSyncIntegration {
  public:
    struct Options {
        bool connected = true;
        bool hasTwoWayTarget = false;
        bool isCalendar = false; // unscheduling deletes the event and clears the link
    };
    struct Call {
        QString
            operation; // "pushScheduledTask", "pushUnscheduledTask", "pushDeletedTask", "pullRemoteChanges"
        std::optional<Task> task; // as received
        QString outcome;          // "linked", "updated", "unlinked", "deleted", "passed", "pulled"
    };

    RecordingTaskSyncIntegration(QString providerId, std::shared_ptr<AppRepository> repository,
                                 std::shared_ptr<Clock> clock, Options options);
    RecordingTaskSyncIntegration(QString providerId, std::shared_ptr<AppRepository> repository,
                                 std::shared_ptr<Clock> clock)
        : RecordingTaskSyncIntegration(std::move(providerId), std::move(repository), std::move(clock),
                                       Options{}) {}

    QString providerId() const override { return m_providerId; }
    QCoro::Task<Task> pushScheduledTask(Task task) override;
    QCoro::Task<Task> pushUnscheduledTask(Task task) override;
    QCoro::Task<void> pushDeletedTask(Task task) override;
    QCoro::Task<void> pullRemoteChanges() override;
    bool hasPullTarget() const override { return options.connected; }

    bool isLinked(const Task& task) const {
        return task.externalProvider == m_providerId && task.externalEventId.has_value();
    }
    QStringList operations() const;
    QStringList outcomes() const;

    std::vector<Call> calls;
    Options options;
    // Every call throws this message as std::runtime_error when set.
    std::optional<QString> failWith;
    // Awaited inside each pull, before it completes (a gate keeps the pull in flight).
    std::function<QCoro::Task<void>()> onPull;
    // Awaited inside each push of a scheduled task, before it completes.
    std::function<QCoro::Task<void>()> onPushScheduled;
    int activePulls = 0;
    int maxConcurrentPulls = 0;

  private:
    void failIfAsked() const;
    void record(const QString& operation, const std::optional<Task>& task, const QString& outcome);

    QString m_providerId;
    std::shared_ptr<AppRepository> m_repository;
    std::shared_ptr<Clock> m_clock;
    int m_created = 0;
};
