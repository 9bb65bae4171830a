#include "providers/integration_providers.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/credentials/keychain_credential_store.h"
#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/service_providers.h"
#include "services/integrations/asana_service.h"
#include "services/integrations/disconnected_task_sync_integration.h"
#include "services/integrations/github_device_auth.h"
#include "services/integrations/github_service.h"
#include "services/integrations/gmail_multi_account_service.h"
#include "services/integrations/google_calendar_multi_account_service.h"
#include "services/integrations/linear_service.h"
#include "services/integrations/monday_service.h"
#include "services/integrations/net/development_api_base.h"
#include "services/integrations/notion_service.h"
#include "services/integrations/slack_service.h"
#include "services/integrations/sync/asana_sync_service.h"
#include "services/integrations/sync/github_sync_service.h"
#include "services/integrations/sync/jira_sync_service.h"
#include "services/integrations/sync/linear_sync_service.h"
#include "services/integrations/sync/monday_sync_service.h"
#include "services/integrations/sync/notion_sync_service.h"
#include "services/integrations/sync/todoist_sync_service.h"
#include "services/integrations/sync/trello_sync_service.h"
#include "services/integrations/todoist_service.h"
#include "services/integrations/trello_oauth_loopback.h"
#include "services/integrations/trello_service.h"

namespace {

// What a task tracker's sync service is built from: the preferences (its target), the credential
// store, the repository (where it stores the tasks it changes), an HTTP client of its own and the
// system clock; it talks to the real service.
// The signed-in user scopes every pull to that account's tasks.
TrackerSyncContext trackerSyncContext(Ref& ref) {
    auto supabase = ref.watch(supabaseServiceProvider);
    return {.preferences = ref.watch(sharedPreferencesProvider),
            .tokens = ref.watch(tokenStoreProvider),
            .repository = ref.watch(appRepositoryProvider),
            .http = std::make_shared<HttpClient>(),
            .clock = ref.watch(clockProvider),
            .currentUserId = [supabase] { return signedInUserId(*supabase); }};
}

template <class Service> Provider<std::shared_ptr<TaskSyncIntegration>>::Build trackerSync() {
    return [](Ref& ref) -> std::shared_ptr<TaskSyncIntegration> {
        return std::make_shared<Service>(trackerSyncContext(ref));
    };
}

// A single-account import service over the preferences and the credential store, with an HTTP
// client of its own, talking to the real service (or to a developer's local stand-in of it).
template <class Service>
typename Provider<std::shared_ptr<TaskImportIntegration>>::Build importService(const char* providerId) {
    return [id = QString::fromLatin1(providerId)](Ref& ref) -> std::shared_ptr<TaskImportIntegration> {
        return std::make_shared<Service>(ref.watch(sharedPreferencesProvider), ref.watch(tokenStoreProvider),
                                         std::make_shared<HttpClient>(), developmentApiBase(id));
    };
}

// The refresh of the screens after a connection changed; nothing once the notifier's provider is gone.
std::function<void()> refreshAfterChange(Ref& ref) {
    return [later = ref]() mutable {
        if (later.mounted())
            later.read(dashboardRefreshProvider.notifier())->triggerRefresh();
    };
}

// A connection notifier over its service: disconnected at first, then whatever `restore` finds.
// `serviceName` names the service in the warning of a failed connect.
template <class Notifier, class Service>
typename NotifierProvider<Notifier>::Build connection(const Provider<std::shared_ptr<Service>>& service,
                                                      const char* serviceName) {
    return [&service, name = QString::fromUtf8(serviceName)](Ref& ref) {
        auto notifier = std::make_shared<Notifier>(ref.watch(service), name, refreshAfterChange(ref));
        fireAndForget(notifier->restore(), QStringLiteral("Providers"),
                      QStringLiteral("Connection restore failed"));
        return notifier;
    };
}

} // namespace

// --- tasks and their sync integrations

Provider<std::shared_ptr<TaskService>> taskServiceProvider{
    [](Ref& ref) {
        auto supabase = ref.watch(supabaseServiceProvider);
        return std::make_shared<TaskService>(
            ref.watch(appRepositoryProvider), ref.watch(taskSyncIntegrationsProvider),
            [supabase] { return signedInUserId(*supabase); }, SystemClock::shared());
    },
    ProviderOptions::named("taskServiceProvider")};

Provider<SyncIntegrations> taskSyncIntegrationsProvider{
    [](Ref& ref) {
        SyncIntegrations all = ref.watch(calendarSyncIntegrationsProvider);
        const SyncIntegrations trackers = ref.watch(taskTrackerSyncIntegrationsProvider);
        all.insert(all.end(), trackers.begin(), trackers.end());
        return all;
    },
    ProviderOptions::named("taskSyncIntegrationsProvider")};

