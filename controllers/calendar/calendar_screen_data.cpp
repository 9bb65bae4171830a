/*
 * Filters and joins the task, card and event lists the calendar screen reads into the ones it
 * shows. A task source is first resolved against the connected ones; an outside source's list then
 * combines its backlog tasks with chips made from cards not yet imported. Events are reduced by
 * id, and the details panel's task is looked up by selection before falling back to the nearest
 * one. The functions share no state and return copies.
 */
#include "controllers/calendar/calendar_screen_data.h"

#include "services/tasks/task_service.h"

#include <set>

namespace CalendarScreenData {

QString effectiveTaskSource(const QString& chosen, const QStringList& connected) {
    return connected.contains(chosen) ? chosen : kOwnSource;
}

// A missing provider and an empty one both count as the user's own task.
std::vector<Task> ownBacklog(const std::vector<Task>& backlog) {
    std::vector<Task> own;
    for (const Task& task : backlog)
        if (task.externalProvider.value_or(QString()).isEmpty())
            own.push_back(task);
    return own;
}

Task cardChip(const ExternalTaskCard& card) {
    // The provider is part of the id, so equal card ids from two services still make different
    // chips. Provider and card id are also kept in fields of their own.
    return Task({.id = TaskService::kExternalCardChipPrefix + card.provider + QLatin1Char(':') + card.id,
                 .title = card.title,
                 .notes = card.description,
                 .status = TaskStatus(TaskStatus::backlog).name(),
                 .externalProvider = card.provider,
                 .externalEventId = card.id});
}

std::optional<std::vector<Task>> sourceTasks(const QString& source, const std::vector<Task>* backlog,
                                             const std::vector<ExternalTaskCard>* cards, bool cardsLoading) {
    std::vector<Task> tasks;
    std::set<QString> imported;
    if (backlog)
        for (const Task& task : *backlog)
            if (task.externalProvider == source) {
                tasks.push_back(task);
                // Remembers the outside ids already present as tasks, so the loop over the cards
                // does not list the same item a second time.
                if (task.externalEventId)
                    imported.insert(*task.externalEventId);
            }
    // An empty list means loaded with nothing to show, which the caller can tell from the missing
    // value here. Cards already at hand are shown even while a reload runs.
    if (cardsLoading && !cards && tasks.empty())
        return std::nullopt;
    if (cards)
        for (const ExternalTaskCard& card : *cards)
            if (!imported.count(card.id))
                tasks.push_back(cardChip(card));
    return tasks;
}

std::vector<ExternalCalendarEvent>
mergeEvents(const std::vector<std::vector<ExternalCalendarEvent>>& perDay) {
    std::vector<ExternalCalendarEvent> merged;
    std::set<QString> seen;
    // The insertion reports success only for an id not seen before, so the earliest day's copy is
    // kept and later ones are dropped.
    for (const auto& day : perDay)
        for (const ExternalCalendarEvent& event : day)
            if (seen.insert(event.id).second)
                merged.push_back(event);
    return merged;
}

std::optional<Task> shownTask(const std::optional<QString>& selectedId, const std::vector<Task>& visible,
                              const std::vector<Task>& backlog, const std::vector<Task>& completed,
                              const DateTime& now) {
    // Without this check an unset selection would equal a task that has no id. A selected id found
    // in none of the lists falls through to the nearest visible task.
    if (selectedId)
        for (const std::vector<Task>* list : {&visible, &backlog, &completed})
            for (const Task& task : *list)
                if (task.id == selectedId)
                    return task;
    return TaskService::nearestTask(visible, now);
}

} // namespace CalendarScreenData
