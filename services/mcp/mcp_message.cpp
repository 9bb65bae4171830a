#include "services/mcp/mcp_message.h"

#include <QStringDecoder>

namespace {

// No agent nests a message this deeply; refusing it keeps copies of the value off a deep recursion.
constexpr int kMaxJsonDepth = 256;
struct TooDeep {};

} // namespace

std::optional<McpTaskServer::Json> parseMcpMessage(const QByteArray& body) {
    // Qt would replace broken sequences silently; a body that is not UTF-8 is not JSON text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    try {
        return McpTaskServer::Json::parse(
            body.constBegin(), body.constEnd(),
            [](int depth, McpTaskServer::Json::parse_event_t, McpTaskServer::Json&) {
                if (depth > kMaxJsonDepth)
                    throw TooDeep{};
                return true;
            });
    } catch (const McpTaskServer::Json::exception&) {
        // Syntax errors, and numbers too large for any type ("1e999"): the body is not a message.
        return std::nullopt;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}
