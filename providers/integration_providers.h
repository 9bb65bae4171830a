#pragma once

#include "platform/credentials/credential_store.h"
#include "platform/providers/future_provider.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/connection_notifiers.h"
#include "providers/github_dual_sync_target_notifier.h"
#include "providers/trello_dual_sync_target_notifier.h"
#include "services/integrations/authorization_flow.h"
#include "services/integrations/calendar_integration.h"
#include "services/integrations/github_repo_sync.h"
#include "services/integrations/integration_account_store.h"
#include "services/integrations/multi_account_calendar.h"
#include "services/integrations/multi_account_import.h"
#include "services/integrations/oauth/token_store.h"
#include "services/integrations/task_import_integration.h"
#include "services/integrations/task_sync_integration.h"
#include "services/integrations/trello_board_sync.h"
#include "services/tasks/task_service.h"

#include <QStringList>

#include <memory>
#include <vector>

// The task service and the outside services, with their accounts, connections, sign-ins and two-way
// sync targets.
//
// What depends on the repository (the task service, every sync service, the sync targets) is rebuilt
// after an account reset; the import and calendar services, the account stores and the connection
// notifiers do not depend on it and live on.

using SyncIntegrations = TaskService::Integrations;

// --- tasks and their sync integrations
extern Provider<std::shared_ptr<TaskService>> taskServiceProvider;
// The calendars, then the task trackers: the order in which every task change is offered to them.
extern Provider<SyncIntegrations> taskSyncIntegrationsProvider;
// Google Calendar, Outlook Calendar, Apple Calendar.
extern Provider<SyncIntegrations> calendarSyncIntegrationsProvider;
// Todoist, Trello, GitHub, Asana, Jira, Linear, Monday, Notion.
extern Provider<SyncIntegrations> taskTrackerSyncIntegrationsProvider;

// --- sync services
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

// --- secrets of the outside services
// The desktop's credential store; tests override it with one in memory.
extern Provider<std::shared_ptr<CredentialStore>> credentialStoreProvider;
// Tokens and keys of the outside services, over the credential store.
extern Provider<std::shared_ptr<TokenStore>> tokenStoreProvider;

// --- calendar services and account stores
extern Provider<std::shared_ptr<CalendarIntegration>> outlookCalendarServiceProvider;
extern Provider<std::shared_ptr<CalendarIntegration>> appleCalendarServiceProvider;
extern Provider<std::shared_ptr<GoogleAccountStore>> googleAccountStoreProvider;
extern Provider<std::shared_ptr<MultiAccountCalendar>> googleCalendarMultiAccountServiceProvider;
extern Provider<std::shared_ptr<GmailAccountStore>> gmailAccountStoreProvider;
extern Provider<std::shared_ptr<MultiAccountImport>> gmailMultiAccountServiceProvider;

// --- import services
extern Provider<std::shared_ptr<TaskImportIntegration>> slackServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> notionServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> todoistServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> linearServiceProvider;
extern Provider<std::shared_ptr<JiraService>> jiraServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> mondayServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> asanaServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> githubServiceProvider;
extern Provider<std::shared_ptr<TaskImportIntegration>> trelloServiceProvider;
extern Provider<std::shared_ptr<TeamsService>> teamsServiceProvider;

// --- connections: disconnected until `restore` has heard from the service; every connect and
// disconnect that succeeds refreshes the screens once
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

// --- sign-in flows and two-way sync targets
// The application's Trello key, which goes with every Trello token.
extern Provider<QString> trelloApiKeyProvider;
extern Provider<std::shared_ptr<AuthorizationFlow>> trelloOAuthLoopbackProvider;
extern Provider<std::shared_ptr<AuthorizationFlow>> githubDeviceAuthProvider;
extern NotifierProvider<TrelloDualSyncTargetNotifier> trelloDualSyncTargetProvider;
extern NotifierProvider<GithubDualSyncTargetNotifier> githubDualSyncTargetProvider;
// The boards (repositories) two-way sync could write to; empty without a request while not connected.
extern FutureProvider<std::vector<TrelloBoard>> trelloSyncTargetsProvider;
extern FutureProvider<QStringList> githubSyncTargetsProvider;
