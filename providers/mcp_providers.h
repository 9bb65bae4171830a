#pragma once

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/mcp_server_status.h"
#include "services/mcp/agent_connector.h"
#include "services/mcp/mcp_access_key.h"
#include "services/mcp/mcp_http_server.h"
#include "services/mcp/mcp_task_backend.h"

#include <memory>

// The task service as the agent tools reach it. The agent server reads it at each request and never
// watches it, so a new task service (after an account reset) is used without restarting the server.
extern Provider<std::shared_ptr<McpTaskBackend>> mcpTaskBackendProvider;
// The port the agent server listens on: the configured agent port.
extern Provider<qint64> mcpServerPortProvider;
// The running agent server, or null while the agent-server switch is off. Switching it off stops the
// server; switching it on builds and starts a new one.
extern Provider<std::shared_ptr<McpHttpServer>> mcpServerProvider;
// The install's access key of the agent server, over the credential store.
extern Provider<std::shared_ptr<McpAccessKey>> mcpAccessKeyProvider;
// Whether the running agent server listens, or why it could not start.
extern NotifierProvider<McpServerStatusNotifier> mcpServerStatusProvider;
// Registers the agent server with the AI agents of the current user.
extern Provider<std::shared_ptr<AgentConnector>> agentConnectorProvider;
