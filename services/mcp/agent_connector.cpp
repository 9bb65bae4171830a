#include "services/mcp/agent_connector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <QCoroProcess>

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

constexpr std::chrono::minutes kCommandTimeout{2};

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// A missing file reads as empty; a file that is not UTF-8 text is not ours to rewrite.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw failure(QStringLiteral("%1 is not UTF-8 text").arg(QDir::toNativeSeparators(path)));
    return text;
}

// All or nothing: a failed write leaves the old file as it was.
void writeText(const QString& path, const QByteArray& utf8) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size() || !file.commit())
        throw failure(
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

AgentConnector::AgentConnector(CommandRunner runCommand, QString homeDirectory)
    : m_runCommand(std::move(runCommand)), m_homeDirectory(std::move(homeDirectory)) {}

QString AgentConnector::label(McpAgent agent) {
    switch (agent) {
    case McpAgent::claudeCode:
        return QStringLiteral("Claude Code");
    case McpAgent::codex:
        return QStringLiteral("Codex");
    case McpAgent::cursor:
        return QStringLiteral("Cursor");
    case McpAgent::gemini:
        return QStringLiteral("Gemini CLI");
    }
    return {};
}

QStringList AgentConnector::claudeCodeAddArguments(const QString& serverName, const QString& url) {
    return {QStringLiteral("mcp"),
            QStringLiteral("add"),
            QStringLiteral("--scope"),
            QStringLiteral("user"),
            QStringLiteral("--transport"),
            QStringLiteral("http"),
            serverName,
            url};
}

QString AgentConnector::claudeCodeAddCommand(const QString& serverName, const QString& url) {
    return QStringLiteral("claude ") + claudeCodeAddArguments(serverName, url).join(QLatin1Char(' '));
}

QString AgentConnector::userHome() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERPROFILE");
#else
    return qEnvironmentVariable("HOME");
#endif
}

QCoro::Task<CommandResult> AgentConnector::runProcess(QString program, QStringList arguments) {
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        co_return CommandResult{127, {}, program + QStringLiteral(": command not found")};
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!co_await qCoro(process).start(executable, arguments))
        throw failure(QStringLiteral("Could not start %1: %2").arg(program, process.errorString()));
    if (!co_await qCoro(process).waitForFinished(kCommandTimeout)) {
        process.kill();
        co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
        throw failure(QStringLiteral("%1 did not finish in time").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw failure(QStringLiteral("%1 ended unexpectedly").arg(program));
    co_return CommandResult{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                            QString::fromLocal8Bit(process.readAllStandardError())};
}

QCoro::Task<AgentConnectResult> AgentConnector::connect(McpAgent agent, QString serverName,
                                                        QString url) const {
    std::optional<QString> error;
    try {
        switch (agent) {
        case McpAgent::claudeCode:
            co_return co_await connectClaudeCode(serverName, url);
        case McpAgent::codex:
            co_return connectCodex(serverName, url);
        case McpAgent::cursor:
            co_return addJsonServer(QStringLiteral(".cursor"), QStringLiteral("mcp.json"), serverName,
                                    QStringLiteral("url"), url);
        case McpAgent::gemini:
            co_return addJsonServer(QStringLiteral(".gemini"), QStringLiteral("settings.json"), serverName,
                                    QStringLiteral("httpUrl"), url);
        }
        error = QStringLiteral("Unknown agent");
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    co_return AgentConnectResult{AgentConnectStatus::failed, error};
}

QCoro::Task<AgentConnectResult> AgentConnector::connectClaudeCode(QString serverName, QString url) const {
    const CommandResult result =
        co_await m_runCommand(QStringLiteral("claude"), claudeCodeAddArguments(serverName, url));
    const QString output = (result.standardError + result.standardOutput).trimmed();
    if (result.exitCode == 0)
        co_return AgentConnectResult{AgentConnectStatus::connected, std::nullopt};
    // 127 is a shell's "command not found", 9009 the Windows command interpreter's.
    if (result.exitCode == 127 || result.exitCode == 9009)
        co_return AgentConnectResult{AgentConnectStatus::notInstalled, output};
    if (output.contains(QLatin1String("already exists")))
        co_return AgentConnectResult{AgentConnectStatus::connected, std::nullopt};
    co_return AgentConnectResult{AgentConnectStatus::failed, output};
}

std::optional<QString> AgentConnector::agentFolder(const QString& folderName) const {
    // Without a home folder the agent folders would be looked for relative to the working folder.
    const QFileInfo home(m_homeDirectory);
    if (m_homeDirectory.isEmpty() || home.isRelative() || !home.isDir())
        throw failure(QStringLiteral("The home folder could not be found"));
    const QString folder = QDir(m_homeDirectory).filePath(folderName);
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

AgentConnectResult AgentConnector::connectCodex(const QString& serverName, const QString& url) const {
    const std::optional<QString> folder = agentFolder(QStringLiteral(".codex"));
    if (!folder)
        return {AgentConnectStatus::notInstalled, std::nullopt};
    const QString path = QDir(*folder).filePath(QStringLiteral("config.toml"));
    const QString text = readText(path);
    // An existing table of that name is left as it is, whatever address it holds.
    if (text.contains(QStringLiteral("[mcp_servers.") + serverName + QLatin1Char(']')))
        return {AgentConnectStatus::connected, std::nullopt};
    const QString separator = text.isEmpty()                     ? QString()
                              : text.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n")
                                                                 : QStringLiteral("\n\n");
    const QString table = QStringLiteral("[mcp_servers.%1]\nurl = \"%2\"\n").arg(serverName, url);
    writeText(path, (text + separator + table).toUtf8());
    return {AgentConnectStatus::connected, std::nullopt};
}

AgentConnectResult AgentConnector::addJsonServer(const QString& folderName, const QString& fileName,
                                                 const QString& serverName, const QString& entryKey,
                                                 const QString& url) const {
    const std::optional<QString> folder = agentFolder(folderName);
    if (!folder)
        return {AgentConnectStatus::notInstalled, std::nullopt};
    const QString path = QDir(*folder).filePath(fileName);
    const QString text = readText(path);

    Json root = Json::object();
    if (!text.trimmed().isEmpty()) {
        try {
            root = Json::parse(text.toStdString());
        } catch (const Json::parse_error& e) {
            throw failure(
                QStringLiteral("%1 is not valid JSON: %2").arg(fileName, QString::fromUtf8(e.what())));
        }
    }
    if (!root.is_object())
        throw failure(QStringLiteral("%1 does not hold a JSON object").arg(fileName));

    // Other servers keep their order; an entry of the same name is replaced in its place.
    Json servers = Json::object();
    if (root.contains("mcpServers") && !root["mcpServers"].is_null()) {
        if (!root["mcpServers"].is_object())
            throw failure(QStringLiteral("\"mcpServers\" in %1 is not a JSON object").arg(fileName));
        servers = std::move(root["mcpServers"]);
    }
    servers[serverName.toStdString()] = Json{{entryKey.toStdString(), url.toStdString()}};
    root["mcpServers"] = std::move(servers);
    writeText(path, QByteArray::fromStdString(root.dump(2)));
    return {AgentConnectStatus::connected, std::nullopt};
}
