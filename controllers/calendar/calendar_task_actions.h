#pragma once

#include "models/category.h"
#include "models/date_time.h"
#include "models/task.h"
#include "services/tasks/task_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Every change the calendar screens make to a task: one task-service operation, then one increment
// of the refresh counter once it has ended, so the screens show the stored result. A failed
// operation refreshes as well (its local write may have gone through), then reaches the caller.
// Each action holds what it needs, so it finishes even when the screen is closed meanwhile.
class CalendarTaskActions {
  public:
    enum class WriteKind { add, change };
    struct Dependencies {
        std::function<std::shared_ptr<TaskService>()> taskService;
        std::function<void()> triggerRefresh;
        // A task that could not be stored here (a full disk …): says so on screen, with why.
        std::function<void(WriteKind kind, const QString& reason)> reportFailure;
    };

    explicit CalendarTaskActions(Dependencies dependencies);

    // The length a moved task keeps: its times' difference in whole minutes (toward zero), else its
    // estimate, else 30 minutes.
    static qint64 moveLengthMinutes(const Task& task);
    // The length of a new scheduled copy: the estimate, else 30 minutes.
    static qint64 copyLengthMinutes(const Task& task);
    // Where the time picker of a month-view drop opens: the start's hour and minute, else 09:00.
    static std::pair<int, int> pickerInitialTime(const Task& task);

    QCoro::Task<void> unschedule(Task task);
    QCoro::Task<void> scheduleWithDuration(Task task, DateTime start);
    QCoro::Task<void> scheduleCopyWithDuration(Task task, QString newId, DateTime start);
    QCoro::Task<void> importAndScheduleCard(Task chip, QString newId, DateTime start);
    // A drop from the side panel on the time grid: floored to 15 minutes, then a card chip is
    // imported and a copy of it scheduled; any other task gets a scheduled copy.
    QCoro::Task<void> scheduleAsCopyAt(Task task, QString newId, DateTime dropTime);
    // A month-view drop once a time was picked: a card chip is imported and scheduled, a backlog
    // task gets a copy, a scheduled or completed task moves, keeping its length.
    QCoro::Task<void> scheduleOnDayAt(Task task, DateTime day, int hour, int minute, QString newId);
    QCoro::Task<void> rescheduleTo(Task task, DateTime start);
    QCoro::Task<void> resizeTo(Task task, DateTime end);
    QCoro::Task<void> rescheduleTask(Task task, DateTime start, DateTime end);
    QCoro::Task<void> renameTask(Task task, QString title);
    QCoro::Task<void> complete(Task task);
    QCoro::Task<void> reopen(Task task);
    QCoro::Task<void> changeCategory(Task task, std::shared_ptr<const Category> category);
    QCoro::Task<void> changePlanned(Task task, qint64 minutes);
    // Every sync integration is told first; a failure there keeps the task and ends the action.
    QCoro::Task<void> deleteTask(Task task);
    // Creates a backlog task of the trimmed text; answers whether one was created. Blank text does
    // nothing.
    QCoro::Task<bool> submitNewTask(QString text);

  private:
    std::function<void(const QString&)> failureReport(WriteKind kind) const;

    Dependencies m_deps;
};
