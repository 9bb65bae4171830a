// Runs the agent server as the app wires it (HTTP layer, tool server, task service) over a temporary
// database on a free loopback port, with a signed-in user and a fresh access token, then runs the
// given command with the server's address in MCP_URL and in place of every argument "{url}", the
// token in MCP_TOKEN and the header that carries it in place of every argument "{authorization}",
// and exits with the command's exit code. Outside clients check the server through it:
//
//     mcp_e2e_server node sdk_client.mjs
//     mcp_e2e_server curl -s -X POST {url} -H {authorization} -H 'Content-Type: application/json' -d '{"jsonrpc":...}'
#include "platform/async/clock.h"
#include "services/repository/app_repository.h"
#include "services/mcp/mcp_access_key.h"
#include "services/mcp/mcp_http_server.h"
#include "services/mcp/mcp_task_server.h"
#include "services/mcp/task_service_mcp_backend.h"
#include "services/tasks/task_service.h"
#include "utils/uuid.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList command = app.arguments().mid(1);
    if (command.isEmpty()) {
        std::fprintf(stderr, "usage: mcp_e2e_server <program> [arguments...]\n");
        return 2;
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "mcp_e2e_server: no temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    auto repository = std::make_shared<AppRepository>(folder.path());
    auto clock = SystemClock::shared();
    auto tasks = std::make_shared<TaskServiceMcpBackend>(std::make_shared<TaskService>(
        repository, TaskService::Integrations{},
        [] { return std::optional<QString>(QStringLiteral("e2e-user")); }, clock));
    int changes = 0;
    auto taskServer = std::make_shared<McpTaskServer>([tasks] { return tasks; }, [&changes] { ++changes; },
                                                      clock, [] { return Uuid::v4(); });
    const QString token = McpAccessKey::generate();
    McpHttpServer server(taskServer, 0, [token]() -> QCoro::Task<QByteArray> { co_return token.toLatin1(); });
    auto started = server.start(); // with the token at hand binding completes at once; the outcome is read below
    if (!server.isListening()) {
        std::fprintf(stderr, "mcp_e2e_server: the server did not start\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(server.serverPort());
    std::fprintf(stderr, "mcp_e2e_server: serving %s\n", qPrintable(url));

    const QString authorization = QStringLiteral("Authorization: Bearer ") + token;
    for (QString& argument : command) {
        if (argument == QLatin1String("{url}"))
            argument = url;
        else if (argument == QLatin1String("{authorization}"))
            argument = authorization;
    }
    const QString program = command.takeFirst();
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MCP_URL"), url);
    environment.insert(QStringLiteral("MCP_TOKEN"), token);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.setInputChannelMode(QProcess::ForwardedInputChannel);
    QObject::connect(&client, &QProcess::finished, &app, [&](int exitCode, QProcess::ExitStatus status) {
        app.exit(status == QProcess::NormalExit ? exitCode : 1);
    });
    // Queued, so a failure reported from inside start() still finds the event loop running.
    QObject::connect(
        &client, &QProcess::errorOccurred, &app,
        [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                std::fprintf(stderr, "mcp_e2e_server: could not start %s\n", qPrintable(program));
                app.exit(127);
            }
        },
        Qt::QueuedConnection);
    client.start(program, command);
    const int exitCode = app.exec();
    std::fprintf(stderr, "mcp_e2e_server: %d change(s) signalled, client exit code %d\n", changes, exitCode);
    return exitCode;
}
