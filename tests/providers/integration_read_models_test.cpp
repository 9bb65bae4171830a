/*
 * Runs the read models for calendar events, importable cards, imported ids and linked sources in a
 * provider container whose services are replaced by in-memory fakes. CalendarGraph builds its
 * container in the constructor, ImportGraph at the first call of graph(). A test shares the fakes
 * with the container: it scripts accounts, events and failures through them, and afterwards reads
 * their call lists to see which services were asked. Where a connection has to be restored first,
 * a plain read and processEvents() come before the read that is checked.
 */
#include "providers/integration_read_models.h"

#include "fakes/await_task.h"
#include "fakes/recording_calendar_integration.h"
#include "fakes/recording_task_import_integration.h"
#include "services/integrations/multi_account_import.h"
#include "provider_graph_fixture.h"

#include <gtest/gtest.h>

namespace integration_read_models_test {

namespace {

// Google Calendar accounts with scripted events.
class FakeGoogleCalendars final : public MultiAccountCalendar {
  public:
    std::vector<IntegrationAccount> listAccounts() const override { return accounts; }
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId, DateTime day) override {
        // Recorded before the answer, so a fetch counts even for an account that has no scripted
        // events.
        calls << accountId;
        // operator[] adds an empty list for an account without an entry, so an unscripted account
        // has an empty day. The day argument is not looked at: the same events come back whatever
        // day is asked for.
        co_return eventsByAccount[accountId];
    }
    // Connecting and disconnecting leave accounts as it is; a test changes the list directly.
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override {
        AccountConnectionAttempt none;
        co_return none;
    }
    QCoro::Task<void> disconnectAccount(QString) override { co_return; }
    // Stays empty whatever was set before, since the setter and the clearer below do nothing.
    std::optional<QString> primaryDualSyncAccountId() const override { return std::nullopt; }
    void setPrimaryDualSyncAccount(const QString&) override {}
    void clearPrimaryDualSyncAccount() override {}
    std::vector<IntegrationAccount> accounts;
    std::map<QString, std::vector<ExternalCalendarEvent>> eventsByAccount;
    QStringList calls;
};

// Builds a half-hour event on the day that CalendarGraph::day() asks for. hour is the local start
// hour, so event("b8", 8) runs from 8:00 to 8:30.
ExternalCalendarEvent event(const QString& id, int hour) {
    return ExternalCalendarEvent{.id = id, .start = DateTime::local(2026, 3, 2, hour, 0), .end = DateTime::local(2026, 3, 2, hour, 30)};
}

// The id is what both account fakes key their answers on; the other fields only fill the record.
IntegrationAccount account(const QString& id) {
    return IntegrationAccount{id, QStringLiteral("google_calendar"), id + QStringLiteral("@example.com"), DateTime::local(2026, 1, 1, 0, 0)};
}

// The container is declared last and so destroyed first, while the fakes and the fixture that its
// overrides refer to are still alive.
struct CalendarGraph : ProviderGraphFixture {
    std::shared_ptr<FakeGoogleCalendars> google = std::make_shared<FakeGoogleCalendars>();
    std::shared_ptr<RecordingCalendarIntegration> outlook = std::make_shared<RecordingCalendarIntegration>();
    std::shared_ptr<RecordingCalendarIntegration> apple = std::make_shared<RecordingCalendarIntegration>();
    std::unique_ptr<ProviderContainer> container;

