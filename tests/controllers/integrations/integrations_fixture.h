/*
 * Builds the provider container that the integrations tests run against, with scripted sign-ins
 * and recording services, and keeps what the controllers send to their hooks. A scripted sign-in
 * hands out a shared result and leaves it unset, so the code under test suspends until the test
 * completes it with a token or an account. Cancelling completes the same result with an empty
 * optional, so a waiting flow ends either way. The callbacks keep pointers to these objects, so
 * the graph has to outlive the controllers and the flows that use them.
 */
#pragma once

#include "controllers/integrations/integrations_controller.h"
#include "fakes/await_task.h"
#include "fakes/recording_calendar_integration.h"
#include "fakes/recording_task_import_integration.h"
#include "providers/integration_read_models.h"
#include "providers/provider_graph_fixture.h"
#include "services/integrations/authorization_flow.h"
#include "services/integrations/multi_account_import.h"

#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

// A sign-in whose token the test hands over (or refuses); counts its cancels.
struct ScriptedSignIn final : AuthorizationFlow {
    // Shared with the flow that waits on it. begin() does not renew it, so after a cancel or a
    // finished sign-in a test has to put a new one here before the next run.
    std::shared_ptr<AsyncResult<std::optional<QString>>> token =
        std::make_shared<AsyncResult<std::optional<QString>>>();
    int begun = 0;
    int cancelled = 0;
    bool failsToStart = false;

    QCoro::Task<PendingAuthorization> begin() override {
        // Counted before the possible throw, so a start that fails is included.
        ++begun;
        if (failsToStart)
            throw std::runtime_error("no free port");
        PendingAuthorization pending;
        pending.address = QUrl(QStringLiteral("https://sign-in.example/authorize"));
        pending.userCode = QStringLiteral("WDJB-MJHT");
        pending.token = token;
        // The cancel callback keeps its own reference, so it completes the result of this attempt
        // even if the test has since replaced the field.
        auto result = token;
        pending.cancel = [this, result] {
            ++cancelled;
            result->setValue(std::optional<QString>());
        };
        co_return pending;
    }
};

// Gmail accounts in memory: a sign-in adds the account the test names when it lets it through.
struct ScriptedMailAccounts final : MultiAccountImport {
    std::vector<IntegrationAccount> accounts;
    // Null until beginConnectAccount() has run, and replaced on each new attempt. consent()
    // dereferences it, so a test must let an attempt begin first.
    std::shared_ptr<AsyncResult<std::optional<IntegrationAccount>>> pending;
    int cancelled = 0;

    std::vector<IntegrationAccount> listAccounts() const override { return accounts; }
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override {
        pending = std::make_shared<AsyncResult<std::optional<IntegrationAccount>>>();
        AccountConnectionAttempt attempt;
        attempt.authorizeUrl = QUrl(QStringLiteral("https://accounts.example/o/oauth2/auth"));
        attempt.account = pending;
        auto result = pending;
        attempt.cancel = [this, result] {
            ++cancelled;
            result->setValue(std::optional<IntegrationAccount>());
        };
        co_return attempt;
    }
    QCoro::Task<void> disconnectAccount(QString accountId) override {
        // Removes by id; an id that matches no account changes nothing and raises no error.
        std::erase_if(accounts, [&](const IntegrationAccount& a) { return a.id == accountId; });
        co_return;
    }
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString) override { co_return {}; }

    // The browser's consent: the account is stored, then the attempt ends with it.
    void consent(const QString& email) {
        IntegrationAccount account{email + QStringLiteral("-id"), QStringLiteral("gmail"), email, DateTime()};
        // Stored before the result is completed, so that whatever wakes up on the result already
        // finds the account in listAccounts().
        accounts.push_back(account);
        pending->setValue(std::optional<IntegrationAccount>(account));
    }
};

