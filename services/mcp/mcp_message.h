#pragma once

#include "services/mcp/mcp_task_server.h"

#include <QByteArray>

#include <optional>

// The JSON of one agent request body. Throws std::runtime_error when the body is not UTF-8 (a
// failed request); none when it is not JSON or nests deeper than any agent does.
std::optional<McpTaskServer::Json> parseMcpMessage(const QByteArray& body);
