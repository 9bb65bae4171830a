/*
 * Turns connected accounts and services into lists that the rest of the app can watch. The
 * asynchronous builds are plain functions that do their watching first and then hand back a task,
 * made by a helper coroutine here or by a service, so no `ref` is used after a wait in them. The
 * event, card, imported-id and insight builds watch the shared refresh counter, so bumping it
 * makes them fetch again. One table ties each task source's name to its connection and its cards,
 * and both the linked-source list and the backlog lookup walk that table.
 */
#include "providers/integration_read_models.h"

#include "platform/log/app_logger.h"
#include "providers/activity_days.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"

#include <algorithm>

namespace {

using Cards = std::vector<ExternalTaskCard>;
using ConnectionProvider = ProviderOf<ConnectionState>;

// Awaits every started fetch, then fails with the first failure or gives the lists in start order.
template <class T> QCoro::Task<std::vector<T>> joinAll(std::vector<QCoro::Task<std::vector<T>>> fetches) {
    // With no fetches the loop is skipped and the result is an empty list, not an error.
    std::vector<T> all;
    std::exception_ptr firstFailure;
    for (auto& fetch : fetches) {
        // A failure is kept instead of leaving the loop, so the later fetches are still awaited.
        // If the second of three throws, the third is awaited all the same, and then the second's
        // exception goes to the caller.
        try {
            std::vector<T> part = co_await std::move(fetch);
            all.insert(all.end(), part.begin(), part.end());
        } catch (...) {
            // Later failures are dropped; only the earliest in start order, which need not be the
            // earliest in time, is reported.
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // One failure discards the items already gathered, so a caller never takes a partial list for
    // a complete one.
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    co_return all;
}

// Takes the tasks by value because this coroutine outlives the build that calls it; a reference to
// the build's local vector would dangle after the first wait.
QCoro::Task<std::vector<ExternalCalendarEvent>>
sortedByStart(std::vector<QCoro::Task<std::vector<ExternalCalendarEvent>>> fetches) {
    std::vector<ExternalCalendarEvent> events = co_await joinAll(std::move(fetches));
    // A stable sort keeps events with equal starts in fetch order: with a Google and an Outlook
    // event both at 10:00, the Google one stays first because its fetch was queued first.
    std::stable_sort(
        events.begin(), events.end(),
        [](const ExternalCalendarEvent& a, const ExternalCalendarEvent& b) { return a.start < b.start; });
    co_return events;
}

// Gives an empty result as a finished task. The builds need it because a `co_return` of their own
// would turn them into coroutines, with `ref` and their captures then used across suspension.
QCoro::Task<Cards> noCards() {
    co_return Cards();
}

// Makes the build shared by the sources that have one connection. The returned lambda keeps
// references to both providers, so pass only objects that live as long as the provider built from
// it, such as the namespace-level ones used below.
template <class Service>
FutureProvider<Cards>::Build importableCards(const ConnectionProvider& connection,
                                             const Provider<std::shared_ptr<Service>>& service) {
    return [&connection, &service](Ref& ref) -> QCoro::Task<Cards> {
        ref.watch(dashboardRefreshProvider);
        // The connection is watched before the choice, so connecting or disconnecting runs the
        // build again. The service is not looked up at all while disconnected.
        if (!ref.watch(connection).isConnected())
            return noCards();
        return ref.watch(service)->fetchImportableCards();
    };
}

// The lambda holds its own copy of `source`, because the callers pass a temporary string that is
// gone once the provider has been constructed.
FutureProvider<std::set<QString>>::Build importedIds(const QString& source) {
    return [source](Ref& ref) {
        // The counter's value is not used; watching it is what makes the ids load again after a
        // refresh.
        ref.watch(dashboardRefreshProvider);
        return ref.watch(taskServiceProvider)->getImportedExternalIds(source);
    };
}

ProviderOptions readModelNamed(const char* name) {
    return {.name = QString::fromLatin1(name)};
}

// One row of the source table. The pointers refer to namespace-level providers and own nothing; a
// null `connection` sends the linked check to the Gmail account list.
struct Source {
    QString name;
    const ConnectionProvider* connection; // none for "gmail", which has accounts instead
    const FutureProvider<Cards>* cards;
};

const std::vector<Source>& sources();

// Reads one user's row for one date and turns every exception into a logged warning plus an empty
// result, so callers see no difference between a failed read and a missing row. The service is
// taken by value to keep it alive during the fetch.
QCoro::Task<std::optional<nlohmann::ordered_json>> readInsights(std::shared_ptr<SupabaseService> service,
                                                                QString userId, QString date) {
    try {
        auto query = service->client().from(QStringLiteral("ai_insights"));
        query.select(QStringLiteral("eod_summary,productivity_insights"))
            .eq(QStringLiteral("user_id"), userId)
            .eq(QStringLiteral("date"), date);
        const nlohmann::ordered_json rows = co_await query.fetch();
        // An unexpected shape is thrown so that the handler below logs it. Zero rows give an empty
        // result without a warning, one row is returned, and two rows give a warning and an empty
        // result.
        if (!rows.is_array() || rows.size() > 1)
            throw std::runtime_error("expected at most one ai_insights row");
        if (rows.empty())
            co_return std::nullopt;
        co_return rows.front();
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("Providers"),
                           QStringLiteral("aiInsightsProvider error: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        // Covers exceptions that do not derive from `std::exception` and so have no message to
        // log.
        AppLogger::warning(QStringLiteral("Providers"), QStringLiteral("aiInsightsProvider error"));
    }
    // Reached only after one of the handlers has logged a failure.
    co_return std::nullopt;
}

// Has the same return type as `readInsights`, which the insights build needs: its lambda declares
// no return type, so both of its returns must agree.
QCoro::Task<std::optional<nlohmann::ordered_json>> noInsights() {
    co_return std::nullopt;
}

// Bumps the refresh counter for as long as the provider that built its owner lives.
std::function<void()> refreshOf(Ref& ref) {
    // The callback may be called long after the build has returned, so it holds its own `Ref` and
    // checks that it is still mounted before reading through it.
    return [later = ref]() mutable {
        if (later.mounted())
            later.read(dashboardRefreshProvider.notifier())->triggerRefresh();
    };
}

} // namespace

// Starts one fetch for each Google account, plus one each for Apple and Outlook when connected,
// and merges them by start time. If any of these fetches fails, the whole day fails. With nothing
// connected the day is an empty list.
ProviderFamily<FutureProvider<std::vector<ExternalCalendarEvent>>, DateTime> externalEventsForDayProvider{
    [](Ref& ref, const DateTime& day) -> QCoro::Task<std::vector<ExternalCalendarEvent>> {
        ref.watch(dashboardRefreshProvider);
        const GoogleAccountsState google = ref.watch(googleAccountsProvider);
        const auto googleService = ref.watch(googleCalendarMultiAccountServiceProvider);
        std::vector<QCoro::Task<std::vector<ExternalCalendarEvent>>> fetches;
        // The calls are made before any result is awaited, so the fetches can overlap instead of
        // running one after another. The order of pushing also decides the order of events that
        // start together.
        for (const IntegrationAccount& account : google.accounts)
            fetches.push_back(googleService->fetchEventsForDay(account.id, day));
        if (ref.watch(appleCalendarConnectionProvider).isConnected())
            fetches.push_back(ref.watch(appleCalendarServiceProvider)->fetchEventsForDay(day));
        if (ref.watch(outlookConnectionProvider).isConnected())
            fetches.push_back(ref.watch(outlookCalendarServiceProvider)->fetchEventsForDay(day));
        return sortedByStart(std::move(fetches));
    },
    readModelNamed("externalEventsForDayProvider")};

// The notifier is built anew when the multi-account service changes. The callback it receives
// bumps the refresh counter, which the event build above watches.
NotifierProvider<GoogleAccountsNotifier> googleAccountsProvider{
    [](Ref& ref) {
        return std::make_shared<GoogleAccountsNotifier>(ref.watch(googleCalendarMultiAccountServiceProvider),
                                                        refreshOf(ref));
    },
    readModelNamed("googleAccountsProvider")};

NotifierProvider<GmailAccountsNotifier> gmailAccountsProvider{
    [](Ref& ref) {
        return std::make_shared<GmailAccountsNotifier>(ref.watch(gmailMultiAccountServiceProvider),
                                                       refreshOf(ref));
    },
    readModelNamed("gmailAccountsProvider")};

FutureProvider<Cards> trelloImportableCardsProvider{
    importableCards(trelloConnectionProvider, trelloServiceProvider),
    readModelNamed("trelloImportableCardsProvider")};
FutureProvider<Cards> githubImportableCardsProvider{
    importableCards(githubConnectionProvider, githubServiceProvider),
    readModelNamed("githubImportableCardsProvider")};
FutureProvider<Cards> asanaImportableCardsProvider{
    importableCards(asanaConnectionProvider, asanaServiceProvider),
    readModelNamed("asanaImportableCardsProvider")};
FutureProvider<Cards> mondayImportableCardsProvider{
    importableCards(mondayConnectionProvider, mondayServiceProvider),
    readModelNamed("mondayImportableCardsProvider")};
FutureProvider<Cards> jiraImportableCardsProvider{
    importableCards(jiraConnectionProvider, jiraServiceProvider),
    readModelNamed("jiraImportableCardsProvider")};
FutureProvider<Cards> linearImportableCardsProvider{
    importableCards(linearConnectionProvider, linearServiceProvider),
    readModelNamed("linearImportableCardsProvider")};
FutureProvider<Cards> todoistImportableCardsProvider{
    importableCards(todoistConnectionProvider, todoistServiceProvider),
    readModelNamed("todoistImportableCardsProvider")};
FutureProvider<Cards> notionImportableCardsProvider{
    importableCards(notionConnectionProvider, notionServiceProvider),
    readModelNamed("notionImportableCardsProvider")};
FutureProvider<Cards> slackImportableCardsProvider{
    importableCards(slackConnectionProvider, slackServiceProvider),
    readModelNamed("slackImportableCardsProvider")};
FutureProvider<Cards> teamsImportableCardsProvider{
    importableCards(teamsConnectionProvider, teamsServiceProvider),
    readModelNamed("teamsImportableCardsProvider")};

// Gmail has a list of accounts instead of one connection, so it cannot use `importableCards`.
// Cards come out in account order, and a failure for one account fails the whole list.
FutureProvider<Cards> gmailImportableCardsProvider{
    [](Ref& ref) -> QCoro::Task<Cards> {
        ref.watch(dashboardRefreshProvider);
        const std::vector<IntegrationAccount> accounts = ref.watch(gmailAccountsProvider);
        if (accounts.empty())
            return noCards();
        const auto service = ref.watch(gmailMultiAccountServiceProvider);
        std::vector<QCoro::Task<Cards>> fetches;
        for (const IntegrationAccount& account : accounts)
            fetches.push_back(service->fetchImportableCards(account.id));
        return joinAll(std::move(fetches));
    },
    readModelNamed("gmailImportableCardsProvider")};

// The string given here selects the imported ids in the task service. Each one is spelled as in
// the source table, so keep the two in step when renaming a source.
FutureProvider<std::set<QString>> githubImportedCardIdsProvider{
    importedIds(QStringLiteral("github")), readModelNamed("githubImportedCardIdsProvider")};
FutureProvider<std::set<QString>> asanaImportedCardIdsProvider{
    importedIds(QStringLiteral("asana")), readModelNamed("asanaImportedCardIdsProvider")};
FutureProvider<std::set<QString>> mondayImportedCardIdsProvider{
    importedIds(QStringLiteral("monday")), readModelNamed("mondayImportedCardIdsProvider")};
FutureProvider<std::set<QString>> jiraImportedCardIdsProvider{importedIds(QStringLiteral("jira")),
                                                              readModelNamed("jiraImportedCardIdsProvider")};
FutureProvider<std::set<QString>> linearImportedCardIdsProvider{
    importedIds(QStringLiteral("linear")), readModelNamed("linearImportedCardIdsProvider")};
FutureProvider<std::set<QString>> todoistImportedCardIdsProvider{
    importedIds(QStringLiteral("todoist")), readModelNamed("todoistImportedCardIdsProvider")};
FutureProvider<std::set<QString>> notionImportedCardIdsProvider{
    importedIds(QStringLiteral("notion")), readModelNamed("notionImportedCardIdsProvider")};
FutureProvider<std::set<QString>> slackImportedCardIdsProvider{
    importedIds(QStringLiteral("slack")), readModelNamed("slackImportedCardIdsProvider")};
FutureProvider<std::set<QString>> teamsImportedCardIdsProvider{
    importedIds(QStringLiteral("teams")), readModelNamed("teamsImportedCardIdsProvider")};
FutureProvider<std::set<QString>> gmailImportedCardIdsProvider{
    importedIds(QStringLiteral("gmail")), readModelNamed("gmailImportedCardIdsProvider")};

namespace {
// The table is built on the first call and then shared. It stores only addresses of providers, so
// building it does not run any of them. Its order is the order in which linked sources are listed.
const std::vector<Source>& sources() {
    static const std::vector<Source> list = [] {
        std::vector<Source> s;
        s.push_back({QStringLiteral("trello"), &trelloConnectionProvider, &trelloImportableCardsProvider});
        s.push_back({QStringLiteral("github"), &githubConnectionProvider, &githubImportableCardsProvider});
        s.push_back({QStringLiteral("asana"), &asanaConnectionProvider, &asanaImportableCardsProvider});
        s.push_back({QStringLiteral("monday"), &mondayConnectionProvider, &mondayImportableCardsProvider});
        s.push_back({QStringLiteral("jira"), &jiraConnectionProvider, &jiraImportableCardsProvider});
        s.push_back({QStringLiteral("linear"), &linearConnectionProvider, &linearImportableCardsProvider});
        s.push_back({QStringLiteral("todoist"), &todoistConnectionProvider, &todoistImportableCardsProvider});
        s.push_back({QStringLiteral("notion"), &notionConnectionProvider, &notionImportableCardsProvider});
        s.push_back({QStringLiteral("slack"), &slackConnectionProvider, &slackImportableCardsProvider});
        s.push_back({QStringLiteral("teams"), &teamsConnectionProvider, &teamsImportableCardsProvider});
        s.push_back({QStringLiteral("gmail"), nullptr, &gmailImportableCardsProvider});
        return s;
    }();
    return list;
}
} // namespace

// Checks every source without stopping early, so each connection and the Gmail accounts are
// watched and a change in any of them rebuilds the list. With GitHub and Gmail linked, the result
// is "github", "gmail", in table order.
Provider<QStringList> linkedTaskSourcesProvider{[](Ref& ref) {
                                                    QStringList linked;
                                                    for (const Source& source : sources()) {
                                                        const bool connected =
                                                            source.connection
                                                                ? ref.watch(*source.connection).isConnected()
                                                                : !ref.watch(gmailAccountsProvider).empty();
                                                        if (connected)
                                                            linked << source.name;
                                                    }
                                                    return linked;
                                                },
                                                readModelNamed("linkedTaskSourcesProvider")};

// Passes the linked list through unchanged, with no further condition of its own.
Provider<QStringList> connectedTaskSourcesProvider{
    [](Ref& ref) { return ref.watch(linkedTaskSourcesProvider); },
    readModelNamed("connectedTaskSourcesProvider")};

ProviderFamily<FutureProvider<Cards>, QString> backlogSourceCardsProvider{
    [](Ref& ref, const QString& name) -> QCoro::Task<Cards> {
        // The match is case-sensitive, so "github" finds its row while "GitHub" falls through to
        // the empty result. A match returns the future of that source's own provider, so its
        // connection check and refresh apply here too.
        for (const Source& source : sources())
            if (source.name == name)
                return ref.watchFuture(*source.cards);
        return noCards();
    },
    readModelNamed("backlogSourceCardsProvider")};

// The user id is read again at each build, and the day is turned into the key that the "date"
// filter compares with. While signed out, no query is sent.
ProviderFamily<FutureProvider<std::optional<nlohmann::ordered_json>>, DateTime> aiInsightsProvider{
    [](Ref& ref, const DateTime& day) {
        ref.watch(dashboardRefreshProvider);
        const auto service = ref.watch(supabaseServiceProvider);
        const std::optional<QString> userId = signedInUserId(*service);
        if (!userId)
            return noInsights();
        return readInsights(service, *userId, ActivityDays::dayKey(day));
    },
    readModelNamed("aiInsightsProvider")};
