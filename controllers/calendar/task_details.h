#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/date_time.h"
#include "models/task.h"
#include "models/task_status.h"
#include "services/tracking/effective_categories.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What the calendar's task details panel shows of one task and which changes it offers, without
// widgets. The panel stores nothing: every change goes back to the calendar screen's actions.
namespace TaskDetails {

// "0m", "2m", "1h", "1h 30m": whole minutes, halves rounded away from zero.
QString formatDuration(qint64 seconds);
// "Backlog", "Scheduled" or "Completed", in the user's language.
QString statusText(TaskStatus status);

// The task's length: its times when it has both, else its estimate, else 0.
qint64 plannedSeconds(const Task& task);
bool hasTimes(const Task& task);

// The focus figures of the task's time span, from the sessions that overlap it.
struct Figures {
    qint64 trackedSeconds = 0;
    int focusScore = 0;
    int switchCount = 0;
};
Figures figures(const Task& task, const std::vector<AppSession>& sessions,
                const EffectiveCategories* effectiveCategories, const DateTime& now);

// The category shown: the effective one of the task's category id when there is one.
std::shared_ptr<const Category> shownCategory(const Task& task,
                                              const EffectiveCategories* effectiveCategories);

// The current status first, then backlog, completed, and scheduled when the task has both times.
std::vector<TaskStatus> statusChoices(const Task& task);

// The choices of the category row: none first (a null entry), the categories in order, then the
// shown category when the list lacks its id.
std::vector<std::shared_ptr<const Category>> categoryChoices(const std::vector<Category>& categories,
                                                             const std::shared_ptr<const Category>& shown);

// Whether the planned length can be changed: a timed scheduled task or an untimed backlog task.
bool plannedEditable(const Task& task);
// The planned row's current value in minutes (halves away from zero).
qint64 plannedMinutes(const Task& task);
// The current value and 15, 30, 45, 60, 90, 120, 180, 240 minutes, ascending without repeats.
std::vector<qint64> plannedChoices(const Task& task);

// What submitting the title field does.
struct TitleSubmit {
    enum Outcome { restore, rename, nothing } outcome = nothing;
    QString title; // restore: the stored title; rename: the trimmed text
};
TitleSubmit submitTitle(const Task& task, const QString& fieldText);

// The new times of the schedule editor: the picked date at each picked time (seconds zero); an end
// not after the start becomes start + 15 minutes.
struct Schedule {
    DateTime start;
    DateTime end;
};
Schedule editedSchedule(int year, int month, int day, int startHour, int startMinute, int endHour,
                        int endMinute);

} // namespace TaskDetails
