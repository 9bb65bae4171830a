#pragma once

#include "platform/async/clock.h"
#include "services/mcp/mcp_task_backend.h"

#include <QStringList>

#include <memory>
#include <vector>

// An in-memory task store with the task service's semantics, recording every operation.
// The stored tasks are kept in store order; failures can be scripted per operation.
class FakeMcpTaskBackend final : public McpTaskBackend {
  public:
    explicit FakeMcpTaskBackend(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}

    std::vector<McpTask> tasks;
    // Operation names in call order, reads included ("getTaskById", "scheduleTaskCopy" …).
    QStringList calls;
    // Set on every task passed through the schedule push, as a sync integration linking it would.
    std::optional<QString> linkScheduledTo;
    // Whether a user is signed in.
    bool signedIn = true;

    void failOn(const QString& operation, const QString& message) {
        m_failOperation = operation;
        m_failMessage = message;
    }
    const McpTask* find(const QString& id) const;
    McpTask& add(McpTask task);
    // The change operations called, without the reads.
    QStringList changes() const;

    bool isSignedIn() const override { return signedIn; }
    QCoro::Task<std::optional<McpTask>> getTaskById(QString id) override;
    QCoro::Task<std::vector<McpTask>> getTasksInRange(DateTime start, DateTime end) override;
    QCoro::Task<std::vector<McpTask>> getBacklog() override;
    QCoro::Task<McpTask> createTask(QString title, std::optional<QString> notes,
                                    std::optional<int> estimatedDurationMinutes) override;
    QCoro::Task<McpTask> scheduleTask(McpTask task, DateTime start, DateTime end) override;
    QCoro::Task<McpTask> scheduleTaskCopy(McpTask task, DateTime start, DateTime end, QString id) override;
    QCoro::Task<McpTask> completeTask(McpTask task) override;
    QCoro::Task<McpTask> reopenTask(McpTask task) override;
    QCoro::Task<McpTask> reopenToBacklog(McpTask task) override;
    QCoro::Task<McpTask> unscheduleTask(McpTask task) override;
    QCoro::Task<void> deleteTask(McpTask task) override;

  private:
    void enter(const QString& operation);
    McpTask upsert(McpTask task);
    McpTask pushScheduled(McpTask task);
    QCoro::Task<McpTask> reopenAs(McpTask task, QString operation, QString status);

    std::shared_ptr<Clock> m_clock;
    QString m_failOperation;
    QString m_failMessage;
    int m_nextId = 1;
};
