/*
 * Exercises the provider graph that ties the stores, the repository, eleven sync integrations and
 * the connection notifiers together. A test first adds its overrides, and the fixture then builds
 * the container on the first graph() call, while the repository is a process-wide instance that
 * SetUp installs and resetAccount() exchanges. The tests compare object addresses across such a
 * reset, restore connections from seeded stores, and use scripted services that count calls or
 * hold back an answer. Coroutines are driven by awaitTask, or by processEvents where the graph
 * starts them on its own.
 */
#include "providers/integration_providers.h"
#include "providers/service_providers.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/manual_gate.h"
#include "fakes/recording_calendar_integration.h"
#include "fakes/recording_task_import_integration.h"
#include "provider_graph_fixture.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/disconnected_task_sync_integration.h"
#include "services/integrations/disconnected_trello_board_sync.h"
#include "services/integrations/task_import_exception.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace integration_providers_test {

namespace {

// A Trello sync with scripted boards and pulls; choices are stored as the stand-in stores them.
class ScriptedTrelloSync final : public DisconnectedSync<TrelloBoardSync> {
  public:
    explicit ScriptedTrelloSync(std::shared_ptr<PreferencesStore> preferences)
        : DisconnectedSync(QStringLiteral("trello")), m_store(preferences) {}

    // Taken from the inner sync, so the place where choices are read is the same store that
    // setDualSyncBoard() writes to.
    std::shared_ptr<PreferencesStore> preferences() const override { return m_store.preferences(); }
    QCoro::Task<std::vector<TrelloBoard>> fetchSyncTargets() override {
        // Counted before the failure is thrown, so `fetches` is the number of attempts and not of
        // answers.
        ++fetches;
        if (failure)
            throw *failure;
        const std::vector<TrelloBoard> answer = boards; // g++ 12 would move a member named in co_return
        co_return answer;
    }
    QCoro::Task<void> setDualSyncBoard(QString boardId, std::optional<QString> listId) override {
        // Passes the inner task on without awaiting it; the arguments are moved into that call, so
        // nothing refers to this function's parameters afterwards.
        return m_store.setDualSyncBoard(std::move(boardId), std::move(listId));
    }
    QCoro::Task<void> pullRemoteChanges() override {
        // A pull that fails counts as well: the board test expects 2 after one good and one failed
        // pull.
        ++pulls;
        if (failPulls)
            throw std::runtime_error("board unreachable");
        co_return;
    }

    std::vector<TrelloBoard> boards;
    // While set, a fetch throws a copy of it, so the same failure can be given again on the next
    // fetch.
    std::optional<TaskImportException> failure;
    bool failPulls = false;
    int fetches = 0;
    int pulls = 0;

  private:
    // Does the real storing of the choice, so preference keys and the removal of an absent list
    // are not imitated here.
    DisconnectedTrelloBoardSync m_store;
};

class IntegrationProvidersTest : public ::testing::Test {
  protected:
    QTemporaryDir firstFolder;
    // The repository folder of the second account. It is separate from the first so that a task
    // written after a reset cannot turn up in the old repository.
    QTemporaryDir secondFolder;
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    // Has to be complete before the first graph() call, which hands the list to the container
    // once; an override added later has no effect on a container already built.
    std::vector<Override> overrides{sharedPreferencesProvider.overrideWithValue(store),
                                    credentialStoreProvider.overrideWithValue(credentials)};
    std::unique_ptr<ProviderContainer> container;