Provider<SyncIntegrations> calendarSyncIntegrationsProvider{
    [](Ref& ref) {
        SyncIntegrations list;
        list.push_back(ref.watch(googleCalendarSyncServiceProvider));
        list.push_back(ref.watch(outlookCalendarSyncServiceProvider));
        list.push_back(ref.watch(appleCalendarSyncServiceProvider));
        return list;
    },
    ProviderOptions::named("calendarSyncIntegrationsProvider")};

Provider<SyncIntegrations> taskTrackerSyncIntegrationsProvider{
    [](Ref& ref) {
        SyncIntegrations list;
        list.push_back(ref.watch(todoistSyncServiceProvider));
        list.push_back(ref.watch(trelloSyncServiceProvider));
        list.push_back(ref.watch(githubSyncServiceProvider));
        list.push_back(ref.watch(asanaSyncServiceProvider));
        list.push_back(ref.watch(jiraSyncServiceProvider));
        list.push_back(ref.watch(linearSyncServiceProvider));
        list.push_back(ref.watch(mondaySyncServiceProvider));
        list.push_back(ref.watch(notionSyncServiceProvider));
        return list;
    },
    ProviderOptions::named("taskTrackerSyncIntegrationsProvider")};

// --- sync services

Provider<std::shared_ptr<TaskSyncIntegration>> notionSyncServiceProvider{trackerSync<NotionSyncService>(),
                                                                         ProviderOptions::named("notionSyncServiceProvider")};
Provider<std::shared_ptr<TaskSyncIntegration>> mondaySyncServiceProvider{trackerSync<MondaySyncService>(),
                                                                         ProviderOptions::named("mondaySyncServiceProvider")};
Provider<std::shared_ptr<TaskSyncIntegration>> linearSyncServiceProvider{trackerSync<LinearSyncService>(),
                                                                         ProviderOptions::named("linearSyncServiceProvider")};
Provider<std::shared_ptr<TaskSyncIntegration>> jiraSyncServiceProvider{trackerSync<JiraSyncService>(),
                                                                       ProviderOptions::named("jiraSyncServiceProvider")};
Provider<std::shared_ptr<TaskSyncIntegration>> asanaSyncServiceProvider{trackerSync<AsanaSyncService>(),
                                                                        ProviderOptions::named("asanaSyncServiceProvider")};
Provider<std::shared_ptr<TaskSyncIntegration>> todoistSyncServiceProvider{
    trackerSync<TodoistSyncService>(), ProviderOptions::named("todoistSyncServiceProvider")};

Provider<std::shared_ptr<GithubRepoSync>> githubSyncServiceProvider{
    [](Ref& ref) -> std::shared_ptr<GithubRepoSync> {
        return std::make_shared<GithubSyncService>(trackerSyncContext(ref));
    },
    ProviderOptions::named("githubSyncServiceProvider")};

Provider<std::shared_ptr<TrelloBoardSync>> trelloSyncServiceProvider{
    [](Ref& ref) -> std::shared_ptr<TrelloBoardSync> {
        return std::make_shared<TrelloSyncService>(trackerSyncContext(ref));
    },
    ProviderOptions::named("trelloSyncServiceProvider")};

// The calendars' sync services: calendar_sync_providers.cpp.

// --- secrets of the outside services

Provider<std::shared_ptr<CredentialStore>> credentialStoreProvider{
    [](Ref&) { return systemCredentialStore(); }, ProviderOptions::named("credentialStoreProvider")};

Provider<std::shared_ptr<TokenStore>> tokenStoreProvider{[](Ref& ref) {
                                                             return std::make_shared<TokenStore>(
                                                                 ref.watch(credentialStoreProvider),
                                                                 ref.watch(sharedPreferencesProvider));
                                                         },
                                                         ProviderOptions::named("tokenStoreProvider")};

// --- calendar services and account stores

// The Outlook and Apple calendars: calendar_sync_providers.cpp.

Provider<std::shared_ptr<GoogleAccountStore>> googleAccountStoreProvider{
    [](Ref& ref) {
        return std::make_shared<GoogleAccountStore>(ref.watch(sharedPreferencesProvider),
                                                    ref.watch(tokenStoreProvider), ref.watch(clockProvider));
    },
    ProviderOptions::named("googleAccountStoreProvider")};

