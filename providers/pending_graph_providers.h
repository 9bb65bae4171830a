/*
 * Declares provider objects that are defined once in the matching source file, so each file that
 * includes this header refers to the same ones. One service can have several: Notion has a sync
 * provider, an import provider and a connection provider, which differ in type as well as in name.
 * Running one of their builders throws `UnimplementedError`, so code that reads a provider has to
 * override it first or handle the error.
 */
#pragma once

// Stand-ins for providers of the service graph that this branch reads before that graph is merged.
// Same names and types as the graph's; the builders only make clear they are not there yet.

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/connection_notifiers.h"
#include "services/app_repository.h"
#include "services/integrations/calendar_integration.h"
#include "services/integrations/github_repo_sync.h"
#include "services/integrations/multi_account_calendar.h"
#include "services/integrations/multi_account_import.h"
#include "services/integrations/task_import_integration.h"
#include "services/integrations/task_sync_integration.h"
#include "services/integrations/trello_board_sync.h"
#include "services/supabase_service.h"
#include "services/task_service.h"

// `extern` makes this a declaration only. Without it each including source file would define its
// own object, and the linker would reject the duplicates.
extern Provider<std::shared_ptr<AppRepository>> appRepositoryProvider;
extern Provider<std::shared_ptr<SupabaseService>> supabaseServiceProvider;
extern Provider<std::shared_ptr<TaskService>> taskServiceProvider;

// The value is a pointer to `TaskSyncIntegration`, so one implementation of that type can override
// any entry below that has the same value type.
extern Provider<std::shared_ptr<TaskSyncIntegration>> notionSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> mondaySyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> linearSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> jiraSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> asanaSyncServiceProvider;
extern Provider<std::shared_ptr<GithubRepoSync>> githubSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> todoistSyncServiceProvider;
extern Provider<std::shared_ptr<TrelloBoardSync>> trelloSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> googleCalendarSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> outlookCalendarSyncServiceProvider;
extern Provider<std::shared_ptr<TaskSyncIntegration>> appleCalendarSyncServiceProvider;

// Outlook and Apple share one type, so code written for one of these calendars can take the other.
extern Provider<std::shared_ptr<CalendarIntegration>> outlookCalendarServiceProvider;
extern Provider<std::shared_ptr<CalendarIntegration>> appleCalendarServiceProvider;
extern Provider<std::shared_ptr<MultiAccountCalendar>> googleCalendarMultiAccountServiceProvider;
extern Provider<std::shared_ptr<MultiAccountImport>> gmailMultiAccountServiceProvider;

// The import providers have one type, so they can be kept in one list or chosen by service. The
// type does not tell which service a value belongs to; the caller must keep track of that.
extern Provider<std::shared_ptr<TaskImportIntegration>> slackServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> notionServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> todoistServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> linearServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> jiraServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> mondayServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> asanaServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> githubServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> trelloServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> teamsServiceProvider;

// Each notifier class gives a distinct provider type: `NotifierProvider<SlackConnectionNotifier>`
// and `NotifierProvider<JiraConnectionNotifier>` cannot stand in one plain array, unlike the
// import providers above.
extern NotifierProvider<SlackConnectionNotifier> slackConnectionProvider;
extern NotifierProvider<NotionConnectionNotifier> notionConnectionProvider;
extern NotifierProvider<TodoistConnectionNotifier> todoistConnectionProvider;
extern NotifierProvider<LinearConnectionNotifier> linearConnectionProvider;
extern NotifierProvider<JiraConnectionNotifier> jiraConnectionProvider;
extern NotifierProvider<MondayConnectionNotifier> mondayConnectionProvider;
extern NotifierProvider<AsanaConnectionNotifier> asanaConnectionProvider;
extern NotifierProvider<GithubConnectionNotifier> githubConnectionProvider;
extern NotifierProvider<TrelloConnectionNotifier> trelloConnectionProvider;
extern NotifierProvider<TeamsConnectionNotifier> teamsConnectionProvider;
extern NotifierProvider<OutlookConnectionNotifier> outlookConnectionProvider;
extern NotifierProvider<CalendarConnectionNotifier> appleCalendarConnectionProvider;
