/*
 * Runs the integrations screen's controllers against a container of recording and scripted
 * services, and checks tiles, dialogs, toasts and provider state. Most tests follow one path:
 * start a connect, let it suspend on a result the test holds, look at the busy state, then
 * complete the result and look at the tile. Several destroy the controller in the middle of that
 * path, because the outcome belongs to the container's notifiers and not to the screen. Tiles are
 * read again after each change, as a tile model is a snapshot.
 */
#include "controllers/integrations/integrations_controller.h"

#include "controllers/integrations/accounts_dialog_controller.h"
#include "controllers/integrations/sync_target_controller.h"
#include "controllers/integrations/token_connect_controller.h"
#include "fakes/fake_tracker_apis.h"
#include "fakes/qstring_printer.h"
#include "integrations_fixture.h"
#include "providers/settings_providers.h"

#include <gtest/gtest.h>

namespace integrations_controller_test {

namespace {

using T = IntegrationTile;

// Gives EXPECT_EQ its expected list through a call: the macro would split a bare braced list at
// its commas, because only parentheses protect them.
std::vector<T> listed(std::initializer_list<T> tiles) {
    return std::vector<T>(tiles);
}

// The graph is declared first, so it is built before the controller that refers to its container
// and destroyed after it. The controller sits in a unique_ptr so that a test can drop it, as when
// the screen closes, or replace it with one that has other hooks.
class IntegrationsControllerTest : public ::testing::Test {
  protected:
    IntegrationsGraph graph;
    std::unique_ptr<IntegrationsController> controller =
        std::make_unique<IntegrationsController>(*graph.container, graph.hooks());

