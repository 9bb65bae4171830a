/*
 * Runs the MCP task server through its providers on a local port and talks to it over real HTTP.
 * Each test has its own container with in-memory preferences and credentials and a fake task
 * backend. Reading mcpServerProvider builds the server, and switching the setting off and on
 * replaces it. The tests judge the effects by the port, the refresh counter, the backend's tasks,
 * the status and the log.
 */
#include "providers/mcp_providers.h"

#include "fakes/await_task.h"
#include "fakes/fake_mcp_task_backend.h"
#include "fakes/log_capture.h"
#include "platform/http/http_client.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace mcp_providers_test {

namespace {

using Json = McpTaskServer::Json;

// A port nobody listens on right now.
qint64 freePort() {
    // Listening on port 0 lets the system choose a port, and the probe gives it up when it goes
    // out of scope. A result of 0 means that no port could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Tries to bind the port and releases it on return, so the check itself does not keep it occupied.
// port has to lie within 0 to 65535, or the cast would cut it.
bool portIsFree(qint64 port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

class McpProvidersTest : public ::testing::Test {
  protected:
    // These members are declared before the container because its initialiser uses them.
    // Destruction runs the other way round, so the container goes first.
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    // What the task-service seam hands out; the test swaps it to stand for a rebuilt task service.
    std::shared_ptr<FakeMcpTaskBackend> backend = std::make_shared<FakeMcpTaskBackend>(clock);
    qint64 port = freePort();
    // The stores and the port are handed over as they are now. The backend override instead reads
    // the member each time it runs, so a replaced backend is picked up once its provider is
    // invalidated.
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        credentialStoreProvider.overrideWithValue(credentials),
        mcpServerPortProvider.overrideWithValue(port),
        mcpTaskBackendProvider.overrideWith(
            [this](Ref&) -> std::shared_ptr<McpTaskBackend> { return backend; }),
    });

    // Waits for the setter to finish, so a test can check the server right after the call.
    void setEnabled(bool enabled) {
        awaitTask(container->read(mcpServerEnabledProvider.notifier())->setEnabled(enabled));
    }
    qint64 refreshes() { return container->read(dashboardRefreshProvider); }
    QByteArray token() { return awaitTask(container->read(mcpAccessKeyProvider)->token()).toLatin1(); }

    // One tools/call over HTTP to the server the provider runs.
    Json callTool(const std::string& name, const Json& arguments) {
        const Json message = {{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "tools/call"},
                              {"params", {{"name", name}, {"arguments", arguments}}}};
        HttpClient client;
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port));
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token()}};
        request.body = QByteArray::fromStdString(message.dump());
        const HttpResponse response = awaitTask(client.send(request));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. A tool's own error is in the body, where callers look for
        // isError.
        EXPECT_EQ(response.status, 200);
        return Json::parse(response.body.toStdString());
    }
};

TEST_F(McpProvidersTest, TheDefaultsAreTheConfiguredPortAndAConnector) {
    // Built without overrides, so it shows the providers' own defaults and not the fixture's port.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(mcpServerPortProvider), 8590);
    const auto connector = plain.read(agentConnectorProvider);
    ASSERT_NE(connector, nullptr);
    // A second read must give the same object, so the connector is built once per container.
    EXPECT_EQ(plain.read(agentConnectorProvider), connector);
}

TEST_F(McpProvidersTest, SwitchedOnTheServerListensAndAChangeRefreshesOnce) {
    ASSERT_NE(port, 0);
    const auto server = container->read(mcpServerProvider);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(server->serverPort(), port);

    // Taken once the server is up, so that only the tool calls below can change the count.
    const qint64 before = refreshes();
    const Json created = callTool("create_task", {{"title", "Plan"}});
    EXPECT_FALSE(created["result"].contains("isError")) << created.dump();
    EXPECT_EQ(backend->changes(), QStringList{QStringLiteral("createTask")});
    EXPECT_EQ(refreshes(), before + 1);
    callTool("list_backlog", Json::object());
    EXPECT_EQ(refreshes(), before + 1); // reads refresh nothing
}

TEST_F(McpProvidersTest, TheTaskServiceIsLookedUpPerRequestWithoutRestartingTheServer) {
    const auto server = container->read(mcpServerProvider);
    callTool("create_task", {{"title", "Old"}});

    // A new task service (as after an account reset) is used by the next request; the server stays.
    auto replaced = backend;
    // Assigning the member does not reach the container by itself; the invalidation below makes
    // the override run again. The first backend stays alive through replaced for the last check.
    backend = std::make_shared<FakeMcpTaskBackend>(clock);
    container->invalidate(mcpTaskBackendProvider);
    callTool("create_task", {{"title", "New"}});

    EXPECT_EQ(container->read(mcpServerProvider), server);
    EXPECT_TRUE(server->isListening());
    ASSERT_EQ(backend->tasks.size(), 1u);
    EXPECT_EQ(backend->tasks[0].title, QStringLiteral("New"));
    // Still only "Old": the second request did not reach the first backend.
    EXPECT_EQ(replaced->tasks.size(), 1u);
}