// The provider graph of the integrations screen: recording import services in place of the token
// services that take one token, scripted Trello and GitHub sign-ins and scripted Gmail accounts; the
// others (Jira, Teams, Google Calendar, Outlook) are the application's own, never connected. The
// system calendar is a recording one that grants access unless told otherwise.
struct IntegrationsGraph : ProviderGraphFixture {
    // Holds only the tiles set up with fake() below. Looking up another tile with the index
    // operator would insert a null pointer.
    std::map<IntegrationTile, std::shared_ptr<RecordingTaskImportIntegration>> services;
    std::shared_ptr<ScriptedSignIn> trelloSignIn = std::make_shared<ScriptedSignIn>();
    std::shared_ptr<ScriptedSignIn> githubSignIn = std::make_shared<ScriptedSignIn>();
    std::shared_ptr<ScriptedMailAccounts> gmail = std::make_shared<ScriptedMailAccounts>();
    std::shared_ptr<RecordingCalendarIntegration> apple = std::make_shared<RecordingCalendarIntegration>();
    std::unique_ptr<ProviderContainer> container;
    // What the hooks saw.
    QList<QUrl> opened;
    bool browserOpens = true;
    QStringList toasts;

    explicit IntegrationsGraph(std::vector<Override> extra = {}) {
        auto o = baseOverrides();
        // Keeps the concrete service in the map, where tests script it, and returns the same
        // object as the interface type for the provider override.
        const auto fake = [&](IntegrationTile tile, const char* name) {
            auto service = std::make_shared<RecordingTaskImportIntegration>();
            // Starts disconnected, so the tile begins in the available section and has to earn its
            // place by a connect.
            service->connected = false;
            service->accountName = QString::fromLatin1(name);
            service->acceptedToken = QStringLiteral("good-token");
            services[tile] = service;
            return std::shared_ptr<TaskImportIntegration>(service);
        };
        o.push_back(asanaServiceProvider.overrideWithValue(fake(IntegrationTile::asana, "Ada Asana")));
        o.push_back(mondayServiceProvider.overrideWithValue(fake(IntegrationTile::monday, "Ada Monday")));
        o.push_back(linearServiceProvider.overrideWithValue(fake(IntegrationTile::linear, "Ada Linear")));
        o.push_back(todoistServiceProvider.overrideWithValue(fake(IntegrationTile::todoist, "Ada Todoist")));
        o.push_back(notionServiceProvider.overrideWithValue(fake(IntegrationTile::notion, "Ada Notion")));
        o.push_back(slackServiceProvider.overrideWithValue(fake(IntegrationTile::slack, "ada.slack")));
        o.push_back(trelloServiceProvider.overrideWithValue(fake(IntegrationTile::trello, "adatrello")));
        o.push_back(githubServiceProvider.overrideWithValue(fake(IntegrationTile::github, "ada-gh")));
        o.push_back(
            trelloOAuthLoopbackProvider.overrideWithValue(std::shared_ptr<AuthorizationFlow>(trelloSignIn)));
        o.push_back(
            githubDeviceAuthProvider.overrideWithValue(std::shared_ptr<AuthorizationFlow>(githubSignIn)));
        apple->connected = false;
        o.push_back(
            appleCalendarServiceProvider.overrideWithValue(std::shared_ptr<CalendarIntegration>(apple)));
        o.push_back(
            gmailMultiAccountServiceProvider.overrideWithValue(std::shared_ptr<MultiAccountImport>(gmail)));
        o.insert(o.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(o));
    }

    IntegrationsHooks hooks() {
        IntegrationsHooks h;
        // The address is recorded even when the browser is said to fail. The flag is read at call
        // time, so a test can flip it after the controller has its hooks.
        h.openUrl = [this](const QUrl& url) {
            opened << url;
            return browserOpens;
        };
        h.globalToast = [this](const QString& text) { toasts << text; };
        return h;
    }

    // Lets queued resumptions and listeners run.
    static void settle() {
        // One pass can resume a coroutine that queues further work, so a single call may stop
        // halfway through a chain. Five passes cover short chains only; for a task at hand,
        // awaiting it is the firmer choice.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};