// Each outside service has an HTTP client of its own.
Provider<std::shared_ptr<MultiAccountCalendar>> googleCalendarMultiAccountServiceProvider{
    [](Ref& ref) -> std::shared_ptr<MultiAccountCalendar> {
        return std::make_shared<GoogleCalendarMultiAccountService>(
            ref.watch(googleAccountStoreProvider), std::make_shared<HttpClient>(), GoogleEndpoints{},
            GoogleOAuthClient::fromBuildSettings(), ref.watch(clockProvider),
            ref.watch(timerFactoryProvider));
    },
    ProviderOptions::named("googleCalendarMultiAccountServiceProvider")};

Provider<std::shared_ptr<GmailAccountStore>> gmailAccountStoreProvider{
    [](Ref& ref) {
        return std::make_shared<GmailAccountStore>(ref.watch(sharedPreferencesProvider),
                                                   ref.watch(tokenStoreProvider), ref.watch(clockProvider));
    },
    ProviderOptions::named("gmailAccountStoreProvider")};

Provider<std::shared_ptr<MultiAccountImport>> gmailMultiAccountServiceProvider{
    [](Ref& ref) -> std::shared_ptr<MultiAccountImport> {
        return std::make_shared<GmailMultiAccountService>(
            ref.watch(gmailAccountStoreProvider), std::make_shared<HttpClient>(), GoogleEndpoints{},
            GoogleOAuthClient::fromBuildSettings(), ref.watch(clockProvider),
            ref.watch(timerFactoryProvider));
    },
    ProviderOptions::named("gmailMultiAccountServiceProvider")};

// --- import services

