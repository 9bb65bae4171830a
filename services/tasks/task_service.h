#pragma once

#include "models/category.h"
#include "models/date_time.h"
#include "models/task.h"
#include "platform/async/clock.h"
#include "services/repository/app_repository.h"
#include "services/integrations/external_task_card.h"
#include "services/integrations/task_sync_integration.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

// A task change refused before anything was written: nobody is signed in, or the task belongs to
// another account than the signed-in one.
class TaskAccessDenied : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The life cycle of planned tasks. Every change is a new Task record written through the
// repository; placing, moving, renaming and unscheduling a task is then passed through the
// two-way sync integrations one after another, in their fixed order, each getting the task as
// the one before returned it, so the first integration that links a task keeps it.
// The service validates nothing: its callers check times, titles and existence. It does keep
// accounts apart: every read and write covers the signed-in user's tasks and the tasks that belong to
// nobody; with nobody signed in reads are empty and writes fail with TaskAccessDenied.
class TaskService {
  public:
    using CurrentUserId = std::function<std::optional<QString>()>;
    using Integrations = std::vector<std::shared_ptr<TaskSyncIntegration>>;

    static inline const QString kExternalCardChipPrefix = QStringLiteral("external-card:");

    // `integrations` in their fixed order: Google, Outlook and Apple calendars, then Todoist,
    // Trello, GitHub, Asana, Jira, Linear, Monday, Notion.
    TaskService(std::shared_ptr<AppRepository> repository, Integrations integrations,
                CurrentUserId currentUserId, std::shared_ptr<Clock> clock);

    // --- changes; each answers the task as stored ---
    // A backlog task with a new id, owned by the current user.
    QCoro::Task<Task> createTask(QString title, std::optional<QString> notes = std::nullopt,
                                 std::optional<qint64> estimatedDurationMinutes = std::nullopt);
    QCoro::Task<Task> scheduleTask(Task task, DateTime start, DateTime end);
    // A new scheduled task with the given id whose source is `task`; `task` is not touched.
    QCoro::Task<Task> scheduleTaskCopy(Task task, DateTime start, DateTime end, QString id);
    // Back to the backlog with both times cleared.
    QCoro::Task<Task> unscheduleTask(Task task);
    // Completed now; the times are kept. No integration is told.
    QCoro::Task<Task> completeTask(Task task);
    // Scheduled again, completion cleared, times kept. No integration is told.
    QCoro::Task<Task> reopenTask(Task task);
    QCoro::Task<Task> renameTask(Task task, QString title);
    QCoro::Task<Task> updateCategory(Task task, std::shared_ptr<const Category> category);
    // A scheduled task keeps its start and ends `minutes` later; a backlog task without times
    // gets the estimate; any other task is answered unchanged.
    QCoro::Task<Task> setPlannedDuration(Task task, qint64 minutes);
    // Stores the task as given.
    QCoro::Task<Task> updateTask(Task task);
    // Tells every integration, then deletes the task locally and in the cloud.
    QCoro::Task<void> deleteTask(Task task);
    // Scheduled tasks that ended before today's local midnight go back to the backlog, keeping
    // their times: one transaction off the window's thread, the cloud's copies owed in it. Answers the
    // changed tasks.
    QCoro::Task<std::vector<Task>> revertStaleScheduledTasks();
    // A backlog task for the card; none when the card was imported already.
    QCoro::Task<std::optional<Task>> importExternalCard(ExternalTaskCard card);
    // Imports the card (or finds its task) and schedules a copy of it; the imported task stays
    // in the backlog and the copy carries no external fields.
    QCoro::Task<Task> importAndScheduleExternalCard(ExternalTaskCard card, QString id, DateTime start,
                                                    DateTime end);

    // The signed-in user, none while signed out.
    std::optional<QString> currentUserId() const { return m_shared->currentUserId(); }

    // --- queries; local store only ---
    // Tasks with both times that overlap [start, end), strictly on both sides; any status.
    QCoro::Task<std::vector<Task>> getTasksInRange(DateTime start, DateTime end);
    QCoro::Task<std::vector<Task>> getBacklog();
    // Newest completion first; tasks without a completion time last.
    QCoro::Task<std::vector<Task>> getCompleted();
    // Completed tasks in the order getCompleted gives them: the latest completion first.
    static std::vector<Task> newestCompletedFirst(std::vector<Task> completed);
    QCoro::Task<std::optional<Task>> getTaskById(QString id);
    // Number of tasks per source task id.
    QCoro::Task<std::map<QString, int>> scheduledCopyCounts();
    // The external ids of the tasks imported from (or linked to) `provider`.
    QCoro::Task<std::set<QString>> getImportedExternalIds(QString provider);

    // --- pure helpers ---
    static Task withSchedule(const Task& task, const DateTime& start, const DateTime& end);
    static Task withScheduledCopy(const Task& task, const DateTime& start, const DateTime& end,
                                  const QString& id, const DateTime& now);
    static bool isExternalCardChip(const Task& task);
    // The card a chip shows; throws std::invalid_argument for a chip without its external fields.
    static ExternalTaskCard cardFromChip(const Task& task);
    // Floored to the 15-minute grid of the time's local day.
    static DateTime snapToGrid(const DateTime& time);
    // The running task with the latest start, else the task whose start is nearest to `now`
    // (the earlier in the list on a tie); only tasks with both times count.
    static std::optional<Task> nearestTask(const std::vector<Task>& tasks, const DateTime& now);

  private:
    // What a running operation holds, so it can finish after the service is gone.
    struct Shared {
        std::shared_ptr<AppRepository> repository;
        Integrations integrations;
        CurrentUserId currentUserId;
        std::shared_ptr<Clock> clock;
    };
    using SharedPtr = std::shared_ptr<const Shared>;

    static QCoro::Task<Task> storeAndPushScheduled(SharedPtr shared, Task task);
    static QCoro::Task<Task> storeAndPushUnscheduled(SharedPtr shared, Task task);
    static QCoro::Task<Task> scheduleCopy(SharedPtr shared, Task task, DateTime start, DateTime end,
                                          QString id);
    // The card's task, and whether it was stored just now (false: it had been imported before).
    static QCoro::Task<std::pair<Task, bool>> importCard(SharedPtr shared, ExternalTaskCard card);
    // The signed-in user, or TaskAccessDenied.
    static QString requireUser(const SharedPtr& shared);
    // TaskAccessDenied unless the task is `userId`'s or nobody's.
    static void requireOwned(const Task& task, const QString& userId);
    // Every change goes through here: the row the store holds for the task (the task itself when it
    // holds none) must be the signed-in user's; `change` is then made to that row.
    template <class Change> static QCoro::Task<Task> changeOwned(SharedPtr shared, Task task, Change change);

    SharedPtr m_shared;
};