    // The tile must be one that tokenTileKind has a value for, because the result is dereferenced
    // unchecked. The hooks come from the controller, so call this before a test resets it.
    std::unique_ptr<TokenConnectController> dialog(T tile) {
        return std::make_unique<TokenConnectController>(*graph.container, controller->hooks(),
                                                        *tokenTileKind(tile));
    }
};

TEST_F(IntegrationsControllerTest, TilesStandInTableOrderAndMoveUpOnlyOnceConnected) {
    IntegrationsGraph::settle();
    IntegrationSections sections = controller->sections();
    EXPECT_TRUE(sections.connected.empty());
    EXPECT_EQ(sections.available,
              listed({T::googleCalendar, T::appleCalendar, T::trello, T::github, T::asana, T::monday, T::jira,
                      T::linear, T::todoist, T::notion, T::slack, T::gmail}));

    // Gmail alone: its one account puts it in the connected section.
    const auto gmail = graph.container->read(gmailAccountsProvider.notifier());
    // The order matters: beginning the attempt creates the pending result that consent()
    // completes, and awaiting it before the consent would never finish.
    const AccountConnectionAttempt attempt = awaitTask(gmail->beginConnectAccount());
    graph.gmail->consent(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(awaitTask(gmail->awaitConnectAccount(attempt)));
    sections = controller->sections();
    EXPECT_EQ(sections.connected, listed({T::gmail}));
    EXPECT_EQ(sections.available.front(), T::googleCalendar);
    // Twelve tiles were available at the start; Gmail has moved up, which leaves eleven.
    EXPECT_EQ(sections.available.size(), 11u);
    EXPECT_EQ(controller->tile(T::gmail).subtitle, "1 connected");
    EXPECT_EQ(controller->tile(T::gmail).buttonLabel, "Manage");

    // A connect under way stays available, with the spinner in place of the button.
    auto hold = std::make_shared<AsyncResult<void>>();
    // While this result is unset the recording service's connect stays suspended, which gives the
    // test time to look at the busy tile.
    graph.services[T::asana]->hold = hold;
    // A QCoro task runs at once up to its first suspension, so the connect is already under way
    // here although nothing has awaited it yet.
    auto running = connectTokenTile(*graph.container, T::asana, {QStringLiteral("good-token")});
    EXPECT_EQ(controller->tile(T::asana).control, IntegrationTileModel::Control::busy);
    EXPECT_FALSE(controller->isConnected(T::asana));
    EXPECT_EQ(controller->sections().connected, listed({T::gmail}));
    hold->setValue();
    EXPECT_EQ(awaitTask(std::move(running)), TokenConnectOutcome::connected);
    // Asana connected after Gmail but is listed before it: the connected section also keeps table
    // order, not the order of connecting.
    EXPECT_EQ(controller->sections().connected, listed({T::asana, T::gmail}));
}

TEST_F(IntegrationsControllerTest, MicrosoftTilesAreNotBuiltWhileTheSwitchIsOff) {
    // The full table has fourteen tiles; leaving out Outlook Calendar and Teams gives the twelve
    // the controller shows.
    EXPECT_EQ(integrationTiles(true).size(), 14u);
    for (const IntegrationTileModel& tile : controller->tiles())
        EXPECT_TRUE(tile.tile != T::outlookCalendar && tile.tile != T::teams) << tile.key.toStdString();
    EXPECT_EQ(controller->tiles().size(), 12u);
}

// Each token tile: a refused token shows its own error line and keeps the dialog; the right one (with
// blanks around it) connects, closes the dialog and shows the account on the tile.
TEST_F(IntegrationsControllerTest, EachTokenDialogTellsItsOwnFailureAndConnectsWithTheTrimmedToken) {
    // The wording differs from service to service (token, API key, integration secret), so each
    // row spells out its full text. The account names are those the fixture gives its recording
    // services.
    const struct {
        T tile;
        const char* failure;
        const char* connectedAs;
        const char* disconnectKey;
    } cases[] = {
        {T::asana, "Could not connect Asana. Check your token and try again.", "Connected as Ada Asana",
         "asana-disconnect"},
        {T::monday, "Could not connect monday.com. Check your token and try again.",
         "Connected as Ada Monday", "monday-disconnect"},
        {T::linear, "Could not connect Linear. Check your API key and try again.", "Connected as Ada Linear",
         "linear-disconnect"},
        {T::todoist, "Could not connect Todoist. Check your token and try again.", "Connected as Ada Todoist",
         "todoist-disconnect"},
        {T::notion, "Could not connect Notion. Check your integration secret and try again.",
         "Connected as Ada Notion", "notion-disconnect"},
        {T::slack, "Could not connect Slack. Check your token and try again.", "Connected as ada.slack",
         "slack-disconnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tileTextWord(c.tile).toStdString());
        auto opening = dialog(c.tile);
        EXPECT_FALSE(opening->errorLine());
        // The fixture's services accept "good-token" only, so this one is refused. The same dialog
        // is used for the second attempt, which shows that a refusal does not end it.
        EXPECT_FALSE(awaitTask(opening->submit({QStringLiteral("wrong")})));
        EXPECT_EQ(opening->errorLine().value_or(QString()), c.failure);
        EXPECT_EQ(controller->tile(c.tile).buttonKey, tileControlWord(c.tile) + "-connect");

        EXPECT_TRUE(awaitTask(opening->submit({QStringLiteral("  good-token\n")})));
        const IntegrationTileModel tile = controller->tile(c.tile);
        EXPECT_EQ(tile.subtitle, c.connectedAs);
        EXPECT_EQ(tile.buttonKey, c.disconnectKey);
        EXPECT_TRUE(tile.connected);

        // Disconnecting brings the connect button back, so the whole cycle is covered for each
        // service.
        awaitTask(controller->disconnect(c.tile));
        EXPECT_EQ(controller->tile(c.tile).control, IntegrationTileModel::Control::connect);
    }
}

// A connect that never reached the service (no network) says so; one the service failed still asks to
// check the token.
TEST_F(IntegrationsControllerTest, AConnectWithoutANetworkSaysSoRatherThanBlameTheToken) {
    const struct {
        TaskImportErrorType failure;
        const char* line;
    } cases[] = {
        {TaskImportErrorType::offline, "Could not reach the service: check your network connection and try again."},
        {TaskImportErrorType::api, "Could not connect Asana. Check your token and try again."},
    };
    for (const auto& c : cases) {
        // The token submitted below is the accepted one, so the error line can depend only on the
        // type of failure set here.
        graph.services[T::asana]->connectFailure = TaskImportException(c.failure, QStringLiteral("failed"));
        auto opening = dialog(T::asana);
        EXPECT_FALSE(awaitTask(opening->submit({QStringLiteral("good-token")})));
        EXPECT_EQ(opening->errorLine().value_or(QString()), c.line);
        EXPECT_FALSE(controller->tile(T::asana).connected);
    }
}

TEST_F(IntegrationsControllerTest, AConnectedServiceWithoutANameShowsItsDescription) {
    // With no account name there is nothing to put after "Connected as", so the subtitle falls
    // back to the tile's description. The connected flag, not the subtitle, is therefore what
    // tells whether a tile is connected.
    graph.services[T::asana]->accountName.reset();
    EXPECT_TRUE(awaitTask(dialog(T::asana)->submit({QStringLiteral("good-token")})));
    EXPECT_EQ(controller->tile(T::asana).subtitle, "Import your assigned tasks into the backlog");
    EXPECT_TRUE(controller->tile(T::asana).connected);
}

// The dialog (or the whole screen) goes while the connect runs: the notifier still gets the outcome.
TEST_F(IntegrationsControllerTest, AConnectOutlivesItsDialogAndItsScreen) {
    auto hold = std::make_shared<AsyncResult<void>>();
    graph.services[T::todoist]->hold = hold;
    auto opening = dialog(T::todoist);
    auto running = opening->submit({QStringLiteral("good-token")});
    // Both controllers go while the connect is suspended on the hold, so what runs after the
    // resumption must not touch either of them. The checks below read the container, which is
    // still alive.
    opening.reset();
    controller.reset();
    hold->setValue();
    EXPECT_TRUE(awaitTask(std::move(running)));
    EXPECT_TRUE(graph.container->read(todoistConnectionProvider).isConnected());
    EXPECT_TRUE(graph.container->read(connectedTaskSourcesProvider).contains(QStringLiteral("todoist")));
}

// A Jira token goes only to an https site: anything else is refused before a request is made.
TEST_F(IntegrationsControllerTest, JiraRefusesASiteThatIsNotHttpsBeforeSendingAnything) {
    FakeTrackerApis apis;
    // The sites are the fake server's own address, a host without a scheme and an empty string.
    // The email and token are the fake's own, so the site is the only thing left to refuse. Using
    // the server's address matters: a request sent in spite of the refusal would land in its log.
    for (const QString& site : {apis.base().toString(), QStringLiteral("team.atlassian.net"), QString()}) {
        auto opening = dialog(T::jira);
        EXPECT_FALSE(
            awaitTask(opening->submit({site, FakeTrackerApis::kJiraEmail, FakeTrackerApis::kJiraToken})))
            << site.toStdString();
        EXPECT_EQ(
            opening->errorLine().value_or(QString()),
            "Enter your Jira site address starting with https:// (e.g. https://your-team.atlassian.net).");
    }
    EXPECT_TRUE(apis.server().requests().empty());
    EXPECT_EQ(graph.container->read(jiraConnectionProvider).status, ConnectionStatus::disconnected);
    // The counterpart to the refusals: an https address passes, also with a slash at the end.
    EXPECT_TRUE(isSecureSiteAddress(QStringLiteral("https://team.atlassian.net/")));
}

TEST_F(IntegrationsControllerTest, TrelloSignInConnectsWithTheTokenTheBrowserGave) {
    auto flow = controller->connectTrello();
    // Lets the flow get as far as opening the browser, where it waits for the token.
    IntegrationsGraph::settle();
    EXPECT_TRUE(controller->isBusy(T::trello));
    EXPECT_EQ(controller->tile(T::trello).control, IntegrationTileModel::Control::busy);
    ASSERT_EQ(graph.opened.size(), 1);
    // Stands for the browser's answer. It equals the token the recording Trello service accepts,
    // so the connect that follows succeeds.
    graph.trelloSignIn->token->setValue(std::optional<QString>(QStringLiteral("good-token")));
    awaitTask(std::move(flow));
    EXPECT_FALSE(controller->isBusy(T::trello));
    const IntegrationTileModel tile = controller->tile(T::trello);
    EXPECT_EQ(tile.subtitle, "Connected as adatrello");
    // Connecting the account and choosing what to sync are separate steps: the target row appears
    // with the connection, but no board is selected yet.
    ASSERT_TRUE(tile.target);
    EXPECT_EQ(tile.target->status, "Not syncing a Trello board yet");
    EXPECT_EQ(tile.target->buttonLabel, "Choose board");
    EXPECT_TRUE(graph.toasts.isEmpty());
}

TEST_F(IntegrationsControllerTest, TrelloWithoutABrowserCancelsTheSignInAndSaysSo) {
    // The openUrl hook now answers false. The flow has to cancel the sign-in itself, because no
    // browser will ever deliver a token, and it must stop before it calls the service's connect.
    graph.browserOpens = false;
    awaitTask(controller->connectTrello());
    EXPECT_EQ(graph.trelloSignIn->cancelled, 1);
    EXPECT_EQ(graph.services[T::trello]->calls.count(QStringLiteral("connect")), 0);
    EXPECT_EQ(graph.toasts,
              QStringList{"Could not connect Trello. Check your API key and token and try again."});
    EXPECT_EQ(controller->tile(T::trello).control, IntegrationTileModel::Control::connect);

    graph.toasts.clear();
    // The second failure comes earlier: begin() throws before there is a pending sign-in to
    // cancel. The browser is allowed again, so the single toast can come only from the failed
    // start.
    graph.trelloSignIn->failsToStart = true;
    graph.browserOpens = true;
    awaitTask(controller->connectTrello());
    EXPECT_EQ(graph.toasts.size(), 1);
    EXPECT_FALSE(controller->isBusy(T::trello));
}

TEST_F(IntegrationsControllerTest, TrelloSignInFinishedAfterTheScreenWentConnectsWithoutAToast) {
    auto flow = controller->connectTrello();
    IntegrationsGraph::settle();
    // The sign-in is still waiting for its token at this point. The connection must still be
    // stored when the token comes, but there is no screen left to show a toast on.
    controller.reset();
    graph.trelloSignIn->token->setValue(std::optional<QString>(QStringLiteral("good-token")));
    awaitTask(std::move(flow));
    EXPECT_TRUE(graph.container->read(trelloConnectionProvider).isConnected());
    EXPECT_TRUE(graph.toasts.isEmpty());
}

// The device-code dialog answers the token (connected) or none (the polling is stopped, a toast).
TEST_F(IntegrationsControllerTest, GithubConnectsWithTheDialogsTokenAndFailsWithoutOne) {
    // The hook below captures both variables by reference, so the test can change the answer
    // between runs and read the code that was shown.
    std::optional<QString> answer;
    std::optional<QString> shownCode;
    IntegrationsHooks hooks = graph.hooks();
    hooks.askDeviceCode = [&](PendingAuthorization pending) -> QCoro::Task<std::optional<QString>> {
        shownCode = pending.userCode;
        co_return answer;
    };
    // Hooks are handed over at construction, so adding askDeviceCode takes a new controller. The
    // other hooks still write to the graph's lists.
    controller = std::make_unique<IntegrationsController>(*graph.container, hooks);

    awaitTask(controller->connectGithub());
    EXPECT_EQ(shownCode.value_or(QString()), "WDJB-MJHT");
    // An empty answer from the dialog ends the attempt, and the cancel stops the wait for a token
    // nobody will use.
    EXPECT_EQ(graph.githubSignIn->cancelled, 1);
    EXPECT_EQ(graph.toasts, QStringList{"Could not connect GitHub. Please try again."});
    EXPECT_FALSE(controller->isConnected(T::github));

    graph.toasts.clear();
    answer = QStringLiteral("good-token");
    // The cancel above completed the old result with no token. begin() hands out whatever the
    // field holds, so the second run needs a fresh, unset one.
    graph.githubSignIn->token = std::make_shared<AsyncResult<std::optional<QString>>>();
    awaitTask(controller->connectGithub());
    EXPECT_TRUE(graph.toasts.isEmpty());
    const IntegrationTileModel tile = controller->tile(T::github);
    EXPECT_EQ(tile.subtitle, "Connected as ada-gh");
    ASSERT_TRUE(tile.target);
    EXPECT_EQ(tile.target->buttonKey, "github-sync-target-button");
    EXPECT_EQ(tile.target->buttonLabel, "Choose repo");
}

TEST_F(IntegrationsControllerTest, AppleCalendarRefusedShowsItsToastAndGrantedConnects) {
    graph.apple->grantsAccess = false;
    awaitTask(controller->connectAppleCalendar());
    EXPECT_EQ(graph.toasts, QStringList{"Could not connect Apple Calendar. Please try again."});
    EXPECT_EQ(controller->tile(T::appleCalendar).buttonKey, "apple-calendar-connect");

    // Where the system offers no calendar, trying again cannot help: the toast says so.
    graph.toasts.clear();
    // Access is still refused here as well, so this also shows that a missing calendar decides the
    // wording before a refusal does.
    graph.apple->available = false;
    awaitTask(controller->connectAppleCalendar());
    EXPECT_EQ(graph.toasts, QStringList{"The system calendar is not available on this system."});
    graph.apple->available = true;

    graph.toasts.clear();
    graph.apple->grantsAccess = true;
    awaitTask(controller->connectAppleCalendar());
    EXPECT_TRUE(graph.toasts.isEmpty());
    const IntegrationTileModel tile = controller->tile(T::appleCalendar);
    EXPECT_EQ(tile.subtitle, "Connected");
    EXPECT_EQ(tile.buttonKey, "apple-calendar-disconnect");
}

TEST_F(IntegrationsControllerTest, AddingAGmailAccountOpensTheBrowserAndFailsWhenItCannot) {
    AccountsDialogController accounts(*graph.container, controller->hooks(),
                                      AccountsDialogController::Kind::gmail);
    graph.browserOpens = false;
    awaitTask(accounts.addAccount());
    // The attempt had begun when the browser failed to open, so it is cancelled and the dialog is
    // free for another try.
    EXPECT_EQ(graph.gmail->cancelled, 1);
    EXPECT_EQ(graph.toasts, QStringList{"Could not connect the Gmail account. Please try again."});
    EXPECT_FALSE(accounts.isBusy());

    graph.toasts.clear();
    graph.browserOpens = true;
    auto adding = accounts.addAccount();
    // consent() completes the attempt that addAccount() begins, so the flow must have reached its
    // wait first.
    IntegrationsGraph::settle();
    EXPECT_TRUE(accounts.isBusy());
    graph.gmail->consent(QStringLiteral("ada@example.com"));
    awaitTask(std::move(adding));
    EXPECT_FALSE(accounts.isBusy());
    ASSERT_EQ(accounts.accounts().size(), 1u);
    EXPECT_EQ(accounts.accounts().front().displayName, "ada@example.com");
    EXPECT_TRUE(graph.toasts.isEmpty());

    awaitTask(accounts.removeAccount(accounts.accounts().front().id));
    EXPECT_TRUE(accounts.accounts().empty());
}

TEST_F(IntegrationsControllerTest, AnAccountSignedInAfterItsDialogClosedIsAddedSilently) {
    auto accounts = std::make_unique<AccountsDialogController>(*graph.container, controller->hooks(),
                                                               AccountsDialogController::Kind::gmail);
    auto adding = accounts->addAccount();
    IntegrationsGraph::settle();
    // Closing the dialog does not cancel the attempt: the later consent still adds the account,
    // which the provider lists.
    accounts.reset();
    graph.gmail->consent(QStringLiteral("bob@example.com"));
    awaitTask(std::move(adding));
    EXPECT_EQ(graph.container->read(gmailAccountsProvider).size(), 1u);
    EXPECT_TRUE(graph.toasts.isEmpty());
}

TEST_F(IntegrationsControllerTest, ATargetListThatCannotBeReadShowsTheError) {
    // This connect succeeds, so the error expected below comes from loading the repositories and
    // not from the connection's state.
    EXPECT_TRUE(awaitTask(graph.container->read(githubConnectionProvider.notifier())->connect("good-token")));
    SyncTargetController targets(*graph.container, SyncTargetController::Kind::github);
    try {
        // Awaited only so that the provider has finished loading. Its exception is swallowed
        // because the same failure is read below, in the form the controller shows it.
        awaitTask(graph.container->readFuture(githubSyncTargetsProvider));
    } catch (...) {
    }
    const SyncTargetController::Candidates candidates = targets.candidates();
    EXPECT_FALSE(candidates.loading);
    EXPECT_EQ(candidates.error.value_or(QString()), "Error: GitHub is not connected");
    EXPECT_TRUE(candidates.items.empty());
}

TEST_F(IntegrationsControllerTest, TheTourIsDueUntilCompleted) {
    EXPECT_TRUE(controller->isTourDue());
    controller->completeTour();
    // completeTour() returns nothing to await, so the event loop has to run before the stored flag
    // is checked.
    IntegrationsGraph::settle();
    EXPECT_FALSE(controller->isTourDue());
    EXPECT_TRUE(graph.preferences->getBool("has_completed_tour_integrations").value_or(false));
    const std::vector<TourTarget> steps = IntegrationsController::tourTargets(false);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[3].key, "trello-tile");
    EXPECT_EQ(steps[2].align, TourAlign::top);
}

} // namespace

} // namespace integrations_controller_test
