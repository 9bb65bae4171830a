/*
 * Scripted answers to task pushes and pulls, computed from the task's link fields and the public
 * `options`. An operation first logs itself in `calls`, then may throw the scripted failure, and a
 * push that changes the task rewrites the outcome of its own entry before storing the task. A task
 * passed on unchanged is returned without touching the repository.
 */
#include "fakes/recording_task_sync_integration.h"

#include <stdexcept>

RecordingTaskSyncIntegration::RecordingTaskSyncIntegration(QString providerId,
                                                           std::shared_ptr<AppRepository> repository,
                                                           std::shared_ptr<Clock> clock, Options options)
    : options(options), m_providerId(std::move(providerId)), m_repository(std::move(repository)),
      m_clock(std::move(clock)) {}

// `failWith` is not cleared here, so calls go on failing until the test resets it.
void RecordingTaskSyncIntegration::failIfAsked() const {
    if (failWith)
        throw std::runtime_error(failWith->toStdString());
}

void RecordingTaskSyncIntegration::record(const QString& operation, const std::optional<Task>& task,
                                          const QString& outcome) {
    calls.push_back(Call{operation, task, outcome});
}

QStringList RecordingTaskSyncIntegration::operations() const {
    QStringList out;
    for (const Call& call : calls)
        out << call.operation;
    return out;
}

QStringList RecordingTaskSyncIntegration::outcomes() const {
    QStringList out;
    for (const Call& call : calls)
        out << call.outcome;
    return out;
}

QCoro::Task<Task> RecordingTaskSyncIntegration::pushScheduledTask(Task task) {
    // Logged before the failure check, so a call that throws still shows up, with the outcome
    // "passed".
    record(QStringLiteral("pushScheduledTask"), task, QStringLiteral("passed"));
    failIfAsked();
    if (onPushScheduled)
        co_await onPushScheduled();
    // Worked out after the hook, as is the check of `options.connected`, so a connection changed
    // while the push was held counts.
    const bool timed = task.scheduledStart && task.scheduledEnd;
    if (!timed || !options.connected)
        co_return task;
    if (isLinked(task)) {
        task.externalSyncedAt = m_clock->now();
        calls.back().outcome = QStringLiteral("updated");
    } else if (!task.externalProvider && options.hasTwoWayTarget) {
        task.externalProvider = m_providerId;
        // The counter rises before use: with provider id "p" the first linked task gets
        // "p-item-1", the next "p-item-2".
        task.externalEventId = m_providerId + QStringLiteral("-item-") + QString::number(++m_created);
        task.externalSyncedAt = m_clock->now();
        calls.back().outcome = QStringLiteral("linked");
    } else {
        // Reached by a task that names another provider, or this one without an event id, or by an
        // unlinked task without a two-way target.
        co_return task;
    }
    co_return co_await m_repository->upsert(std::move(task));
}

QCoro::Task<Task> RecordingTaskSyncIntegration::pushUnscheduledTask(Task task) {
    record(QStringLiteral("pushUnscheduledTask"), task, QStringLiteral("passed"));
    failIfAsked();
    if (!isLinked(task) || !options.connected)
        co_return task;
    if (options.isCalendar) {
        task.externalProvider.reset();
        task.externalEventId.reset();
        task.externalAccountId.reset();
        task.externalSyncedAt.reset();
        calls.back().outcome = QStringLiteral("unlinked");
    } else {
        // Outside a calendar the link stays and just the sync time moves.
        task.externalSyncedAt = m_clock->now();
        calls.back().outcome = QStringLiteral("updated");
    }
    co_return co_await m_repository->upsert(std::move(task));
}

QCoro::Task<void> RecordingTaskSyncIntegration::pushDeletedTask(Task task) {
    // Decided before logging, so unlike the other pushes a failing delete is already logged as
    // "deleted".
    const bool acts = isLinked(task) && options.connected;
    record(QStringLiteral("pushDeletedTask"), task,
           acts ? QStringLiteral("deleted") : QStringLiteral("passed"));
    failIfAsked();
    co_return;
}

QCoro::Task<void> RecordingTaskSyncIntegration::pullRemoteChanges() {
    record(QStringLiteral("pullRemoteChanges"), std::nullopt, QStringLiteral("pulled"));
    ++activePulls;
    // Two overlapping pulls leave a maximum of 2; pulls run one after another leave 1.
    maxConcurrentPulls = std::max(maxConcurrentPulls, activePulls);
    try {
        if (onPull)
            co_await onPull();
        // Checked after the hook, so a failure set while the pull is held still takes effect.
        failIfAsked();
    } catch (...) {
        // Without this a failed pull would count as active for good and raise later maxima.
        --activePulls;
        throw;
    }
    --activePulls;
}