    explicit CalendarGraph(bool outlookConnected, bool appleConnected) {
        auto o = baseOverrides();
        o.push_back(googleCalendarMultiAccountServiceProvider.overrideWithValue(google));
        o.push_back(outlookCalendarServiceProvider.overrideWithValue(outlook));
        o.push_back(appleCalendarServiceProvider.overrideWithValue(apple));
        // The flag is captured by value because the lambda outlives the constructor's parameters.
        // this is captured to reach the fake, so the graph must stay at its address while the
        // container exists.
        o.push_back(outlookConnectionProvider.overrideWith([this, outlookConnected](Ref&) {
            return connection<OutlookConnectionNotifier>(outlook, outlookConnected);
        }));
        o.push_back(appleCalendarConnectionProvider.overrideWith([this, appleConnected](Ref&) {
            return connection<CalendarConnectionNotifier>(apple, appleConnected);
        }));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
    template <class N>
    static std::shared_ptr<N> connection(std::shared_ptr<CalendarIntegration> service, bool connected) {
        auto notifier = std::make_shared<N>(std::move(service), QStringLiteral("Calendar"));
        // restore() is awaited to its end, so a connected calendar is ready when its provider
        // hands out the notifier and day() can await the events straight away. With false the
        // notifier is left unrestored, which is how a test gets a calendar that is not connected.
        if (connected)
            awaitTask(notifier->restore());
        return notifier;
    }
    AsyncValue<std::vector<ExternalCalendarEvent>> day() {
        const auto& provider = externalEventsForDayProvider(DateTime::local(2026, 3, 2, 0, 0));
        // The await drives the load to its end, so the read below returns a settled state. An
        // exception is swallowed because a failed load is judged by that state, where it shows as
        // hasError().
        try {
            awaitTask(container->readFuture(provider));
        } catch (...) {
        }
        return container->read(provider);
    }
};

// Gmail accounts in memory; records the accounts whose messages were fetched.
class FakeMailAccounts final : public MultiAccountImport {
  public:
    std::vector<IntegrationAccount> listAccounts() const override { return accounts; }
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override {
        AccountConnectionAttempt none;
        co_return none;
    }
    QCoro::Task<void> disconnectAccount(QString) override { co_return; }
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString accountId) override {
        fetched << accountId;
        // One card per account, with an id made from the account's: "work" gives "work-mail". A
        // card in a result thus tells which account it came from.
        co_return std::vector<ExternalTaskCard>{
            {accountId + QStringLiteral("-mail"), QStringLiteral("gmail"), QStringLiteral("Reply")}};
    }
    std::vector<IntegrationAccount> accounts;
    QStringList fetched;
};

// Trello connected with one card, GitHub not connected, Gmail as the test sets its accounts.
struct ImportGraph : ProviderGraphFixture {
    std::shared_ptr<RecordingTaskImportIntegration> trello = std::make_shared<RecordingTaskImportIntegration>();
    std::shared_ptr<RecordingTaskImportIntegration> github = std::make_shared<RecordingTaskImportIntegration>();
    std::shared_ptr<FakeMailAccounts> gmail = std::make_shared<FakeMailAccounts>();
    // Null until graph() is first called.
    std::unique_ptr<ProviderContainer> container;

    ImportGraph() {
        trello->cards = {{QStringLiteral("t1"), QStringLiteral("trello"), QStringLiteral("Card")}};
        github->connected = false;
    }
    // Builds the container on first use and returns the same one afterwards. This lets a test
    // change the fakes after constructing the graph; cardIds() comes through here too, so accounts
    // have to be set before it is called.
    ProviderContainer& graph() {
        if (!container) {
            auto o = baseOverrides();
            o.push_back(trelloServiceProvider.overrideWithValue(std::shared_ptr<TaskImportIntegration>(trello)));
            o.push_back(githubServiceProvider.overrideWithValue(std::shared_ptr<TaskImportIntegration>(github)));
            o.push_back(
                gmailMultiAccountServiceProvider.overrideWithValue(std::shared_ptr<MultiAccountImport>(gmail)));
            container = std::make_unique<ProviderContainer>(std::move(o));
        }
        return *container;
    }
    QStringList cardIds(const FutureProvider<std::vector<ExternalTaskCard>>& provider) {
        // Read only to start the provider and the connections it depends on; the result is
        // dropped. Awaiting it at once could yield the list from before the connections were
        // restored.
        graph().read(provider);
        processEvents(); // the connections restore first
        QStringList list;
        for (const ExternalTaskCard& card : awaitTask(graph().readFuture(provider)))
            list << card.id;
        return list;
    }
};

// Keeps the order of the events, so comparing the result checks the sorting as well as the
// content.
QStringList ids(const std::vector<ExternalCalendarEvent>& events) {
    QStringList list;
    for (const auto& e : events)
        list << e.id;
    return list;
}

} // namespace

TEST(IntegrationReadModels, NothingConnectedGivesNoEventsWithoutACall) {
    CalendarGraph g(false, false);
    const auto value = g.day();
    // Stops the test on failure, because the next line dereferences valueOrNull().
    ASSERT_TRUE(value.hasValue());
    EXPECT_TRUE(value.valueOrNull()->empty());
    EXPECT_TRUE(g.google->calls.isEmpty());
    // The Google fake records nothing but fetches, so its whole list must be empty. This recorder
    // may hold other calls as well, so only entries containing the fetch's name are counted.
    EXPECT_TRUE(g.outlook->calls.filter(QStringLiteral("fetchEventsForDay")).isEmpty());
}

