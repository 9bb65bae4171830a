#pragma once

#include "services/mcp/mcp_task_server.h"

#include <QByteArray>

#include <optional>

// The JSON of one agent request body; none when it is not UTF-8 JSON or nests deeper than any
// agent does.
std::optional<McpTaskServer::Json> parseMcpMessage(const QByteArray& body);
