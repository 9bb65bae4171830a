#pragma once

#include "services/mcp/agent_connector.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The notice the preferences screen shows for the outcome of connecting an agent: a text key
// with its named arguments, and for a missing Claude Code CLI the command line to copy, which holds
// no access key.
struct AgentConnectNotice {
    bool isError = false;
    QString textKey;
    std::vector<std::pair<QString, QString>> arguments; // name → value
    std::optional<QString> copyCommand;                 // offered with "preferences.mcp_connect_copy_command"
    std::optional<int> durationSeconds;                 // none: the toast's default

    static AgentConnectNotice forResult(McpAgent agent, const AgentConnectResult& result,
                                        const QString& serverName, const QString& url);
};
