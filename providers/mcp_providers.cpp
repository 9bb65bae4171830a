/*
 * Builds the agent server with its task backend, port and access key, and publishes its state. The
 * server's build starts it without waiting, and the status provider then reads the current state
 * and listens for later ones. Turning the switch off, or changing the port or key provider,
 * disposes the old server, which is detached from its listener before it is stopped.
 */
#include "providers/mcp_providers.h"

#include "providers/integration_providers.h"
#include "services/mcp/task_service_mcp_backend.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "services/shell/app_config.h"
#include "utils/uuid.h"

namespace {

const QString kMcpProvidersTag = QStringLiteral("Providers");

// Takes the key by value so that it stays alive while the token is being read.
QCoro::Task<QByteArray> tokenBytes(std::shared_ptr<McpAccessKey> key) {
    const QString token = co_await key->token();
    co_return token.toLatin1();
}

McpServerStatus statusOf(const McpHttpServer& server) {
    switch (server.state()) {
    case McpHttpServer::State::listening:
        return {McpServerStatus::State::listening, {}};
    case McpHttpServer::State::failed:
        return {McpServerStatus::State::unavailable, server.failure()};
    case McpHttpServer::State::idle:
        return {McpServerStatus::State::off, {}};
    case McpHttpServer::State::starting:
        break;
    }
    // Serves the `starting` case, which breaks out of the switch, and gives the function a result
    // on every path.
    return {McpServerStatus::State::starting, {}};
}

// A port that cannot be bound leaves the server built but not listening; the app runs on without it.
QCoro::Task<void> startServer(std::shared_ptr<McpHttpServer> server) {
    try {
        co_await server->start();
    } catch (...) {
        AppLogger::warning(kMcpProvidersTag, QStringLiteral("Failed to start MCP server"),
                           ErrorInfo::fromCurrentException());
    }
}

} // namespace

Provider<std::shared_ptr<McpTaskBackend>> mcpTaskBackendProvider{
    [](Ref& ref) -> std::shared_ptr<McpTaskBackend> {
        return std::make_shared<TaskServiceMcpBackend>(ref.watch(taskServiceProvider));
    },
    {.name = QStringLiteral("mcpTaskBackendProvider")}};

Provider<qint64> mcpServerPortProvider{[](Ref&) { return qint64(AppConfig::instance().mcpServerPort); },
                                       {.name = QStringLiteral("mcpServerPortProvider")}};

Provider<std::shared_ptr<McpHttpServer>> mcpServerProvider{
    [](Ref& ref) -> std::shared_ptr<McpHttpServer> {
        if (!ref.watch(mcpServerEnabledProvider))
            return nullptr;
        // The refresh counter is never disposed during a run; the task service is looked up per request.
        auto refresh = ref.read(dashboardRefreshProvider.notifier());
        auto taskServer = std::make_shared<McpTaskServer>(
            [ref]() mutable { return ref.read(mcpTaskBackendProvider); },
            [refresh] { refresh->triggerRefresh(); }, SystemClock::shared(), [] { return Uuid::v4(); });
        auto key = ref.watch(mcpAccessKeyProvider);
        auto server = std::make_shared<McpHttpServer>(taskServer, ref.watch(mcpServerPortProvider),
                                                      [key] { return tokenBytes(key); });
        // The task is not awaited, so the server is returned while it may still be starting.
        // `startServer` catches its own failures, so none is lost here, and its parameter keeps
        // the server alive until the start ends.
        startServer(server);
        // This callback holds a strong pointer, so the server still exists when it has to be
        // stopped.
        ref.onDispose([server] {
            // The status follows the next server (or none) from here, not this one's stop.
            server->setStateListener(nullptr);
            fireAndForget(server->stop(), kMcpProvidersTag, QStringLiteral("Failed to stop MCP server"));
        });
        return server;
    },
    {.name = QStringLiteral("mcpServerProvider"), .eager = true}};

Provider<std::shared_ptr<McpAccessKey>> mcpAccessKeyProvider{
    [](Ref& ref) { return std::make_shared<McpAccessKey>(ref.watch(credentialStoreProvider)); },
    {.name = QStringLiteral("mcpAccessKeyProvider")}};

NotifierProvider<McpServerStatusNotifier> mcpServerStatusProvider{
    [](Ref& ref) {
        const std::shared_ptr<McpHttpServer> server = ref.watch(mcpServerProvider);
        if (!server)
            return std::make_shared<McpServerStatusNotifier>(McpServerStatus{});
        // The server's start was already called when its provider was built, so it may be past
        // `starting` by now. Reading the state here catches what happened before the listener is
        // set.
        auto notifier = std::make_shared<McpServerStatusNotifier>(statusOf(*server));
        // Both captures are weak: the server holds this listener, so a strong pointer to itself
        // would be a cycle that keeps it alive, and a strong notifier would outlast its provider.
        server->setStateListener([weak = std::weak_ptr<McpServerStatusNotifier>(notifier),
                                  server = std::weak_ptr<McpHttpServer>(server)] {
            const auto n = weak.lock();
            const auto s = server.lock();
            if (n && s)
                n->set(statusOf(*s));
        });
        // A server that outlives this notifier gets its listener removed; one that is already gone
        // needs nothing.
        ref.onDispose([weak = std::weak_ptr<McpHttpServer>(server)] {
            if (const auto s = weak.lock())
                s->setStateListener(nullptr);
        });
        return notifier;
    },
    {.name = QStringLiteral("mcpServerStatusProvider")}};

Provider<std::shared_ptr<AgentConnector>> agentConnectorProvider{
    [](Ref&) { return std::make_shared<AgentConnector>(AgentConnector::userHome()); },
    {.name = QStringLiteral("agentConnectorProvider")}};
