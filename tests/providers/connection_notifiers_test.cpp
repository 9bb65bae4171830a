/*
 * Puts the connection notifiers of ten tracker and chat services through the same life: a refused
 * credential, an accepted one, two disconnects and an unreachable server. TrackerGraph builds a
 * provider container whose services talk to a fake of their APIs, and tokenRows() turns each
 * notifier into a row of callables, so one loop can serve them all. States are collected by a
 * container listener, refreshes are read from the dashboard counter, and the log and crash lines
 * are searched for the fake's secrets. The crash sink is process-wide, so a graph installs it on
 * construction and takes it out when destroyed.
 */
#include "providers/connection_notifiers.h"

#include "fakes/await_task.h"
#include "fakes/fake_tracker_apis.h"
#include "fakes/log_capture.h"
#include "fakes/recording_crash_sink.h"
#include "provider_graph_fixture.h"
#include "services/integrations/asana_service.h"
#include "services/integrations/github_service.h"
#include "services/integrations/linear_service.h"
#include "services/integrations/monday_service.h"
#include "services/integrations/notion_service.h"
#include "services/integrations/slack_service.h"
#include "services/integrations/task_import_exception.h"
#include "services/integrations/todoist_service.h"
#include "services/integrations/trello_service.h"

#include <gtest/gtest.h>

namespace connection_notifiers_test {

namespace {

using F = FakeTrackerApis;
using States = std::vector<ConnectionState>;

// The provider graph with the real import services, talking to the fake APIs.
struct TrackerGraph : ProviderGraphFixture {
    // Declared before the container and therefore destroyed after it. The override lambdas reach
    // it through `this` and the services are built with its address, so it has to outlive them.
    FakeTrackerApis apis;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<RecordingCrashSink> crashes = std::make_shared<RecordingCrashSink>();
    LogCapture log;

    // Makes an override that builds the real service with the fake's base address. The lambda
    // captures `this`, so a graph must stay where it was constructed. The return type is spelled
    // out because the provider deals in the interface pointer, while make_shared yields a pointer
    // to the concrete service.
    template <class Service> Override atFake(Provider<std::shared_ptr<TaskImportIntegration>>& provider) {
        return provider.overrideWith([this](Ref& ref) -> std::shared_ptr<TaskImportIntegration> {
            return std::make_shared<Service>(ref.watch(sharedPreferencesProvider),
                                             ref.watch(tokenStoreProvider), std::make_shared<HttpClient>(),
                                             apis.base());
        });
    }

