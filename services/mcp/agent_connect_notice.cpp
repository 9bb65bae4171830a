#include "services/mcp/agent_connect_notice.h"

AgentConnectNotice AgentConnectNotice::forResult(McpAgent agent, const AgentConnectResult& result,
                                                 const QString& serverName, const QString& url) {
    const QString label = AgentConnector::label(agent);
    switch (result.status) {
    case AgentConnectStatus::connected:
        return {false,
                QStringLiteral("preferences.mcp_connect_success"),
                {{QStringLiteral("agent"), label}},
                {},
                {}};
    case AgentConnectStatus::notInstalled:
        if (agent == McpAgent::claudeCode) {
            const QString command = AgentConnector::claudeCodeAddCommand(serverName, url);
            return {true,
                    QStringLiteral("preferences.mcp_connect_cli_missing"),
                    {{QStringLiteral("command"), command}},
                    command,
                    10};
        }
        return {true,
                QStringLiteral("preferences.mcp_connect_not_installed"),
                {{QStringLiteral("agent"), label}},
                {},
                {}};
    case AgentConnectStatus::failed:
        break;
    }
    return {true,
            QStringLiteral("preferences.mcp_connect_failed"),
            {{QStringLiteral("agent"), label}, {QStringLiteral("error"), result.detail.value_or(QString())}},
            {},
            {}};
}
