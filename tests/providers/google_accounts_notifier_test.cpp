/*
 * Runs the Google Calendar and Gmail account notifiers with their real multi-account services
 * against a fake of Google's endpoints. GoogleGraph registers two accounts with the fake, and its
 * connect() plays the sign-in from the opened attempt through the browser's consent to the
 * finished account. The tests then read the merged events and cards through settle() and compare
 * them with the account lists and the refresh counter. The last one gathers log and crash lines
 * over good and failing runs and looks in them for the secrets the fake handed out.
 */
#include "providers/gmail_accounts_notifier.h"
#include "providers/google_accounts_notifier.h"
#include "providers/integration_read_models.h"

#include "fakes/await_task.h"
#include "fakes/fake_google_apis.h"
#include "fakes/log_capture.h"
#include "fakes/recording_crash_sink.h"
#include "provider_graph_fixture.h"
#include "services/integrations/gmail_multi_account_service.h"
#include "services/integrations/google_calendar_multi_account_service.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace google_accounts_notifier_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kAda = QStringLiteral("ada@example.com");
const QString kBob = QStringLiteral("bob@example.com");

Json timed(const char* id, const char* start, const char* end) {
    // The doubled braces make `start` and `end` objects with one `dateTime` member; with single
    // braces the JSON library would build an array of two strings.
    return Json{{"id", id}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

// The provider graph with the real Google Calendar and Gmail services, talking to the fake.
struct GoogleGraph : ProviderGraphFixture {
    // Declared before the container so that it is destroyed after it; the services are built with
    // its endpoints.
    FakeGoogleApis google;
    std::unique_ptr<ProviderContainer> container;

    GoogleGraph() {
        // This makes the accounts known to the fake only. The application has none until a test
        // calls connect().
        google.addAccount(kAda);
        google.addAccount(kBob);
        auto o = baseOverrides();
        o.push_back(googleCalendarMultiAccountServiceProvider.overrideWith(
            [this](Ref& ref) -> std::shared_ptr<MultiAccountCalendar> {
                // Clock and timer factory come from the graph, so a test that advances the graph's
                // clock also moves time for token expiry and the like inside the service.
                return std::make_shared<GoogleCalendarMultiAccountService>(
                    ref.watch(googleAccountStoreProvider), std::make_shared<HttpClient>(), google.endpoints(),
                    FakeGoogleApis::client(), ref.watch(clockProvider), ref.watch(timerFactoryProvider));
            }));
        o.push_back(gmailMultiAccountServiceProvider.overrideWith(
            [this](Ref& ref) -> std::shared_ptr<MultiAccountImport> {
                return std::make_shared<GmailMultiAccountService>(
                    ref.watch(gmailAccountStoreProvider), std::make_shared<HttpClient>(), google.endpoints(),
                    FakeGoogleApis::client(), ref.watch(clockProvider), ref.watch(timerFactoryProvider));
            }));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }

    qint64 refreshes() { return container->read(dashboardRefreshProvider); }
    std::shared_ptr<GoogleAccountsNotifier> googleAccounts() {
        return container->read(googleAccountsProvider.notifier());
    }
    std::shared_ptr<GmailAccountsNotifier> gmailAccounts() {
        return container->read(gmailAccountsProvider.notifier());
    }

    // The accounts dialog's sequence: begin, the browser, then wait for the account.
    template <class Notifier> bool connect(Notifier& notifier, std::optional<QString> email) {
        // The attempt has to be kept: its address is what the browser opens, and the same object
        // is handed back to wait for the result. An empty `email` plays a user who declines, and
        // the result is then false.
        const AccountConnectionAttempt attempt = awaitTask(notifier.beginConnectAccount());
        // The browser's answer arrives before anybody waits for it, so the attempt has to hold it
        // until awaitConnectAccount() asks.
        awaitTask(google.consent(attempt.authorizeUrl, email));
        return awaitTask(notifier.awaitConnectAccount(attempt));
    }
    // Waits until the provider has a value or an error and then returns its AsyncValue. The
    // exception is swallowed because the same failure is held by the provider, where callers check
    // it with hasError().
    template <class T> AsyncValue<T> settle(const FutureProvider<T>& provider) {
        try {
            awaitTask(container->readFuture(provider));
        } catch (...) {
        }
        return container->read(provider);
    }
};

QStringList ids(const std::vector<ExternalCalendarEvent>& events) {
    QStringList out;
    for (const auto& e : events)
        out << e.id;
    return out;
}

} // namespace

TEST(GoogleAccountsNotifier, ConnectedAccountsAreListedAndTheirDayIsMergedByStart) {
    GoogleGraph g;
    // Ada is connected first but has the later event. Listing by account would give ada-10, bob-8,
    // bob-12; merging by start gives bob-8 at 08:00, ada-10 at 10:00 and bob-12 at 12:00.
    g.google.account(kAda).calendars = {{QStringLiteral("primary"),
                                         true,
                                         QStringLiteral("#a4bdfc"),
                                         {timed("ada-10", "2026-03-02T10:00:00Z", "2026-03-02T11:00:00Z")}}};
    g.google.account(kBob).calendars = {{QStringLiteral("primary"),
                                         true,
                                         QStringLiteral("#16a765"),
                                         {timed("bob-8", "2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z"),
                                          timed("bob-12", "2026-03-02T12:00:00Z", "2026-03-02T12:30:00Z")}}};
    auto notifier = g.googleAccounts();
    EXPECT_TRUE(notifier->state().accounts.empty());

    // ASSERT rather than EXPECT, because the account list is indexed further down and would be too
    // short after a failed sign-in.
    ASSERT_TRUE(g.connect(*notifier, kAda));
    EXPECT_EQ(g.refreshes(), 1);
    ASSERT_TRUE(g.connect(*notifier, kBob));
    EXPECT_EQ(g.refreshes(), 2);
    ASSERT_EQ(notifier->state().accounts.size(), 2u);
    EXPECT_EQ(notifier->state().accounts[1].displayName, kBob); // the new one at the end

    const auto day = g.settle(externalEventsForDayProvider(DateTime::local(2026, 3, 2)));
    ASSERT_TRUE(day.hasValue());
    EXPECT_EQ(ids(*day.valueOrNull()), QStringList({"bob-8", "ada-10", "bob-12"}));

    // A declined sign-in changes nothing.
    EXPECT_FALSE(g.connect(*notifier, std::nullopt));
    EXPECT_EQ(g.refreshes(), 2);
    EXPECT_EQ(notifier->state().accounts.size(), 2u);
}

TEST(GoogleAccountsNotifier, ThePrimaryTwoWaySyncAccountIsStoredShownAndClearedWithItsAccount) {
    GoogleGraph g;
    auto notifier = g.googleAccounts();
    ASSERT_TRUE(g.connect(*notifier, kAda));
    const QString ada = notifier->state().accounts.at(0).id;

    // The setter takes the id as given and does not check it against the list of accounts, so an
    // id that is not listed is shown all the same.
    awaitTask(notifier->setPrimaryDualSyncAccount(QStringLiteral("not-listed")));
    EXPECT_EQ(notifier->state().primaryDualSyncAccountId, QStringLiteral("not-listed"));
    awaitTask(notifier->clearPrimaryDualSyncAccount());
    EXPECT_FALSE(notifier->state().primaryDualSyncAccountId);
    awaitTask(notifier->setPrimaryDualSyncAccount(ada));
    // Read after the connect and the primary-account calls, so that the comparison below counts
    // the disconnect alone.
    const qint64 before = g.refreshes();

    awaitTask(notifier->disconnectAccount(ada));
    EXPECT_TRUE(notifier->state().accounts.empty());
    // The account removed was the primary one, so its id must go with it; otherwise the state
    // would name an account that is no longer listed.
    EXPECT_FALSE(notifier->state().primaryDualSyncAccountId);
    EXPECT_EQ(g.refreshes(), before + 1);
    EXPECT_EQ(g.google.requestsTo("POST", "/revoke").size(), 1u);
}

TEST(GmailAccountsNotifier, TheCardsOfEveryConnectedAccountComeInAccountOrder) {
    GoogleGraph g;
    g.google.account(kAda).starred = {Json{{"id", "a1"}, {"snippet", "From Ada"}}};
    g.google.account(kBob).starred = {Json{{"id", "b1"}, {"snippet", "From Bob"}}};
    auto notifier = g.gmailAccounts();
    // Read once before anything is connected. The later read gives cards, so the provider has to
    // follow the account list and may not keep this first empty answer.
    EXPECT_TRUE(g.settle(gmailImportableCardsProvider).valueOrNull()->empty());

    // Connected in the reverse of the order in which the fake knows them, so the expected b1, a1
    // can come only from the order of connection.
    ASSERT_TRUE(g.connect(*notifier, kBob));
    ASSERT_TRUE(g.connect(*notifier, kAda));
    EXPECT_EQ(g.refreshes(), 2);
    const auto cards = g.settle(gmailImportableCardsProvider);
    ASSERT_TRUE(cards.hasValue());
    ASSERT_EQ(cards.valueOrNull()->size(), 2u);
    EXPECT_EQ(cards.valueOrNull()->at(0).id, QStringLiteral("b1"));
    EXPECT_EQ(cards.valueOrNull()->at(1).id, QStringLiteral("a1"));
    EXPECT_TRUE(g.container->read(connectedTaskSourcesProvider).contains(QStringLiteral("gmail")));

    // Position 0 is the account connected first, the one with card b1. The disconnect adds one
    // refresh, taking the counter from 2 to 3.
    awaitTask(notifier->disconnectAccount(notifier->state().at(0).id));
    EXPECT_EQ(notifier->state().size(), 1u);
    EXPECT_EQ(g.refreshes(), 3);
}

TEST(GoogleIntegrationLogs, NoTokenCodeOrSecretEverReachesALogLineOrCrashReport) {
    // Log capture and crash sink live outside the inner block, so lines written while the graph is
    // torn down are searched as well.
    LogCapture log;
    auto crash = std::make_shared<RecordingCrashSink>();
    AppLogger::setCrashReportSink(crash);
    QStringList secrets;
    {
        GoogleGraph g;
        g.google.account(kAda).calendars = {
            {QStringLiteral("primary"),
             true,
             std::nullopt,
             {timed("ada-10", "2026-03-02T10:00:00Z", "2026-03-02T11:00:00Z")}}};
        g.google.account(kAda).starred = {Json{{"id", "a1"}, {"snippet", "From Ada"}}};
        auto calendars = g.googleAccounts();
        auto mail = g.gmailAccounts();
        ASSERT_TRUE(g.connect(*calendars, kAda));
        ASSERT_TRUE(g.connect(*mail, kAda));

        // Expired tokens are refreshed; reads succeed.
        g.google.expireAccessTokens(kAda);
        EXPECT_TRUE(g.settle(externalEventsForDayProvider(DateTime::local(2026, 3, 2))).hasValue());
        EXPECT_TRUE(g.settle(gmailImportableCardsProvider).hasValue());

        // Sign-ins that fail in every way the token endpoint can make them fail, answers that quote
        // tokens included.
        const QString quoted = g.google.issueTokens(kBob).accessToken;
        // In turn: a refusal with status 400, a success whose JSON breaks off after the token, a
        // success that has no access token, and a connection that drops.
        for (const ScriptedResponse& answer :
             {ScriptedResponse::json(400, R"({"error":"invalid_grant"})"),
              ScriptedResponse::json(200, ("{\"access_token\":\"" + quoted + "\",").toUtf8()),
              ScriptedResponse::json(200, ("{\"refresh_token\":\"" + quoted + "\"}").toUtf8()),
              ScriptedResponse::dropped()}) {
            g.google.server().on("POST", "/token", answer);
            EXPECT_FALSE(g.connect(*calendars, kBob));
        }

        // A refused refresh, an unreachable API, a failed revocation.
        g.google.refuseRefresh(kAda);
        g.google.expireAccessTokens(kAda);
        // The cards were already read successfully above; the refresh makes the provider fetch
        // again, now with an expired access token and a refused refresh.
        g.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
        EXPECT_TRUE(g.settle(gmailImportableCardsProvider).hasError());
        g.google.server().on("GET", "/calendar/v3/users/me/calendarList", ScriptedResponse::dropped());
        g.clock->advanceSeconds(600);
        EXPECT_TRUE(g.settle(externalEventsForDayProvider(DateTime::local(2026, 3, 2))).hasError());
        g.google.server().on("POST", "/revoke", ScriptedResponse::dropped());
        // The account is still listed although its refresh was refused, and the dropped revocation
        // does not make the disconnect throw, since awaitTask would pass that exception on.
        awaitTask(calendars->disconnectAccount(calendars->state().accounts.at(0).id));
        // Copied out at the end of the block, after the last token was issued and before the graph
        // and its fake are gone.
        secrets = g.google.secrets();
    }
    AppLogger::setCrashReportSink(nullptr);

    const QString written = log.all() + crash->lines.join(QLatin1Char('\n'));
    // Shows that the capture was really working: the searches for secrets below would all succeed
    // on an empty log.
    EXPECT_TRUE(log.contains(AppLogger::Level::warning, QStringLiteral("[GoogleOAuthLoopback]")));
    // Guards the loop in the same way, because with an empty list it would check nothing.
    ASSERT_GT(secrets.size(), 10);
    for (const QString& secret : secrets)
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();
    // The beginnings of the fake's tokens and codes are searched for too. This finds a token that
    // was cut short in a message, which a search for the whole value would miss.
    EXPECT_FALSE(written.contains(QStringLiteral("ya29.")));
    EXPECT_FALSE(written.contains(QStringLiteral("1//fake-refresh")));
    EXPECT_FALSE(written.contains(QStringLiteral("4/fake-code")));
    EXPECT_FALSE(written.contains(FakeGoogleApis::kClientSecret));
}

} // namespace google_accounts_notifier_test