    // Installed before a test body runs, because the repository provider takes the instance that
    // is in place when it is first read.
    void SetUp() override { AppRepository::setInstance(std::make_shared<AppRepository>(firstFolder.path())); }
    void TearDown() override {
        // The container goes first: its services work on the repository, so they are released
        // before the process-wide instance is cleared.
        container.reset();
        AppRepository::setInstance(nullptr);
    }
    // Builds the container on the first call and returns the same one afterwards, which leaves a
    // test time to add overrides or to sign in.
    ProviderContainer& graph() {
        if (!container)
            container = std::make_unique<ProviderContainer>(overrides);
        return *container;
    }
    // A signed-in account of the fake backend, whose tasks the task service keeps; before the graph.
    void signIn() {
        overrides.push_back(supabaseServiceProvider.overrideWithValue(
            std::make_shared<SupabaseService>(cloud.cloud, cloud.clock, cloud.clock)));
        cloud.signIn();
    }
    // As a later member it would be destroyed before the container, but TearDown has dropped the
    // container by then. That reset keeps the services from outliving the backend they point to.
    CloudStack cloud;
    // What the root view does after a sign-out or a new user's sign-in.
    void resetAccount() {
        // The new instance must be in place before the provider is invalidated, since a rebuild
        // takes whatever is installed at that moment.
        AppRepository::setInstance(std::make_shared<AppRepository>(secondFolder.path()));
        graph().invalidate(appRepositoryProvider);
    }
    static QStringList idsOf(const SyncIntegrations& integrations) {
        QStringList ids;
        for (const auto& integration : integrations)
            ids << integration->providerId();
        return ids;
    }
};

TEST_F(IntegrationProvidersTest, TheElevenSyncIntegrationsComeInTheirFixedOrderWithNothingConnected) {
    signIn();
    const QStringList calendars{"google_calendar", "outlook_calendar", "apple_calendar"};
    const QStringList trackers{"todoist", "trello", "github", "asana", "jira", "linear", "monday", "notion"};
    EXPECT_EQ(idsOf(graph().read(calendarSyncIntegrationsProvider)), calendars);
    EXPECT_EQ(idsOf(graph().read(taskTrackerSyncIntegrationsProvider)), trackers);
    // The combined list is the three calendars followed by the eight trackers, eleven in all, in
    // the same order as in the two partial lists.
    EXPECT_EQ(idsOf(graph().read(taskSyncIntegrationsProvider)), calendars + trackers);

    // The task service passes a change through all of them; none links it.
    auto tasks = graph().read(taskServiceProvider);
    const Task created = awaitTask(tasks->createTask(QStringLiteral("Write the report")));
    const Task scheduled = awaitTask(
        tasks->scheduleTask(created, DateTime::local(2026, 3, 2, 9, 0), DateTime::local(2026, 3, 2, 10, 0)));
    // None of the integrations is connected, so the pushes hand the task back without an external
    // link, and both fields stay empty.
    EXPECT_FALSE(scheduled.externalProvider.has_value());
    EXPECT_FALSE(scheduled.externalEventId.has_value());
    // The range covers the whole of 2 March and the task runs from 9 to 10, so it is found once; a
    // push that stored a second copy would make this 2.
    EXPECT_EQ(awaitTask(tasks->getTasksInRange(DateTime::local(2026, 3, 2, 0, 0),
                                               DateTime::local(2026, 3, 3, 0, 0)))
                  .size(),
              1u);
}

// Gives objects of different types a common form: the address tells whether the container still
// holds the same object, and the name says in a failure which provider it was.
struct Probe {
    QString name;
    std::function<const void*(ProviderContainer&)> instance;
};

// Captures the provider by reference, so it must be a global one. The address is used for
// comparison alone and is not dereferenced.
template <class T> Probe probe(const Provider<std::shared_ptr<T>>& provider) {
    return {provider.name(),
            [&provider](ProviderContainer& c) -> const void* { return c.read(provider).get(); }};
}
// For a notifier the address of the notifier object is taken and not its state, because an
// unchanged state would not show whether the object was rebuilt.
template <class N> Probe probe(const NotifierProvider<N>& provider) {
    return {provider.name(),
            [&provider](ProviderContainer& c) -> const void* { return c.read(provider.notifier()).get(); }};
}

TEST_F(IntegrationProvidersTest, AnAccountResetRebuildsWhatDependsOnTheRepositoryAndKeepsTheRest) {
    signIn();
    // The task and feedback services, the eleven sync services and the two chosen sync targets:
    // these depend on the repository, directly or through another provider, and must not keep the
    // one of the previous account.
    const std::vector<Probe> rebuilt{
        probe(taskServiceProvider),
        probe(feedbackServiceProvider),
        probe(googleCalendarSyncServiceProvider),
        probe(outlookCalendarSyncServiceProvider),
        probe(appleCalendarSyncServiceProvider),
        probe(todoistSyncServiceProvider),
        probe(trelloSyncServiceProvider),
        probe(githubSyncServiceProvider),
        probe(asanaSyncServiceProvider),
        probe(jiraSyncServiceProvider),
        probe(linearSyncServiceProvider),
        probe(mondaySyncServiceProvider),
        probe(notionSyncServiceProvider),
        probe(trelloDualSyncTargetProvider),
        probe(githubDualSyncTargetProvider),
    };
    // Stores, import services, sign-in helpers and connections do not hang on the repository, so a
    // change of account must leave the very same objects in place.
    const std::vector<Probe> kept{
        probe(sharedPreferencesProvider),
        probe(supabaseServiceProvider),
        probe(dashboardRefreshProvider),
        probe(slackServiceProvider),
        probe(notionServiceProvider),
        probe(todoistServiceProvider),
        probe(linearServiceProvider),
        probe(jiraServiceProvider),
        probe(mondayServiceProvider),
        probe(asanaServiceProvider),
        probe(githubServiceProvider),
        probe(trelloServiceProvider),
        probe(teamsServiceProvider),
        probe(outlookCalendarServiceProvider),
        probe(appleCalendarServiceProvider),
        probe(credentialStoreProvider),
        probe(tokenStoreProvider),
        probe(googleAccountStoreProvider),
        probe(googleCalendarMultiAccountServiceProvider),
        probe(gmailAccountStoreProvider),
        probe(gmailMultiAccountServiceProvider),
        probe(slackConnectionProvider),
        probe(notionConnectionProvider),
        probe(todoistConnectionProvider),
        probe(linearConnectionProvider),
        probe(jiraConnectionProvider),
        probe(mondayConnectionProvider),
        probe(asanaConnectionProvider),
        probe(githubConnectionProvider),
        probe(trelloConnectionProvider),
        probe(teamsConnectionProvider),
        probe(outlookConnectionProvider),
        probe(appleCalendarConnectionProvider),
        probe(trelloOAuthLoopbackProvider),
        probe(githubDeviceAuthProvider),
    };
    std::vector<const void*> before;
    // Reads each provider once, which also creates it, and records the addresses in one flat list,
    // first those of `rebuilt` and then those of `kept`.
    for (const auto* list : {&rebuilt, &kept})
        for (const Probe& p : *list)
            before.push_back(p.instance(graph()));
    // The shared pointer keeps the first repository alive after the exchange, so that it can be
    // inspected below.
    const std::shared_ptr<AppRepository> oldRepository = graph().read(appRepositoryProvider);

    resetAccount();

    // Runs on through both loops, in the order in which `before` was filled: 0 to 14 are the
    // fifteen rebuilt providers, and 15 is the first kept one, the shared preferences.
    size_t i = 0;
    for (const Probe& p : rebuilt)
        EXPECT_NE(p.instance(graph()), before[i++]) << "not rebuilt: " << p.name.toStdString();
    for (const Probe& p : kept)
        EXPECT_EQ(p.instance(graph()), before[i++]) << "rebuilt: " << p.name.toStdString();

    // The rebuilt task service writes to the new repository only.
    awaitTask(graph().read(taskServiceProvider)->createTask(QStringLiteral("After the reset")));
    // Both repositories are read from their local copy, so the counts show where the write went:
    // one task in the new repository and none in the old.
    EXPECT_EQ(awaitTask(AppRepository::sharedInstance()->get<Task>(ReadPolicy::localOnly)).size(), 1u);
    EXPECT_TRUE(awaitTask(oldRepository->get<Task>(ReadPolicy::localOnly)).empty());
    // The list of integrations is put together again from the rebuilt services and still has its
    // eleven entries.
    EXPECT_EQ(graph().read(taskSyncIntegrationsProvider).size(), 11u);
}

TEST_F(IntegrationProvidersTest, WithoutAConfiguredRepositoryItsDependentsFailWithTheRepositorysError) {
    // Has to come before the first graph() call, so that no provider has taken up the instance
    // from SetUp.
    AppRepository::setInstance(nullptr);
    EXPECT_THROW(graph().read(appRepositoryProvider), AppRepositoryNotConfigured);
    // The task service does not read the instance itself but gets it through the repository
    // provider, and the exception type must come through that step unchanged.
    EXPECT_THROW(graph().read(taskServiceProvider), AppRepositoryNotConfigured);
    // What does not need the repository is built all the same.
    EXPECT_EQ(graph().read(slackConnectionProvider), ConnectionState{});
}

TEST(TaskServiceProvider, NewTasksBelongToTheUserOfTheAccountInForce) {
    ProviderGraphFixture fixture; // its account is not the process-wide cloud client
    ProviderContainer container(fixture.baseOverrides());
    // The sign-in follows the construction of the container but comes before the task service is
    // first read, so the owner has to be the account signed in by then.
    const QString me = fixture.cloud.signIn().user.id;
    const Task created = awaitTask(container.read(taskServiceProvider)->createTask(QStringLiteral("Mine")));
    EXPECT_EQ(created.userId, me);
}

TEST_F(IntegrationProvidersTest, EachConnectionRestoresTheStoredConnectionOfItsOwnServiceWithoutARequest) {
    struct Row {
        const ProviderOf<ConnectionState>* connection;
        // All the secrets a service needs before it counts as connected; Trello has two, the
        // application key and the token.
        QStringList credentials;
        // The preference in which the service keeps its account name.
        QString nameKey;
        QStringList more; // further preferences of a connection
    };
    const std::vector<Row> imports{
        {&slackConnectionProvider, {"slack_token"}, "slack_name", {}},
        {&notionConnectionProvider, {"notion_token"}, "notion_name", {}},
        {&todoistConnectionProvider, {"todoist_token"}, "todoist_name", {"todoist_user_id"}},
        {&linearConnectionProvider, {"linear_token"}, "linear_name", {}},
        {&jiraConnectionProvider, {"jira_token"}, "jira_name", {"jira_site_url", "jira_email"}},
        {&mondayConnectionProvider, {"monday_token"}, "monday_name", {"monday_user_id"}},
        {&asanaConnectionProvider, {"asana_token"}, "asana_name", {}},
        {&githubConnectionProvider, {"github_token"}, "github_username", {}},
        {&trelloConnectionProvider, {"trello_api_key", "trello_token"}, "trello_username", {}},
        {&teamsConnectionProvider, {"teams_refresh_token"}, "teams_name", {}},
    };
    for (const Row& row : imports) {
        // The stores are filled for all rows before the graph exists, because a notifier looks at
        // them as soon as it is created.
        for (const QString& key : row.credentials)
            credentials->seed(key, QStringLiteral("stored-") + key);
        for (const QString& key : row.more)
            store->setString(key, QStringLiteral("https://ada.example"));
        // Each account name is the name of the connection's own provider, so no two rows share
        // one. A notifier wired to the wrong service would show another row's name and fail.
        store->setString(row.nameKey, row.connection->name());
    }
    auto outlook = std::make_shared<RecordingCalendarIntegration>();
    outlook->accountEmail = QStringLiteral("ada@outlook.example");
    auto apple = std::make_shared<RecordingCalendarIntegration>();
    apple->accountEmail = QStringLiteral("ada@icloud.example");
    // The two calendar connections take their account name from the service's e-mail address, so
    // recording integrations are put in and the credential store is not needed for them.
    overrides.push_back(outlookCalendarServiceProvider.overrideWithValue(outlook));
    overrides.push_back(appleCalendarServiceProvider.overrideWithValue(apple));

    for (const Row& row : imports) {
        graph().read(*row.connection); // created: disconnected until the stores have answered
        // The restore runs as a coroutine after the notifier was created; without a turn of the
        // event loop the next read would still give the disconnected state.
        processEvents();
        EXPECT_EQ(graph().read(*row.connection), ConnectionState::connected(row.connection->name()))
            << row.connection->name().toStdString();
    }
    // Unlike the rows above, these two are read without running the event loop first, so they have
    // to be connected by the time the read returns.
    EXPECT_EQ(graph().read(outlookConnectionProvider), ConnectionState::connected(outlook->accountEmail));
    EXPECT_EQ(graph().read(appleCalendarConnectionProvider), ConnectionState::connected(apple->accountEmail));
}

// Answers `isConnected` when the test opens the gate, or fails then.
class SlowImportService final : public TaskImportIntegration {
  public:
    // isConnected() stays suspended here until a test calls open(), which makes the time before
    // the answer observable.
    ManualGate gate;
    bool connected = true;
    // Looked at after the wait and ahead of `connected`, so with both set the check throws.
    bool fail = false;
    QCoro::Task<bool> isConnected() override {
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("keychain locked");
        co_return connected;
    }
    // Known even while the gate is closed, so a notifier that went by the name alone would show a
    // connection too early.
    std::optional<QString> connectedAccountName() const override { return QStringLiteral("ada"); }
    QCoro::Task<bool> connect(QString, QString) override { co_return false; }
    QCoro::Task<void> disconnect() override { co_return; }
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards() override {
        co_return std::vector<ExternalTaskCard>();
    }
};

TEST_F(IntegrationProvidersTest,
       AConnectionReadsDisconnectedUntilTheServiceAnswersAndAFailedCheckChangesNothing) {
    auto slack = std::make_shared<SlowImportService>();
    auto notion = std::make_shared<SlowImportService>();
    notion->fail = true;
    overrides.push_back(slackServiceProvider.overrideWithValue(slack));
    overrides.push_back(notionServiceProvider.overrideWithValue(notion));
    LogCapture log;

    std::vector<ConnectionState> seen;
    auto subscription = graph().listen(
        slackConnectionProvider, [&](const auto&, const ConnectionState& next) { seen.push_back(next); });
    // These reads create the notifiers and start both checks, which then wait at their gates. Both
    // must happen before the gates open.
    EXPECT_EQ(graph().read(slackConnectionProvider), ConnectionState{});
    EXPECT_EQ(graph().read(notionConnectionProvider), ConnectionState{});

    slack->gate.open();
    notion->gate.open();
    processEvents();
    // Exactly one change is heard: the restore goes straight from disconnected to connected,
    // without the connecting state that a user's own sign-in passes through.
    EXPECT_EQ(seen, std::vector<ConnectionState>{ConnectionState::connected(QStringLiteral("ada"))});
    EXPECT_EQ(graph().read(notionConnectionProvider), ConnectionState{});
    // The exception from the other check leaves its connection disconnected and is not logged as
    // an error.
    EXPECT_TRUE(log.at(AppLogger::Level::error).isEmpty()) << log.all().toStdString();
}

TEST_F(IntegrationProvidersTest, WithNothingStoredNothingIsConnected) {
    auto& g = graph();
    // These three providers have the same type, so their addresses fit one list; Teams is checked
    // separately below.
    for (const auto* provider : {&slackServiceProvider, &githubServiceProvider, &trelloServiceProvider}) {
        auto service = g.read(*provider);
        EXPECT_FALSE(awaitTask(service->isConnected()));
        EXPECT_FALSE(service->connectedAccountName());
    }
    // An empty first argument is answered with false and not with an exception.
    EXPECT_FALSE(awaitTask(g.read(teamsServiceProvider)->connect(QString(), QStringLiteral("token"))));
    // Written as try and catch because both the error type and its text are checked. FAIL() ends
    // the test if the call returns normally.
    try {
        awaitTask(g.read(teamsServiceProvider)->fetchImportableCards());
        FAIL();
    } catch (const TaskImportException& e) {
        EXPECT_EQ(e.type(), TaskImportErrorType::unauthorized);
        EXPECT_EQ(e.message(), QStringLiteral("Microsoft Teams is not connected"));
    }
    try {
        awaitTask(g.read(googleCalendarMultiAccountServiceProvider)
                      ->fetchEventsForDay(QStringLiteral("a1"), DateTime::local(2026, 3, 2)));
        FAIL();
    } catch (const CalendarIntegrationException& e) {
        EXPECT_EQ(e.type(), CalendarIntegrationErrorType::unauthorized);
        EXPECT_EQ(e.message(), QStringLiteral("Google Calendar account is not connected"));
    }
    try {
        awaitTask(g.read(gmailMultiAccountServiceProvider)->fetchImportableCards(QStringLiteral("a1")));
        FAIL();
    } catch (const TaskImportException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Gmail account is not connected"));
    }
    EXPECT_FALSE(awaitTask(g.read(outlookCalendarServiceProvider)->isConnected()));
    EXPECT_FALSE(awaitTask(g.read(appleCalendarServiceProvider)->isConnected()));
    EXPECT_TRUE(g.read(googleCalendarMultiAccountServiceProvider)->listAccounts().empty());
    EXPECT_EQ(g.read(gmailAccountStoreProvider)->provider(), QStringLiteral("gmail"));

    // Nothing connected: every sync service hands every task back as it came.
    Task task(
        {.id = QStringLiteral("t1"), .title = QStringLiteral("Plan"), .status = QStringLiteral("scheduled")});
    // A start and an end are set so that there is something to lose: an integration that cleared
    // them would be noticed in the loop below.
    task.scheduledStart = DateTime::local(2026, 3, 2, 9, 0);
    task.scheduledEnd = DateTime::local(2026, 3, 2, 10, 0);
    for (const auto& sync : g.read(taskSyncIntegrationsProvider)) {
        EXPECT_FALSE(awaitTask(sync->pushScheduledTask(task)).externalProvider);
        // Even the unscheduling push must return the start time as it was, since with nothing
        // connected there is no event to detach.
        EXPECT_EQ(awaitTask(sync->pushUnscheduledTask(task)).scheduledStart, task.scheduledStart);
        // These two return nothing to compare; it is enough that they finish without throwing
        // while not connected.
        awaitTask(sync->pushDeletedTask(task));
        awaitTask(sync->pullRemoteChanges());
    }
}

TEST_F(IntegrationProvidersTest, SyncTargetsAreEmptyWithoutARequestWhileNotConnected) {
    auto trello = std::make_shared<ScriptedTrelloSync>(store);
    // There is a board to be had, so an empty list below shows that the service was not asked, not
    // that it had nothing to offer.
    trello->boards = {TrelloBoard{QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("Roadmap")}};
    auto trelloImport = std::make_shared<RecordingTaskImportIntegration>();
    trelloImport->connected = false;
    overrides.push_back(trelloSyncServiceProvider.overrideWithValue(trello));
    overrides.push_back(trelloServiceProvider.overrideWithValue(trelloImport));

    EXPECT_TRUE(awaitTask(graph().readFuture(trelloSyncTargetsProvider)).empty());
    EXPECT_TRUE(awaitTask(graph().readFuture(githubSyncTargetsProvider)).empty()); // the service would throw
    EXPECT_EQ(trello->fetches, 0);

    // Connected later: the targets follow the connection and ask the service.
    trelloImport->connected = true;
    // Changing the flag on the service tells nobody. restore() asks it again and updates the
    // connection, and the sync targets, which follow the connection, are then fetched for the
    // first time: `fetches` goes from 0 to 1.
    awaitTask(graph().read(trelloConnectionProvider.notifier())->restore());
    EXPECT_EQ(awaitTask(graph().readFuture(trelloSyncTargetsProvider)), trello->boards);
    EXPECT_EQ(trello->fetches, 1);
}

TEST_F(IntegrationProvidersTest, AFailedSyncTargetFetchGivesAnErrorValue) {
    auto trello = std::make_shared<ScriptedTrelloSync>(store);
    trello->failure = TaskImportException(TaskImportErrorType::api, QStringLiteral("Trello API error 401"));
    overrides.push_back(trelloSyncServiceProvider.overrideWithValue(trello));
    // The recording integration is left as constructed and so reports a connection; the preceding
    // test had to switch `connected` off. Without a connection the fetch would be skipped and the
    // scripted failure not reached.
    overrides.push_back(
        trelloServiceProvider.overrideWithValue(std::make_shared<RecordingTaskImportIntegration>()));

    try {
        awaitTask(graph().readFuture(trelloSyncTargetsProvider));
        FAIL();
    } catch (const TaskImportException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Trello API error 401"));
    }
    // Waiting for the future throws, whereas a plain read does not: it returns the same failure as
    // an error value for the view to show.
    EXPECT_TRUE(graph().read(trelloSyncTargetsProvider).hasError());
}

TEST_F(IntegrationProvidersTest, ChoosingATrelloBoardStoresItPullsOnceAndThenRefreshes) {
    // Stored before the notifier is created, which takes its first value from this preference.
    store->setString(QStringLiteral("trello_dual_sync_board_id"), QStringLiteral("b0"));
    auto trello = std::make_shared<ScriptedTrelloSync>(store);
    overrides.push_back(trelloSyncServiceProvider.overrideWithValue(trello));
    auto target = graph().read(trelloDualSyncTargetProvider.notifier());
    EXPECT_EQ(graph().read(trelloDualSyncTargetProvider), QStringLiteral("b0"));
    const qint64 counter = graph().read(dashboardRefreshProvider);

    awaitTask(
        target->select(TrelloBoard{QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("Roadmap")}));
    // Lets a pull and a refresh that are still pending after select() finish, so that the counts
    // below are final.
    processEvents();
    EXPECT_EQ(graph().read(trelloDualSyncTargetProvider), QStringLiteral("b1"));
    EXPECT_EQ(store->getString(QStringLiteral("trello_dual_sync_list_id")), QStringLiteral("l1"));
    EXPECT_EQ(trello->pulls, 1);
    // One refresh for the choice, and it belongs to the pull: when the second pull fails further
    // down, the counter stays at this value.
    EXPECT_EQ(graph().read(dashboardRefreshProvider), counter + 1);

    // A board without open lists removes the list; a failed pull is logged and refreshes nothing.
    trello->failPulls = true;
    // Created after the first choice, so the single error expected at the end belongs to the
    // failed pull.
    LogCapture log;
    // The new board is stored although its pull fails, and the failure does not reach the caller
    // of select(). The old list id has to be removed, or list l1 of board b1 would be kept
    // together with board b2.
    awaitTask(target->select(TrelloBoard{std::nullopt, QStringLiteral("b2"), QStringLiteral("Ideas")}));
    processEvents();
    EXPECT_EQ(store->getString(QStringLiteral("trello_dual_sync_board_id")), QStringLiteral("b2"));
    EXPECT_FALSE(store->containsKey(QStringLiteral("trello_dual_sync_list_id")));
    EXPECT_EQ(trello->pulls, 2);
    EXPECT_EQ(graph().read(dashboardRefreshProvider), counter + 1);
    EXPECT_EQ(log.at(AppLogger::Level::error).size(), 1) << log.all().toStdString();
}

// No sync service is overridden here, so the choice passes through the graph's own one while
// GitHub is not connected; both the notifier and the preference must show it.
TEST_F(IntegrationProvidersTest, ChoosingAGithubRepositoryStoresItAndShowsIt) {
    EXPECT_EQ(graph().read(githubDualSyncTargetProvider), std::nullopt);
    awaitTask(graph().read(githubDualSyncTargetProvider.notifier())->select(QStringLiteral("ada/notes")));
    EXPECT_EQ(graph().read(githubDualSyncTargetProvider), QStringLiteral("ada/notes"));
    EXPECT_EQ(store->getString(QStringLiteral("github_dual_sync_repo")), QStringLiteral("ada/notes"));
}

} // namespace

} // namespace integration_providers_test