TEST(IntegrationReadModels, EventsOfAllCalendarsAreMergedByStart) {
    CalendarGraph g(true, false);
    g.google->accounts = {account(QStringLiteral("a")), account(QStringLiteral("b"))};
    // The scripted order is not the expected one: appending account a, account b and Outlook would
    // give a10, b8, o9, while sorting by start gives b8, o9, a10.
    g.google->eventsByAccount[QStringLiteral("a")] = {event(QStringLiteral("a10"), 10)};
    g.google->eventsByAccount[QStringLiteral("b")] = {event(QStringLiteral("b8"), 8)};
    g.outlook->events = {event(QStringLiteral("o9"), 9)};
    const auto value = g.day();
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(ids(*value.valueOrNull()), (QStringList{QStringLiteral("b8"), QStringLiteral("o9"), QStringLiteral("a10")}));
}

TEST(IntegrationReadModels, OneFailingCalendarFailsTheWholeDayAfterAllFetchesEnd) {
    CalendarGraph g(true, true);
    g.google->accounts = {account(QStringLiteral("a"))};
    g.google->eventsByAccount[QStringLiteral("a")] = {event(QStringLiteral("a10"), 10)};
    // Apple alone fails; Google and Outlook both have an event to give.
    g.apple->failure = CalendarIntegrationException(CalendarIntegrationErrorType::offline, QStringLiteral("no network"));
    g.outlook->events = {event(QStringLiteral("o9"), 9)};
    const auto value = g.day();
    EXPECT_TRUE(value.hasError());
    EXPECT_FALSE(value.hasValue()); // the calendars that answered are not part of it
    // Outlook was asked exactly once: Apple's failure neither kept it from being fetched nor led
    // to a second round.
    EXPECT_EQ(g.outlook->calls.filter(QStringLiteral("fetchEventsForDay")).size(), 1);
}

TEST(IntegrationReadModels, AiInsightsAreNoneWhileSignedOutWithoutARequest) {
    ProviderGraphFixture f;
    // Nothing calls signIn() on the fixture's cloud, so the account is signed out here.
    ProviderContainer container(f.baseOverrides());
    // Counted before the read, so that requests made while setting up do not matter and only the
    // difference is checked.
    const std::size_t before = f.cloud.backend.requests().size();
    const auto insights = awaitTask(container.readFuture(aiInsightsProvider(DateTime::local(2026, 3, 7, 0, 0))));
    EXPECT_FALSE(insights);
    EXPECT_EQ(f.cloud.backend.requests().size(), before);
}

TEST(IntegrationReadModels, BacklogCardsOfAnUnknownSourceAreEmpty) {
    ProviderGraphFixture f;
    ProviderContainer container(f.baseOverrides());
    // "Trello" differs only by case from "trello", the name that yields cards in the next test, so
    // source names have to match exactly.
    for (const QString& name : {QStringLiteral("Trello"), QStringLiteral("calendar"), QString()})
        EXPECT_TRUE(awaitTask(container.readFuture(backlogSourceCardsProvider(name))).empty()) << name.toStdString();
}

TEST(IntegrationReadModels, CardsComeOnlyFromConnectedSourcesAndADisconnectedOneIsNotAsked) {
    ImportGraph g;
    g.gmail->accounts = {account(QStringLiteral("work"))};
    EXPECT_EQ(g.cardIds(trelloImportableCardsProvider), QStringList{"t1"});
    // The lookup by source name must give the same cards as Trello's own provider above.
    EXPECT_EQ(g.cardIds(backlogSourceCardsProvider(QStringLiteral("trello"))), QStringList{"t1"});
    EXPECT_TRUE(g.cardIds(githubImportableCardsProvider).isEmpty());
    // Shows that the empty list comes from checking the connection, not from asking GitHub and
    // getting nothing back.
    EXPECT_FALSE(g.github->calls.contains(QStringLiteral("fetchImportableCards")));
    EXPECT_EQ(g.cardIds(gmailImportableCardsProvider), QStringList{"work-mail"});
    EXPECT_EQ(g.gmail->fetched, QStringList{"work"});

    // A fresh graph, since the first one already has an account and a loaded card list. Without
    // accounts Gmail counts as not connected, and no fetch is made.
    ImportGraph noMail;
    EXPECT_TRUE(noMail.cardIds(gmailImportableCardsProvider).isEmpty());
    EXPECT_TRUE(noMail.gmail->fetched.isEmpty());
}

