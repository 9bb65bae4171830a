#include "providers/calendar_sync_providers.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_calendar.h"
#include "fakes/fake_microsoft_graph.h"
#include "fakes/log_capture.h"
#include "fakes/recording_task_sync_integration.h"
#include "fakes/scripted_calendar_channel.h"
#include "provider_graph_fixture.h"
#include "providers/dashboard_refresh_notifier.h"
#include "services/integrations/apple_calendar_service.h"
#include "services/integrations/google_calendar_multi_account_service.h"

#include <gtest/gtest.h>

namespace calendar_sync_providers_test {

namespace {

using States = std::vector<ConnectionState>;

// The provider graph with the real calendar services over fakes of Google, Microsoft Graph and the
// host's calendar channel; the task trackers' sync services record what they are handed.
struct CalendarGraph : ProviderGraphFixture {
    FakeGoogleApis google;
    FakeGoogleCalendar googleCalendar{google};
    FakeMicrosoftGraph graph;
    ScriptedCalendarChannel host;
    LogCapture log;
    std::map<QString, std::shared_ptr<RecordingTaskSyncIntegration>> trackers;
    std::unique_ptr<ProviderContainer> container;

    CalendarGraph() {
        auto o = baseOverrides();
        o.push_back(googleCalendarMultiAccountServiceProvider.overrideWith(
            [this](Ref& ref) -> std::shared_ptr<MultiAccountCalendar> {
                return std::make_shared<GoogleCalendarMultiAccountService>(
                    ref.watch(googleAccountStoreProvider), std::make_shared<HttpClient>(), google.endpoints(),
                    FakeGoogleApis::client(), ref.watch(clockProvider), ref.watch(timerFactoryProvider));
            }));
        o.push_back(outlookCalendarClientProvider.overrideWith([this](Ref& ref) {
            return std::make_shared<OutlookCalendarService>(
                ref.watch(sharedPreferencesProvider), ref.watch(tokenStoreProvider), ref.watch(clockProvider),
                std::make_shared<HttpClient>(), graph.endpoints(), FakeMicrosoftGraph::kClientId);
        }));
        o.push_back(appleCalendarServiceProvider.overrideWith(
            [this](Ref& ref) -> std::shared_ptr<CalendarIntegration> {
                return std::make_shared<AppleCalendarService>(ref.watch(sharedPreferencesProvider),
                                                              &host.messenger);
            }));
        o.push_back(taskTrackerSyncIntegrationsProvider.overrideWith([this](Ref& ref) {
            SyncIntegrations list;
            for (const char* id :
                 {"todoist", "trello", "github", "asana", "jira", "linear", "monday", "notion"}) {
                RecordingTaskSyncIntegration::Options options;
                options.hasTwoWayTarget = true;
                auto tracker = std::make_shared<RecordingTaskSyncIntegration>(
                    QString::fromLatin1(id), ref.watch(appRepositoryProvider), clock, options);
                trackers[QString::fromLatin1(id)] = tracker;
                list.push_back(tracker);
            }
            return list;
        }));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }

    qint64 refreshes() { return container->read(dashboardRefreshProvider); }
    template <class N, class Run> States statesOf(NotifierProvider<N>& provider, Run run) {
        States seen;
        auto subscription =
            container->listen(provider, [&](const auto&, const ConnectionState& s) { seen.push_back(s); });
        run(*container->read(provider.notifier()));
        return seen;
    }
};

const ConnectionState kConnecting{ConnectionStatus::connecting};
const ConnectionState kDisconnected{};

} // namespace

TEST(CalendarSyncProviders, ATaskDroppedOnTheCalendarWithGoogleConnectedBecomesOneGoogleEventOnly) {
    CalendarGraph g;
    g.cloud.signIn(); // tasks are a signed-in account's
    const QString ada = QStringLiteral("ada@example.com");
    g.google.addAccount(ada);
    const FakeGoogleApis::Tokens tokens = g.google.issueTokens(ada);
    const IntegrationAccount account =
        awaitTask(g.container->read(googleAccountStoreProvider)
                      ->addAccount(tokens.accessToken, ada, 3600, tokens.refreshToken));
    g.container->read(googleCalendarMultiAccountServiceProvider)->setPrimaryDualSyncAccount(account.id);
    // Outlook is connected with two-way sync on too: it comes second and must leave the task alone.
    const FakeMicrosoftGraph::Tokens outlook = g.graph.issueTokens();
    g.credentials->seed(QStringLiteral("outlook_access_token"), outlook.accessToken);
    g.credentials->seed(QStringLiteral("outlook_refresh_token"), outlook.refreshToken);
    g.credentials->seed(QStringLiteral("outlook_expires_at"),
                        QString::number(g.clock->now().addSeconds(3600).millisecondsSinceEpoch()));
    g.preferences->setBool(QStringLiteral("outlook_dual_sync_enabled"), true);
    g.preferences->setBool(QStringLiteral("apple_calendar_dual_sync_enabled"), true);

    auto tasks = g.container->read(taskServiceProvider);
    const Task backlog = awaitTask(tasks->createTask(QStringLiteral("Write the report")));
    const DateTime start = DateTime::local(2026, 3, 3, 10);
    const Task copy =
        awaitTask(tasks->scheduleTaskCopy(backlog, start, start.addSeconds(3600), QStringLiteral("copy-1")));

    const std::vector<nlohmann::ordered_json> events = g.googleCalendar.events(ada);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["extendedProperties"]["private"]["quarnTaskId"], "copy-1");
    EXPECT_EQ(copy.externalProvider, QStringLiteral("google_calendar"));
    EXPECT_EQ(copy.externalEventId, QString::fromStdString(events[0]["id"].get<std::string>()));
    EXPECT_EQ(copy.externalAccountId, account.id);
    EXPECT_EQ(awaitTask(tasks->getTaskById(QStringLiteral("copy-1")))->externalEventId, copy.externalEventId);

