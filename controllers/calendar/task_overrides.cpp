/*
 * Lays tasks the user has just changed over the delivered task list, so a column can draw them
 * where they were last put. Recording adds an entry marked as being written, settling clears that
 * mark or drops the entry, and reconciling removes entries the list has caught up with. Building a
 * column reads both sources and changes neither.
 */
#include "controllers/calendar/task_overrides.h"

#include "controllers/calendar/calendar_dates.h"

#include <algorithm>
#include <set>

namespace {

QString idOf(const Task& task) {
    return task.id.value_or(QString());
}

} // namespace

const TaskOverrides::Entry* TaskOverrides::find(const QString& id) const {
    for (const Entry& entry : m_entries)
        if (idOf(entry.task) == id)
            return &entry;
    return nullptr;
}

bool TaskOverrides::contains(const QString& id) const {
    return find(id) != nullptr;
}

void TaskOverrides::record(const Task& task) {
    const QString id = idOf(task);
    for (Entry& entry : m_entries)
        if (idOf(entry.task) == id) {
            // Overwriting in place keeps the entry's position in recording order and marks it as
            // being written again.
            entry = Entry{task, true};
            return;
        }
    m_entries.push_back(Entry{task, true});
}

void TaskOverrides::settle(const QString& id, bool succeeded) {
    if (!succeeded) {
        std::erase_if(m_entries, [&](const Entry& entry) { return idOf(entry.task) == id; });
        return;
    }
    for (Entry& entry : m_entries)
        if (idOf(entry.task) == id)
            entry.writing = false;
}

bool TaskOverrides::reconcile(const std::vector<Task>& tasks) {
    const std::size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const Entry& entry) {
        const QString id = idOf(entry.task);
        const auto listed =
            std::find_if(tasks.begin(), tasks.end(), [&](const Task& task) { return idOf(task) == id; });
        // While its write runs, a new copy may not be in the list yet, so a missing task alone
        // does not end the entry.
        if (listed == tasks.end())
            return !entry.writing;
        // Both times must match: an entry moved from 9:00 to 10:00 stays while the list still says
        // 9:00. The writing mark is not consulted, so an entry can leave before its write is
        // settled.
        return listed->scheduledStart == entry.task.scheduledStart &&
               listed->scheduledEnd == entry.task.scheduledEnd;
    });
    return m_entries.size() != before;
}

std::vector<Task> TaskOverrides::columnTasks(const std::vector<Task>& tasks, const DateTime& day) const {
    std::vector<Task> column;
    std::set<QString> seen;
    const auto startsOn = [&day](const Task& task) {
        return task.scheduledStart && CalendarDates::isSameDay(*task.scheduledStart, day);
    };
    for (const Task& listed : tasks) {
        const Entry* entry = find(idOf(listed));
        // The day is tested on the shown form, so a task moved from Monday to Tuesday leaves
        // Monday's column even while the list still has it there.
        const Task& shown = entry ? entry->task : listed;
        if (startsOn(shown)) {
            column.push_back(shown);
            seen.insert(idOf(shown));
        }
    }
    for (const Entry& entry : m_entries)
        if (!seen.count(idOf(entry.task)) && startsOn(entry.task))
            column.push_back(entry.task);
    return column;
}