TEST(IntegrationReadModels, EachImportedIdsModelReadsTheTasksOfItsOwnSource) {
    // Each provider is paired with its source name, which also serves below as the task's id,
    // title and external provider. Pointers are used so that the providers themselves are read.
    const std::vector<std::pair<const FutureProvider<std::set<QString>>*, QString>> models{
        {&githubImportedCardIdsProvider, "github"}, {&asanaImportedCardIdsProvider, "asana"},
        {&mondayImportedCardIdsProvider, "monday"}, {&jiraImportedCardIdsProvider, "jira"},
        {&linearImportedCardIdsProvider, "linear"}, {&todoistImportedCardIdsProvider, "todoist"},
        {&notionImportedCardIdsProvider, "notion"}, {&slackImportedCardIdsProvider, "slack"},
        {&teamsImportedCardIdsProvider, "teams"},   {&gmailImportedCardIdsProvider, "gmail"}};
    ImportGraph g;
    g.cloud.signIn(); // tasks are a signed-in account's
    LocalStore& store = g.graph().read(appRepositoryProvider)->localStore();
    // All ten tasks are stored before the first model is read. A model that ignored the source
    // would return ten ids, whereas GitHub's must return just "github-1".
    for (const auto& [model, source] : models)
        store.upsert(Task({.id = source,
                           .title = source,
                           .status = QStringLiteral("backlog"),
                           .externalProvider = source,
                           .externalEventId = source + QStringLiteral("-1")}));
    for (const auto& [model, source] : models)
        EXPECT_EQ(awaitTask(g.graph().readFuture(*model)), (std::set<QString>{source + QStringLiteral("-1")}))
            << source.toStdString();
}

TEST(IntegrationReadModels, LinkedSourcesKeepTheFixedOrderOfTheElevenSources) {
    ImportGraph g;
    // The other eight as their stored connections restore them.
    const std::vector<std::pair<QString, QString>> stored{
        {"slack_token", "slack_name"},     {"notion_token", "notion_name"}, {"todoist_token", "todoist_name"},
        {"linear_token", "linear_name"},   {"jira_token", "jira_name"},     {"monday_token", "monday_name"},
        {"asana_token", "asana_name"},     {"teams_refresh_token", "teams_name"}};
    // The token goes to the credential store and the display name to the preferences, so both have
    // to be seeded before the first read starts the restoring.
    for (const auto& [key, nameKey] : stored) {
        g.credentials->seed(key, QStringLiteral("stored-") + key);
        g.preferences->setString(nameKey, QStringLiteral("Ada"));
    }
    // These connections keep further values besides token and name. One text serves all four keys,
    // since the test checks which sources are linked and not what these values hold.
    for (const char* key : {"jira_site_url", "jira_email", "todoist_user_id", "monday_user_id"})
        g.preferences->setString(QString::fromLatin1(key), QStringLiteral("https://ada.example"));
    g.github->connected = true;
    g.gmail->accounts = {account(QStringLiteral("work"))};

    // Starts the connections; the list is dropped because they have not been restored yet.
    g.graph().read(linkedTaskSourcesProvider);
    processEvents(); // every connection restores
    // Trello and GitHub come from their fakes, Gmail from its account and the other eight from the
    // stored values. Those were seeded with Slack first, so a list in seeding order would not
    // match.
    const QStringList all{"trello", "github", "asana",  "monday", "jira", "linear",
                          "todoist", "notion", "slack", "teams",  "gmail"};
    EXPECT_EQ(g.graph().read(linkedTaskSourcesProvider), all);
    EXPECT_EQ(g.graph().read(connectedTaskSourcesProvider), all);

    ImportGraph some; // Trello connected, GitHub not, one Gmail account
    some.gmail->accounts = {account(QStringLiteral("work"))};
    some.graph().read(linkedTaskSourcesProvider);
    processEvents();
    // Sources that are not linked are left out without disturbing the order, so gmail follows
    // trello directly.
    EXPECT_EQ(some.graph().read(linkedTaskSourcesProvider), (QStringList{"trello", "gmail"}));
}

} // namespace integration_read_models_test
