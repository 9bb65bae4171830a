#pragma once

#include "platform/providers/provider.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/metrics/daily_usage_reporter.h"
#include "services/tasks/task_sync_coordinator.h"

// The workers that run for the whole session: built at once, rebuilt at once after the repository is
// replaced (a coordinator pulls at once when it starts), stopped when the provider scope ends.

extern Provider<std::shared_ptr<TaskSyncCoordinator>> googleCalendarSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> outlookCalendarSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> appleCalendarSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> todoistSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> trelloSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> githubSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> asanaSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> jiraSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> linearSyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> mondaySyncCoordinatorProvider;
extern Provider<std::shared_ptr<TaskSyncCoordinator>> notionSyncCoordinatorProvider;

// The eleven coordinators, for whoever watches them all (the root view, tests).
const std::vector<const Provider<std::shared_ptr<TaskSyncCoordinator>>*>& syncCoordinatorProviders();

// Reports yesterday's usage every 3600 s, the first time one hour after it was built.
extern Provider<std::shared_ptr<DailyUsageReporter>> dailyUsageReporterProvider;

// The thread on which the reports add up long spans, over a read-only connection of its own to the
// records file. Built at the first read (not at start-up), rebuilt when the repository is replaced, and
// stopped (its thread joined) when it is disposed, which the end of the provider scope does before the
// application object ends. None for a store that no other connection can open (in memory): the sums
// are then added up on the event loop's thread.
extern Provider<std::shared_ptr<SqliteReadWorker>> localTotalsWorkerProvider;
// A second such thread, for the sessions' sums: they are added up beside the blocks' sums, not after
// them.
extern Provider<std::shared_ptr<SqliteReadWorker>> localSessionTotalsWorkerProvider;

// A third, for the distinct application names and domains of the history (the categories screen's apps and
// websites): a pass over every session.
extern Provider<std::shared_ptr<SqliteReadWorker>> sessionNamesWorkerProvider;
// One for every rule of the store (the categories screen's): the shared default rules are many, and their
// read does not wait behind the pass over the sessions.
extern Provider<std::shared_ptr<SqliteReadWorker>> rulesReadWorkerProvider;

// A fourth, for the reads of the days the aggregates are rebuilt from (a day's sessions and stored
// aggregates): they would hold the window at every rebuild.
extern Provider<std::shared_ptr<SqliteReadWorker>> aggregationReadWorkerProvider;

// A fifth, for the sessions of the fortnight before today that the dashboard, the reports and the tray
// derive their figures from: turning thousands of rows into records would hold the window at each
// refresh and at the first open of a screen.
extern Provider<std::shared_ptr<SqliteReadWorker>> earlierSessionsWorkerProvider;
