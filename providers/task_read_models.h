#pragma once

#include "models/task.h"
#include "platform/providers/future_provider.h"
#include "platform/providers/provider_family.h"

#include <map>
#include <utility>
#include <vector>

// The task data of the calendar and planning screens, through the task service; each recomputes after
// the refresh counter changes. Only the signed-in user's tasks are shown.

using DateTimeRange = std::pair<DateTime, DateTime>;

// Keyed by the time exactly as given: 86,400 s from the local midnight of its date.
extern ProviderFamily<FutureProvider<std::vector<Task>>, DateTime> tasksForDayProvider;
extern ProviderFamily<FutureProvider<std::vector<Task>>, DateTimeRange> tasksForRangeProvider;
// The same tasks read on the records' worker thread (on the event loop's own without one): a year of
// them takes the event loop tens of milliseconds to read.
extern ProviderFamily<FutureProvider<std::vector<Task>>, DateTimeRange> tasksForRangeOffThreadProvider;
extern FutureProvider<std::map<QString, int>> taskCopyCountsProvider;
extern FutureProvider<std::vector<Task>> completedTasksProvider;
extern FutureProvider<std::vector<Task>> backlogTasksProvider;