    EXPECT_TRUE(g.graph.server().requests().empty());
    EXPECT_TRUE(g.host.calls.empty());
    for (const auto& [id, tracker] : g.trackers)
        EXPECT_EQ(tracker->outcomes(), QStringList{QStringLiteral("passed")}) << id.toStdString();
}

TEST(CalendarSyncProviders, TheOutlookConnectionTakesThePastedCodeAndShowsTheAccountsAddress) {
    CalendarGraph g;
    auto client = g.container->read(outlookCalendarClientProvider);
    EXPECT_EQ(g.container->read(outlookCalendarServiceProvider).get(), client.get());
    const QString code = g.graph.consent(client->buildAuthorizeUrl());

    const States seen = g.statesOf(outlookConnectionProvider, [&](OutlookConnectionNotifier& n) {
        EXPECT_TRUE(awaitTask(n.connect(QStringLiteral("  ") + code + QStringLiteral("\n"))));
    });
    EXPECT_EQ(seen, (States{kConnecting, ConnectionState::connected(*g.graph.mail)}));
    EXPECT_EQ(g.refreshes(), 1);

    awaitTask(g.container->read(outlookConnectionProvider.notifier())->disconnect());
    EXPECT_EQ(g.container->read(outlookConnectionProvider), kDisconnected);
    EXPECT_EQ(g.refreshes(), 2);
    EXPECT_FALSE(awaitTask(client->isConnected()));

    // The address could not be read: the tokens are stored, so the account is connected, unlabelled.
    g.graph.server().on("GET", "/v1.0/me", ScriptedResponse::dropped());
    const QString again = g.graph.consent(client->buildAuthorizeUrl());
    const States unlabelled = g.statesOf(outlookConnectionProvider, [&](OutlookConnectionNotifier& n) {
        EXPECT_TRUE(awaitTask(n.connect(again)));
    });
    EXPECT_EQ(unlabelled, (States{kConnecting, ConnectionState::connected(std::nullopt)}));
    EXPECT_FALSE(g.log.contains(AppLogger::Level::warning, "connect failed"));
    EXPECT_TRUE(awaitTask(client->isConnected()));
    EXPECT_EQ(g.refreshes(), 3);
    for (const QString& secret : g.graph.secrets())
        EXPECT_FALSE(g.log.all().contains(secret));
}

TEST(CalendarSyncProviders, TheAppleCalendarConnectsWhenTheHostGrantsAccessAndNotWhereNobodyAnswers) {
    CalendarGraph g;
    g.host.answer(QStringLiteral("requestAccess"), true);
    const States seen = g.statesOf(appleCalendarConnectionProvider, [](CalendarConnectionNotifier& n) {
        EXPECT_TRUE(awaitTask(n.connect()));
    });
    EXPECT_EQ(seen, (States{kConnecting, ConnectionState::connected(std::nullopt)}));
    EXPECT_EQ(g.refreshes(), 1);
    awaitTask(g.container->read(appleCalendarConnectionProvider.notifier())->disconnect());
    EXPECT_FALSE(g.preferences->getBool(QStringLiteral("apple_calendar_connected")));
    EXPECT_EQ(g.refreshes(), 2);

    // A host without the calendar: the connect fails, is logged, and leaves it disconnected.
    g.host.answers.clear();
    const States refused = g.statesOf(appleCalendarConnectionProvider, [](CalendarConnectionNotifier& n) {
        EXPECT_FALSE(awaitTask(n.connect()));
    });
    EXPECT_EQ(refused, (States{kConnecting, kDisconnected}));
    EXPECT_EQ(g.log.at(AppLogger::Level::warning),
              QStringList{QStringLiteral("[Providers] Calendar integration connect failed")});
    EXPECT_EQ(g.refreshes(), 2);
}

} // namespace calendar_sync_providers_test