TEST_F(McpProvidersTest, SwitchingOffStopsTheServerAndSwitchingOnBindsANewOne) {
    // Keeping this pointer lets the test question the old server after the provider has dropped
    // it.
    const auto first = container->read(mcpServerProvider);
    ASSERT_TRUE(first->isListening());

    setEnabled(false);
    EXPECT_EQ(container->read(mcpServerProvider), nullptr);
    EXPECT_FALSE(first->isListening());
    EXPECT_TRUE(portIsFree(port));

    // The provider is eager: the switch alone brings the server back, before anyone reads it.
    setEnabled(true);
    // Has to come before the next read of the provider, which could otherwise be what started the
    // server.
    EXPECT_FALSE(portIsFree(port));
    const auto second = container->read(mcpServerProvider);
    ASSERT_NE(second, nullptr);
    // first is still held, so its address cannot have been reused and differing pointers prove a
    // new server.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isListening());

    // The end of the run stops it too.
    container.reset();
    // The test still holds second, so the stop comes from disposing the container and not from the
    // last pointer going away.
    EXPECT_FALSE(second->isListening());
    EXPECT_TRUE(portIsFree(port));
}

TEST_F(McpProvidersTest, APortHeldElsewhereIsLoggedAndTheStatusSaysWhy) {
    QTcpServer holder;
    // The port has to be taken before the provider is first read, since that read makes the server
    // try to bind it.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    LogCapture log;

    const auto server = container->read(mcpServerProvider);
    // A failed start still yields a server object that does not listen, unlike the switched-off
    // state, which yields null.
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->isListening());
    const QStringList warnings = log.at(AppLogger::Level::warning);
    ASSERT_EQ(warnings.size(), 1) << log.all().toStdString();
    EXPECT_EQ(warnings[0], QStringLiteral("[Providers] Failed to start MCP server"));
    EXPECT_TRUE(log.all().contains(QString::number(port)));
    // Not shown as on at the address: the reason, which names the port, instead.
    const McpServerStatus status = container->read(mcpServerStatusProvider);
    EXPECT_EQ(status.state, McpServerStatus::State::unavailable);
    EXPECT_TRUE(status.reason.contains(QString::number(port))) << status.reason.toStdString();

    // Off and on again tries anew.
    holder.close();
    // The holder has let go of the port, so the server built when the switch comes back on can
    // bind it. In between, the status must read off and no longer unavailable.
    setEnabled(false);
    EXPECT_EQ(container->read(mcpServerStatusProvider).state, McpServerStatus::State::off);
    setEnabled(true);
    // Compared as a whole, so the earlier reason must be gone as well.
    EXPECT_EQ(container->read(mcpServerStatusProvider), (McpServerStatus{McpServerStatus::State::listening, {}}));
}

TEST_F(McpProvidersTest, TheAccessKeyIsMadeOnceAndKeptInTheCredentialStoreOnly) {
    const auto server = container->read(mcpServerProvider);
    ASSERT_TRUE(server->isListening());
    // Looked up before anything here calls token(), which shows that starting the server already
    // made the key.
    const std::optional<QString> kept = credentials->cached(McpAccessKey::kCredentialKey);
    ASSERT_TRUE(kept.has_value());
    // At 6 bits per character without padding, 32 bytes are 256 bits, and 256 / 6 rounded up is
    // 43.
    EXPECT_EQ(kept->size(), 43); // 32 random bytes
    EXPECT_EQ(token(), kept->toLatin1());
    EXPECT_FALSE(store->getKeys().contains(McpAccessKey::kCredentialKey));

    // A new run finds the same key; a request without it is refused.
    setEnabled(false);
    setEnabled(true);
    EXPECT_EQ(credentials->cached(McpAccessKey::kCredentialKey), kept);
    HttpClient client;
    // Sent by hand because callTool() always adds the Authorization header.
    const HttpResponse refused = awaitTask(client.send(
        {"POST", QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)), {{"Content-Type", "application/json"}},
         R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}));
    EXPECT_EQ(refused.status, 401);
    // The same server still answers a request that carries the key.
    EXPECT_EQ(callTool("list_backlog", Json::object())["result"]["content"][0]["type"], "text");
}

} // namespace

} // namespace mcp_providers_test
