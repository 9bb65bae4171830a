/*
 * Defines providers whose builders throw instead of building a value. Each definition passes a
 * lambda that calls `pending` with the value type and the provider's name, so the error arises
 * when a builder runs and tells which provider was asked for. The builders watch no other provider
 * and share no state. The header with the `extern` declarations is included here, so the compiler
 * rejects a definition whose type differs from its declaration.
 */
#include "providers/pending_graph_providers.h"

namespace {
// `T` cannot be deduced from `name`, so the caller must state it. The function never returns
// normally; its return type matters because each lambda below deduces its own return type from
// this call, and that has to fit what the provider's builder returns.
template <class T>
T pending(const char* name) {
    // For `jiraServiceProvider` the message reads "jiraServiceProvider is not in this build yet".
    // `fromLatin1` turns each byte into one character, which suits plain ASCII identifiers; a
    // UTF-8 name with other letters would come out garbled.
    throw UnimplementedError(QString::fromLatin1(name) + QStringLiteral(" is not in this build yet"));
}
} // namespace

// The name stands here three times: as the variable, in the error text and in the `.name` option.
// Nothing ties them together, so a rename has to change all three.
Provider<std::shared_ptr<AppRepository>> appRepositoryProvider{[](Ref&) { return pending<std::shared_ptr<AppRepository>>("appRepositoryProvider"); }, {.name = QStringLiteral("appRepositoryProvider")}};
// The `Ref&` parameter is unnamed because the builder reads nothing through it, so no dependency
// on another provider is recorded.
Provider<std::shared_ptr<SupabaseService>> supabaseServiceProvider{[](Ref&) { return pending<std::shared_ptr<SupabaseService>>("supabaseServiceProvider"); }, {.name = QStringLiteral("supabaseServiceProvider")}};
// The type given to `pending` repeats the provider's value type; another one compiles only if it
// converts to that type.
Provider<std::shared_ptr<TaskService>> taskServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskService>>("taskServiceProvider"); }, {.name = QStringLiteral("taskServiceProvider")}};
// Task sync providers mostly share the value type `TaskSyncIntegration`. Entries of one type can
// be mixed up without a compile error, so check the names when copying a line.
Provider<std::shared_ptr<TaskSyncIntegration>> notionSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("notionSyncServiceProvider"); }, {.name = QStringLiteral("notionSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> mondaySyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("mondaySyncServiceProvider"); }, {.name = QStringLiteral("mondaySyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> linearSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("linearSyncServiceProvider"); }, {.name = QStringLiteral("linearSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> jiraSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("jiraSyncServiceProvider"); }, {.name = QStringLiteral("jiraSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> asanaSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("asanaSyncServiceProvider"); }, {.name = QStringLiteral("asanaSyncServiceProvider")}};
// Typed `GithubRepoSync`, unlike its neighbours, so code that reads it is compiled against that
// class and not against `TaskSyncIntegration`.
Provider<std::shared_ptr<GithubRepoSync>> githubSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<GithubRepoSync>>("githubSyncServiceProvider"); }, {.name = QStringLiteral("githubSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> todoistSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("todoistSyncServiceProvider"); }, {.name = QStringLiteral("todoistSyncServiceProvider")}};
// Trello also has a sync type of its own, `TrelloBoardSync`.
Provider<std::shared_ptr<TrelloBoardSync>> trelloSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TrelloBoardSync>>("trelloSyncServiceProvider"); }, {.name = QStringLiteral("trelloSyncServiceProvider")}};
// Calendar sync uses the same type as task sync. The calendar services are separate providers:
// `outlookCalendarSyncServiceProvider` gives a `TaskSyncIntegration`, while
// `outlookCalendarServiceProvider` gives a `CalendarIntegration`.
Provider<std::shared_ptr<TaskSyncIntegration>> googleCalendarSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("googleCalendarSyncServiceProvider"); }, {.name = QStringLiteral("googleCalendarSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> outlookCalendarSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("outlookCalendarSyncServiceProvider"); }, {.name = QStringLiteral("outlookCalendarSyncServiceProvider")}};
Provider<std::shared_ptr<TaskSyncIntegration>> appleCalendarSyncServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskSyncIntegration>>("appleCalendarSyncServiceProvider"); }, {.name = QStringLiteral("appleCalendarSyncServiceProvider")}};
Provider<std::shared_ptr<CalendarIntegration>> outlookCalendarServiceProvider{[](Ref&) { return pending<std::shared_ptr<CalendarIntegration>>("outlookCalendarServiceProvider"); }, {.name = QStringLiteral("outlookCalendarServiceProvider")}};
Provider<std::shared_ptr<CalendarIntegration>> appleCalendarServiceProvider{[](Ref&) { return pending<std::shared_ptr<CalendarIntegration>>("appleCalendarServiceProvider"); }, {.name = QStringLiteral("appleCalendarServiceProvider")}};
// Google's calendar is typed `MultiAccountCalendar`, so a reader cannot treat this provider as one
// of the two `CalendarIntegration` providers above.
Provider<std::shared_ptr<MultiAccountCalendar>> googleCalendarMultiAccountServiceProvider{[](Ref&) { return pending<std::shared_ptr<MultiAccountCalendar>>("googleCalendarMultiAccountServiceProvider"); }, {.name = QStringLiteral("googleCalendarMultiAccountServiceProvider")}};
// Gmail is likewise set apart from the import providers below by its type, `MultiAccountImport`.
Provider<std::shared_ptr<MultiAccountImport>> gmailMultiAccountServiceProvider{[](Ref&) { return pending<std::shared_ptr<MultiAccountImport>>("gmailMultiAccountServiceProvider"); }, {.name = QStringLiteral("gmailMultiAccountServiceProvider")}};
// From here to `teamsServiceProvider` the value type is the same. A wrong string in one of these
// lines still compiles, and the error would then name another provider than the one that was read.
Provider<std::shared_ptr<TaskImportIntegration>> slackServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("slackServiceProvider"); }, {.name = QStringLiteral("slackServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> notionServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("notionServiceProvider"); }, {.name = QStringLiteral("notionServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> todoistServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("todoistServiceProvider"); }, {.name = QStringLiteral("todoistServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> linearServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("linearServiceProvider"); }, {.name = QStringLiteral("linearServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> jiraServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("jiraServiceProvider"); }, {.name = QStringLiteral("jiraServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> mondayServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("mondayServiceProvider"); }, {.name = QStringLiteral("mondayServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> asanaServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("asanaServiceProvider"); }, {.name = QStringLiteral("asanaServiceProvider")}};
// GitHub uses the shared import type here, although its sync provider has a type of its own; the
// same holds for Trello below.
Provider<std::shared_ptr<TaskImportIntegration>> githubServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("githubServiceProvider"); }, {.name = QStringLiteral("githubServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> trelloServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("trelloServiceProvider"); }, {.name = QStringLiteral("trelloServiceProvider")}};
Provider<std::shared_ptr<TaskImportIntegration>> teamsServiceProvider{[](Ref&) { return pending<std::shared_ptr<TaskImportIntegration>>("teamsServiceProvider"); }, {.name = QStringLiteral("teamsServiceProvider")}};
// `NotifierProvider` takes the notifier class itself as its argument, but its builder returns a
// shared pointer to it. That is why `pending` is given the pointer type here, while the template
// argument on the left is the bare class.
NotifierProvider<SlackConnectionNotifier> slackConnectionProvider{[](Ref&) { return pending<std::shared_ptr<SlackConnectionNotifier>>("slackConnectionProvider"); }, {.name = QStringLiteral("slackConnectionProvider")}};
NotifierProvider<NotionConnectionNotifier> notionConnectionProvider{[](Ref&) { return pending<std::shared_ptr<NotionConnectionNotifier>>("notionConnectionProvider"); }, {.name = QStringLiteral("notionConnectionProvider")}};
NotifierProvider<TodoistConnectionNotifier> todoistConnectionProvider{[](Ref&) { return pending<std::shared_ptr<TodoistConnectionNotifier>>("todoistConnectionProvider"); }, {.name = QStringLiteral("todoistConnectionProvider")}};
NotifierProvider<LinearConnectionNotifier> linearConnectionProvider{[](Ref&) { return pending<std::shared_ptr<LinearConnectionNotifier>>("linearConnectionProvider"); }, {.name = QStringLiteral("linearConnectionProvider")}};
NotifierProvider<JiraConnectionNotifier> jiraConnectionProvider{[](Ref&) { return pending<std::shared_ptr<JiraConnectionNotifier>>("jiraConnectionProvider"); }, {.name = QStringLiteral("jiraConnectionProvider")}};
NotifierProvider<MondayConnectionNotifier> mondayConnectionProvider{[](Ref&) { return pending<std::shared_ptr<MondayConnectionNotifier>>("mondayConnectionProvider"); }, {.name = QStringLiteral("mondayConnectionProvider")}};
NotifierProvider<AsanaConnectionNotifier> asanaConnectionProvider{[](Ref&) { return pending<std::shared_ptr<AsanaConnectionNotifier>>("asanaConnectionProvider"); }, {.name = QStringLiteral("asanaConnectionProvider")}};
NotifierProvider<GithubConnectionNotifier> githubConnectionProvider{[](Ref&) { return pending<std::shared_ptr<GithubConnectionNotifier>>("githubConnectionProvider"); }, {.name = QStringLiteral("githubConnectionProvider")}};
NotifierProvider<TrelloConnectionNotifier> trelloConnectionProvider{[](Ref&) { return pending<std::shared_ptr<TrelloConnectionNotifier>>("trelloConnectionProvider"); }, {.name = QStringLiteral("trelloConnectionProvider")}};
NotifierProvider<TeamsConnectionNotifier> teamsConnectionProvider{[](Ref&) { return pending<std::shared_ptr<TeamsConnectionNotifier>>("teamsConnectionProvider"); }, {.name = QStringLiteral("teamsConnectionProvider")}};
NotifierProvider<OutlookConnectionNotifier> outlookConnectionProvider{[](Ref&) { return pending<std::shared_ptr<OutlookConnectionNotifier>>("outlookConnectionProvider"); }, {.name = QStringLiteral("outlookConnectionProvider")}};
// The notifier class is `CalendarConnectionNotifier`, which does not name Apple, so only the
// provider's name tells whose connection this is.
NotifierProvider<CalendarConnectionNotifier> appleCalendarConnectionProvider{[](Ref&) { return pending<std::shared_ptr<CalendarConnectionNotifier>>("appleCalendarConnectionProvider"); }, {.name = QStringLiteral("appleCalendarConnectionProvider")}};
