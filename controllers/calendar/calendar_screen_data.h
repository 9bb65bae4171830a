#pragma once

#include "models/date_time.h"
#include "models/task.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/external_task_card.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The lists the calendar screen derives from its read models on every rebuild; it keeps no copies.
namespace CalendarScreenData {

inline const QString kOwnSource = QStringLiteral("quarn");

// The chosen source while it is connected, else the own tasks; the choice itself is kept, so a
// source that is connected again comes back.
QString effectiveTaskSource(const QString& chosen, const QStringList& connected);

// The backlog tasks that came from no outside service.
std::vector<Task> ownBacklog(const std::vector<Task>& backlog);

// An importable card shown as a task for display only, never stored.
Task cardChip(const ExternalTaskCard& card);

// The backlog tasks of `source`, then a chip for each card not imported among them, in the cards'
// order. None (still loading) only while the cards load for the first time and no task of the
// source is known; a failed card fetch (`cards` null) leaves the tasks alone.
std::optional<std::vector<Task>> sourceTasks(const QString& source, const std::vector<Task>* backlog,
                                             const std::vector<ExternalTaskCard>* cards, bool cardsLoading);

// The events of the visible days, each once (the first occurrence of an event spanning several days
// wins), in day order.
std::vector<ExternalCalendarEvent> mergeEvents(const std::vector<std::vector<ExternalCalendarEvent>>& perDay);

// The task the details panel shows: the selected one among the visible tasks, the backlog and the
// completed tasks, in that order; else the task nearest to `now` among the visible tasks.
std::optional<Task> shownTask(const std::optional<QString>& selectedId, const std::vector<Task>& visible,
                              const std::vector<Task>& backlog, const std::vector<Task>& completed,
                              const DateTime& now);

} // namespace CalendarScreenData
