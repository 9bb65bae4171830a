// The agent server's request path on bytes from a client: the HTTP reader (the bytes arrive in two
// reads, split where the first byte says), then the JSON-RPC body through the task server over an
// in-memory task store. Nothing may crash; a request the reader takes must keep its promises.
#include "fakes/fake_mcp_task_backend.h"
#include "fakes/manual_clock.h"
#include "platform/http/http_request_reader.h"
#include "services/mcp/mcp_message.h"
#include "services/mcp/mcp_task_server.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

void serve(const HttpServerRequest& request) {
    if (request.body.size() > HttpRequestReader::maxBodyBytes)
        std::abort();
    std::optional<McpTaskServer::Json> message = parseMcpMessage(request.body);
    if (!message || !message->is_object())
        return;
    static auto clock = std::make_shared<ManualClock>();
    auto backend = std::make_shared<FakeMcpTaskBackend>(clock);
    backend->add(McpTask{QStringLiteral("t1"), QStringLiteral("Plan"), {}, QStringLiteral("backlog")});
    McpTaskServer server([backend] { return backend; }, [] {}, clock,
                         [] { return QStringLiteral("copy-1"); });
    // The in-memory store answers on the next turns of the event loop.
    QCoro::Task<std::optional<McpTaskServer::Json>> reply = server.handle(std::move(*message));
    for (int turn = 0; turn < 1000 && !reply.isReady(); ++turn)
        QCoreApplication::processEvents();
    if (!reply.isReady())
        std::abort(); // a request that never ends
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    HttpRequestReader reader;
    reader.feed(bytes.left(split));
    for (int part = 0; part < 2; ++part) {
        if (part == 1)
            reader.feed(bytes.mid(split));
        for (;;) {
            HttpRequestReader::Result next = reader.next();
            if (next.status != HttpRequestReader::Status::complete)
                break;
            serve(next.request);
        }
    }
    return 0;
}