Provider<std::shared_ptr<TaskImportIntegration>> slackServiceProvider{importService<SlackService>("slack"),
                                                                      ProviderOptions::named("slackServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> notionServiceProvider{importService<NotionService>("notion"),
                                                                       ProviderOptions::named("notionServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> todoistServiceProvider{importService<TodoistService>("todoist"),
                                                                        ProviderOptions::named("todoistServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> linearServiceProvider{importService<LinearService>("linear"),
                                                                       ProviderOptions::named("linearServiceProvider")};
Provider<std::shared_ptr<JiraService>> jiraServiceProvider{
    [](Ref& ref) {
        return std::make_shared<JiraService>(ref.watch(sharedPreferencesProvider),
                                             ref.watch(tokenStoreProvider), std::make_shared<HttpClient>());
    },
    ProviderOptions::named("jiraServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> mondayServiceProvider{importService<MondayService>("monday"),
                                                                       ProviderOptions::named("mondayServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> asanaServiceProvider{importService<AsanaService>("asana"),
                                                                      ProviderOptions::named("asanaServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> githubServiceProvider{importService<GithubService>("github"),
                                                                       ProviderOptions::named("githubServiceProvider")};
Provider<std::shared_ptr<TaskImportIntegration>> trelloServiceProvider{importService<TrelloService>("trello"),
                                                                       ProviderOptions::named("trelloServiceProvider")};
// One instance for the connect dialog and the notifier: it keeps the proof key of the sign-in page.
Provider<std::shared_ptr<TeamsService>> teamsServiceProvider{
    [](Ref& ref) {
        return std::make_shared<TeamsService>(ref.watch(sharedPreferencesProvider),
                                              ref.watch(tokenStoreProvider), ref.watch(clockProvider),
                                              std::make_shared<HttpClient>());
    },
    ProviderOptions::named("teamsServiceProvider")};

// --- connections

NotifierProvider<SlackConnectionNotifier> slackConnectionProvider{
    connection<SlackConnectionNotifier>(slackServiceProvider, "Slack"), ProviderOptions::named("slackConnectionProvider")};
NotifierProvider<NotionConnectionNotifier> notionConnectionProvider{
    connection<NotionConnectionNotifier>(notionServiceProvider, "Notion"), ProviderOptions::named("notionConnectionProvider")};
NotifierProvider<TodoistConnectionNotifier> todoistConnectionProvider{
    connection<TodoistConnectionNotifier>(todoistServiceProvider, "Todoist"),
    ProviderOptions::named("todoistConnectionProvider")};
NotifierProvider<LinearConnectionNotifier> linearConnectionProvider{
    connection<LinearConnectionNotifier>(linearServiceProvider, "Linear"), ProviderOptions::named("linearConnectionProvider")};
NotifierProvider<JiraConnectionNotifier> jiraConnectionProvider{
    connection<JiraConnectionNotifier>(jiraServiceProvider, "Jira"), ProviderOptions::named("jiraConnectionProvider")};
// Named as its tile names it.
NotifierProvider<MondayConnectionNotifier> mondayConnectionProvider{
    connection<MondayConnectionNotifier>(mondayServiceProvider, "monday.com"),
    ProviderOptions::named("mondayConnectionProvider")};
NotifierProvider<AsanaConnectionNotifier> asanaConnectionProvider{
    connection<AsanaConnectionNotifier>(asanaServiceProvider, "Asana"), ProviderOptions::named("asanaConnectionProvider")};
NotifierProvider<GithubConnectionNotifier> githubConnectionProvider{
    connection<GithubConnectionNotifier>(githubServiceProvider, "GitHub"), ProviderOptions::named("githubConnectionProvider")};
NotifierProvider<TrelloConnectionNotifier> trelloConnectionProvider{
    [](Ref& ref) {
        auto notifier = std::make_shared<TrelloConnectionNotifier>(
            ref.watch(trelloServiceProvider), QStringLiteral("Trello"), refreshAfterChange(ref),
            ref.watch(trelloApiKeyProvider));
        fireAndForget(notifier->restore(), QStringLiteral("Providers"),
                      QStringLiteral("Connection restore failed"));
        return notifier;
    },
    ProviderOptions::named("trelloConnectionProvider")};
NotifierProvider<TeamsConnectionNotifier> teamsConnectionProvider{
    connection<TeamsConnectionNotifier>(teamsServiceProvider, "Microsoft Teams"),
    ProviderOptions::named("teamsConnectionProvider")};
NotifierProvider<OutlookConnectionNotifier> outlookConnectionProvider{
    connection<OutlookConnectionNotifier>(outlookCalendarServiceProvider, "Outlook Calendar"),
    ProviderOptions::named("outlookConnectionProvider")};
NotifierProvider<CalendarConnectionNotifier> appleCalendarConnectionProvider{
    connection<CalendarConnectionNotifier>(appleCalendarServiceProvider, "Calendar integration"),
    ProviderOptions::named("appleCalendarConnectionProvider")};

// --- sign-in flows and two-way sync targets

Provider<QString> trelloApiKeyProvider{[](Ref&) { return TrelloOAuthLoopback::apiKeyFromBuildSettings(); },
                                       ProviderOptions::named("trelloApiKeyProvider")};

Provider<std::shared_ptr<AuthorizationFlow>> trelloOAuthLoopbackProvider{
    [](Ref& ref) -> std::shared_ptr<AuthorizationFlow> {
        return std::make_shared<TrelloOAuthLoopback>(ref.watch(timerFactoryProvider),
                                                     QUrl(QStringLiteral("https://trello.com")),
                                                     ref.watch(trelloApiKeyProvider));
    },
    ProviderOptions::named("trelloOAuthLoopbackProvider")};

Provider<std::shared_ptr<AuthorizationFlow>> githubDeviceAuthProvider{
    [](Ref& ref) -> std::shared_ptr<AuthorizationFlow> {
        return std::make_shared<GithubDeviceAuth>(
            std::make_shared<HttpClient>(), GithubDeviceAuth::timerDelay(ref.watch(timerFactoryProvider)));
    },
    ProviderOptions::named("githubDeviceAuthProvider")};

NotifierProvider<TrelloDualSyncTargetNotifier> trelloDualSyncTargetProvider{
    [](Ref& ref) {
        // After the pull that follows a choice, the screens refresh; a rebuilt target (an account
        // reset meanwhile) leaves that to the reset, which refreshes them itself.
        return std::make_shared<TrelloDualSyncTargetNotifier>(ref.watch(trelloSyncServiceProvider),
                                                              refreshAfterChange(ref));
    },
    ProviderOptions::named("trelloDualSyncTargetProvider")};

NotifierProvider<GithubDualSyncTargetNotifier> githubDualSyncTargetProvider{
    [](Ref& ref) {
        return std::make_shared<GithubDualSyncTargetNotifier>(ref.watch(githubSyncServiceProvider));
    },
    ProviderOptions::named("githubDualSyncTargetProvider")};

FutureProvider<std::vector<TrelloBoard>> trelloSyncTargetsProvider{
    [](Ref& ref) -> QCoro::Task<std::vector<TrelloBoard>> {
        if (!ref.watch(trelloConnectionProvider).isConnected())
            co_return std::vector<TrelloBoard>();
        const std::shared_ptr<TrelloBoardSync> sync = ref.watch(trelloSyncServiceProvider);
        co_return co_await sync->fetchSyncTargets();
    },
    ProviderOptions::named("trelloSyncTargetsProvider")};

FutureProvider<QStringList> githubSyncTargetsProvider{
    [](Ref& ref) -> QCoro::Task<QStringList> {
        if (!ref.watch(githubConnectionProvider).isConnected())
            co_return QStringList();
        const std::shared_ptr<GithubRepoSync> sync = ref.watch(githubSyncServiceProvider);
        co_return co_await sync->fetchSyncTargets();
    },
    ProviderOptions::named("githubSyncTargetsProvider")};
