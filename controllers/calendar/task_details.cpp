/*
 * Derives what the details panel displays for one task and which edits it may offer. Whether the
 * task has both times steers much of this: it decides the source of the length, whether focus
 * figures exist, and whether the scheduled status and the planned length are on offer. Lengths are
 * held in seconds and rounded to minutes for display and choice. Submitted titles and picked times
 * are turned into plain results for the caller to act on; nothing is written here.
 */
#include "controllers/calendar/task_details.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace TaskDetails {

namespace {

// Halves away from zero.
qint64 roundedMinutes(qint64 seconds) {
    // Divides as a floating-point number because integer division would cut off the rest: 89
    // seconds give 1 minute, 90 give 2.
    return qint64(std::llround(double(seconds) / 60.0));
}

} // namespace

QString statusText(TaskStatus status) {
    switch (TaskStatus::Value(status)) {
    case TaskStatus::backlog:
        return t()->calendar.status_backlog();
    case TaskStatus::scheduled:
        return t()->calendar.status_scheduled();
    case TaskStatus::completed:
        return t()->calendar.status_completed();
    }
    // Reached only by a value outside the three statuses; the switch has no default.
    return QString();
}

QString formatDuration(qint64 seconds) {
    // Rounding comes before the split into hours, so 3599 seconds read "1h" and not "60m".
    const qint64 minutes = roundedMinutes(seconds);
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QLatin1Char('m');
}

bool hasTimes(const Task& task) {
    return task.scheduledStart && task.scheduledEnd;
}

qint64 plannedSeconds(const Task& task) {
    if (hasTimes(task))
        return task.scheduledStart->secondsTo(*task.scheduledEnd);
    // The estimate is in minutes, hence the factor; a missing one counts as 0.
    return task.estimatedDurationMinutes.value_or(0) * 60;
}

Figures figures(const Task& task, const std::vector<AppSession>& sessions,
                const EffectiveCategories* effectiveCategories, const DateTime& now) {
    // Without a full time span there is nothing to measure, and the figures stay zero.
    if (!hasTimes(task))
        return {};
    const DateTime& start = *task.scheduledStart;
    const DateTime& end = *task.scheduledEnd;
    std::vector<AppSession> overlapping;
    // A session that only touches the span, ending at its start or beginning at its end, does not
    // count. One still running is taken to last until now.
    for (const AppSession& session : sessions)
        if (session.startTime < end && session.endTime.value_or(now) > start)
            overlapping.push_back(session);
    // Score and switches come from the overlapping sessions alone, while the tracked seconds below
    // are asked for by the exact range.
    const ChartDataHelper::TodayMetrics metrics =
        ChartDataHelper::calculateTodayMetrics(overlapping, effectiveCategories, nullptr, now);
    return {ChartDataHelper::trackedSecondsForRange(sessions, start, end, now),
            int(std::lround(metrics.score)), int(metrics.switches)};
}

std::shared_ptr<const Category> shownCategory(const Task& task,
                                              const EffectiveCategories* effectiveCategories) {
    // Falls back to the task's own category, which may be null, when any link is missing:
    // category, id, effective set or a match in it.
    if (task.category && task.category->id && effectiveCategories)
        if (const Category* effective = effectiveCategories->find(*task.category->id))
            return std::make_shared<const Category>(*effective);
    return task.category;
}

std::vector<TaskStatus> statusChoices(const Task& task) {
    std::vector<TaskStatus> choices{task.statusEnum()};
    auto add = [&choices](TaskStatus status) {
        // Skips the status already placed first. A completed task with both times gets completed,
        // backlog, scheduled.
        if (std::find(choices.begin(), choices.end(), status) == choices.end())
            choices.push_back(status);
    };
    add(TaskStatus::backlog);
    add(TaskStatus::completed);
    if (hasTimes(task))
        add(TaskStatus::scheduled);
    return choices;
}

std::vector<std::shared_ptr<const Category>> categoryChoices(const std::vector<Category>& categories,
                                                             const std::shared_ptr<const Category>& shown) {
    std::vector<std::shared_ptr<const Category>> choices{nullptr};
    bool listed = false;
    for (const Category& category : categories) {
        choices.push_back(std::make_shared<const Category>(category));
        // Matches by id, so a category renamed in the list still counts as the shown one.
        listed = listed || (shown && category.id == shown->id);
    }
    // Keeps the current value among the choices when the list does not hold it.
    if (shown && !listed)
        choices.push_back(shown);
    return choices;
}

bool plannedEditable(const Task& task) {
    const TaskStatus status = task.statusEnum();
    if (status == TaskStatus::scheduled)
        return hasTimes(task);
    // A completed task ends here as false, and so does a backlog task with even one of the two
    // times.
    return status == TaskStatus::backlog && !task.scheduledStart && !task.scheduledEnd;
}

qint64 plannedMinutes(const Task& task) {
    return roundedMinutes(plannedSeconds(task));
}

std::vector<qint64> plannedChoices(const Task& task) {
    // The set sorts and drops repeats: a current value of 45 leaves eight choices, while 50 makes
    // a ninth between 45 and 60.
    std::set<qint64> choices{plannedMinutes(task), 15, 30, 45, 60, 90, 120, 180, 240};
    return {choices.begin(), choices.end()};
}

TitleSubmit submitTitle(const Task& task, const QString& fieldText) {
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty())
        return {TitleSubmit::restore, task.title};
    // Compares the trimmed text, so adding only outer spaces to "Report" asks for no rename.
    if (trimmed != task.title)
        return {TitleSubmit::rename, trimmed};
    return {};
}

Schedule editedSchedule(int year, int month, int day, int startHour, int startMinute, int endHour,
                        int endMinute) {
    const DateTime start = DateTime::local(year, month, day, startHour, startMinute);
    DateTime end = DateTime::local(year, month, day, endHour, endMinute);
    // Both times lie on the same date, so 23:00 to 00:30 is not read as running past midnight: the
    // end becomes 23:15. Equal times are widened the same way.
    if (!(start < end))
        end = start.addMinutes(15);
    return {start, end};
}

} // namespace TaskDetails