    TrackerGraph() {
        // Installed before the container is built, so that reports made while providers are being
        // created are recorded too.
        AppLogger::setCrashReportSink(crashes);
        auto o = baseOverrides();
        o.push_back(atFake<AsanaService>(asanaServiceProvider));
        o.push_back(atFake<GithubService>(githubServiceProvider));
        o.push_back(atFake<LinearService>(linearServiceProvider));
        o.push_back(atFake<MondayService>(mondayServiceProvider));
        o.push_back(atFake<NotionService>(notionServiceProvider));
        o.push_back(atFake<SlackService>(slackServiceProvider));
        o.push_back(atFake<TodoistService>(todoistServiceProvider));
        o.push_back(atFake<TrelloService>(trelloServiceProvider));
        o.push_back(trelloApiKeyProvider.overrideWithValue(F::kTrelloKey));
        // Teams needs a clock, the fake's Microsoft endpoints and a client id, so it does not fit
        // the four constructor arguments that atFake passes. Jira has no override here at all: its
        // row hands the fake's address to connect() as the site.
        o.push_back(teamsServiceProvider.overrideWith([this](Ref& ref) {
            return std::make_shared<TeamsService>(
                ref.watch(sharedPreferencesProvider), ref.watch(tokenStoreProvider), ref.watch(clockProvider),
                std::make_shared<HttpClient>(), apis.microsoft(), F::kTeamsClientId);
        }));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
    // The sink belongs to the whole process; without this reset, later tests would go on reporting
    // into the sink of a finished graph.
    ~TrackerGraph() { AppLogger::setCrashReportSink(nullptr); }

    qint64 refreshes() { return container->read(dashboardRefreshProvider); }

    // Every state the connection went through while `run` ran.
    template <class N, class Run> States statesOf(NotifierProvider<N>& provider, Run run) {
        States seen;
        auto subscription =
            container->listen(provider, [&](const auto&, const ConnectionState& s) { seen.push_back(s); });
        run(*container->read(provider.notifier()));
        return seen;
    }

    // No credential of any service in what was logged or handed to crash reporting.
    void expectNoSecretsLeaked() {
        for (const QString& secret : apis.secrets()) {
            EXPECT_FALSE(log.all().contains(secret)) << secret.toStdString();
            EXPECT_FALSE(crashes->lines.join(QLatin1Char('\n')).contains(secret)) << secret.toStdString();
        }
    }
};

// States are compared whole, so a connecting state that still carried an account name would not
// equal this one.
const ConnectionState kConnecting{ConnectionStatus::connecting};
const ConnectionState kDisconnected{};

// One notifier of a token service: what it connects with and how.
struct TokenRow {
    // Serves twice: as the trace label of the row and as the expected log text, for example
    // "[Providers] Asana connect failed".
    const char* warning;
    // Holds an address, not a copy, so the provider must outlive the row; the rows point at the
    // global provider objects.
    const ProviderOf<ConnectionState>* state;
    // With `good` false the callable sends a credential the fake refuses, otherwise one it
    // accepts. The graph is passed in at the call, so a row keeps no state of its own, and the
    // graph must live until the returned task has finished.
    std::function<QCoro::Task<bool>(TrackerGraph&, bool good)> connect;
    std::function<QCoro::Task<void>(TrackerGraph&)> disconnect;
    // The account name the fake reports for the accepted credential, which the connected state
    // must show.
    QString account;
};

// Builds the row of a notifier whose connect() takes a single token. The provider is captured by
// reference because it is global; the token is captured by value because the parameter is gone
// once this function returns.
template <class N>
TokenRow tokenRow(NotifierProvider<N>& provider, const char* warning, QString token, QString account) {
    return {
        warning, &provider,
        [&provider, token](TrackerGraph& g, bool good) {
            return g.container->read(provider.notifier())->connect(good ? token : QStringLiteral("refused"));
        },
        [&provider](TrackerGraph& g) { return g.container->read(provider.notifier())->disconnect(); },
        account};
}

std::vector<TokenRow> tokenRows() {
    return {
        tokenRow(asanaConnectionProvider, "Asana connect failed", F::kAsanaToken, "Ada Asana"),
        tokenRow(mondayConnectionProvider, "monday.com connect failed", F::kMondayToken, "Ada Monday"),
        tokenRow(linearConnectionProvider, "Linear connect failed", F::kLinearKey, "Ada Linear"),
        tokenRow(todoistConnectionProvider, "Todoist connect failed", F::kTodoistToken, "Ada Todoist"),
        tokenRow(notionConnectionProvider, "Notion connect failed", F::kNotionToken, "Ada Notion"),
        tokenRow(slackConnectionProvider, "Slack connect failed", F::kSlackToken, "ada.slack"),
        tokenRow(githubConnectionProvider, "GitHub connect failed", F::kGithubToken, "ada-gh"),
        // The application's key goes with the token of the Trello sign-in.
        tokenRow(trelloConnectionProvider, "Trello connect failed", F::kTrelloToken, "adatrello"),
        {"Jira connect failed", &jiraConnectionProvider,
         [](TrackerGraph& g, bool good) {
             // The second argument is the site address, and this is how the Jira service gets to
             // the fake.
             return g.container->read(jiraConnectionProvider.notifier())
                 ->connect(F::kJiraEmail, g.apis.base().toString(),
                           good ? F::kJiraToken : QStringLiteral("refused"));
         },
         [](TrackerGraph& g) { return g.container->read(jiraConnectionProvider.notifier())->disconnect(); },
         "Ada Jira"},
        {"Microsoft Teams connect failed", &teamsConnectionProvider,
         [](TrackerGraph& g, bool good) {
             // Building the authorize URL starts the sign-in, and the fake's consent answers it
             // with a code. This happens for the bad attempt as well, so that refusal comes from
             // the wrong code and not from a sign-in that was never begun.
             const QString code =
                 g.apis.teamsConsent(g.container->read(teamsServiceProvider)->buildAuthorizeUrl());
             // As pasted, with blanks around it.
             return g.container->read(teamsConnectionProvider.notifier())
                 ->connect(good ? QStringLiteral("  ") + code + QStringLiteral("\n")
                                : QStringLiteral("M.C507_wrong"));
         },
         [](TrackerGraph& g) { return g.container->read(teamsConnectionProvider.notifier())->disconnect(); },
         "Ada Teams"},
    };
}

} // namespace

TEST(ConnectionNotifiers, AConnectRefreshesOnceWhenItSucceedsAndOnlyAFailureIsLogged) {
    for (const TokenRow& row : tokenRows()) {
        SCOPED_TRACE(row.warning);
        // A new graph for each row starts the refresh counter at 0 and the log empty, so the
        // numbers below are the same for each service.
        TrackerGraph g;
        // This read creates the notifier, which begins to restore a stored connection. The event
        // loop must run before the listener is attached, or the end of that restore could mix with
        // the recorded states.
        EXPECT_EQ(g.container->read(*row.state), kDisconnected);
        processEvents(); // the first restore finds nothing
        States seen;
        auto subscription = g.container->listen(
            *row.state, [&](const auto&, const ConnectionState& s) { seen.push_back(s); });

        // Refused: connecting, then disconnected; no refresh, nothing logged.
        EXPECT_FALSE(awaitTask(row.connect(g, false)));
        EXPECT_EQ(seen, (States{kConnecting, kDisconnected}));
        EXPECT_EQ(g.refreshes(), 0);
        EXPECT_TRUE(g.log.lines().empty()) << g.log.all().toStdString();

        // Accepted: connected with the stored account name, one refresh.
        seen.clear();
        EXPECT_TRUE(awaitTask(row.connect(g, true)));
        EXPECT_EQ(seen, (States{kConnecting, ConnectionState::connected(row.account)}));
        // The counter over the whole row reads 0 after the refusal, 1 after the connect, 2 and 3
        // after the two disconnects, and still 3 after the failed connect.
        EXPECT_EQ(g.refreshes(), 1);

        // Disconnected, one refresh; again while disconnected, one more.
        awaitTask(row.disconnect(g));
        EXPECT_EQ(g.container->read(*row.state), kDisconnected);
        EXPECT_EQ(g.refreshes(), 2);
        awaitTask(row.disconnect(g));
        EXPECT_EQ(g.refreshes(), 3);

        // Out of reach: one warning with the service's text, disconnected, no refresh.
        g.apis.down = true;
        seen.clear();
        EXPECT_FALSE(awaitTask(row.connect(g, true)));
        EXPECT_EQ(seen, (States{kConnecting, kDisconnected}));
        EXPECT_EQ(g.refreshes(), 3);
        // The log covers the whole life of the graph and the list is compared exactly, so this
        // also shows that the earlier steps of the row gave no warning.
        EXPECT_EQ(g.log.at(AppLogger::Level::warning),
                  QStringList{QStringLiteral("[Providers] ") + row.warning});
        g.expectNoSecretsLeaked();
    }
}

TEST(ConnectionNotifiers, AConnectionStoredByAnotherRunIsShownAndItsListingFollowsTheConnection) {
    TrackerGraph g;
    // Credential and name must be in the stores before the notifier is first read, because the
    // restore starts when it is created.
    g.credentials->seed(QStringLiteral("asana_token"), F::kAsanaToken);
    g.preferences->setString(QStringLiteral("asana_name"), QStringLiteral("Ada Asana"));
    g.apis.asanaWorkspaces = {{{"gid", "w1"}}};
    g.apis.asanaTasks[QStringLiteral("w1")] = {{{"gid", "a1"}, {"name", "Write"}}};
    g.container->read(asanaConnectionProvider);
    processEvents();
    EXPECT_EQ(g.container->read(asanaConnectionProvider),
              ConnectionState::connected(QStringLiteral("Ada Asana")));
    EXPECT_TRUE(g.apis.server().requests().empty()); // the stored credential was enough

    // A revoked token ends the connection the next time it is used; the tile shows it after the
    // user disconnects (the service tells nobody).
    awaitTask(g.container->read(tokenStoreProvider)
                  ->write(QStringLiteral("asana_token"), QStringLiteral("revoked")));
    // The fetch goes straight to the service, past the notifier. The fake refuses the overwritten
    // token, so the service throws, while the notifier keeps the state of its last restore.
    EXPECT_THROW(awaitTask(g.container->read(asanaServiceProvider)->fetchImportableCards()),
                 TaskImportException);
    EXPECT_TRUE(g.container->read(asanaConnectionProvider).isConnected());
    g.expectNoSecretsLeaked();
}

// No authorize URL was built, so there is no pending sign-in the code could belong to. The
// notifier answers false instead of throwing, and neither a request nor a log line results.
TEST(ConnectionNotifiers, ATeamsCodeWithoutASignInPageIsAPlainRefusal) {
    TrackerGraph g;
    auto teams = g.container->read(teamsConnectionProvider.notifier());
    EXPECT_FALSE(awaitTask(teams->connect(QStringLiteral("M.C507_pasted"))));
    EXPECT_EQ(teams->state(), kDisconnected);
    EXPECT_TRUE(g.log.lines().empty());
    EXPECT_TRUE(g.apis.server().requests().empty());
}

} // namespace connection_notifiers_test
