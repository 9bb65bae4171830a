#include "services/mcp/agent_connector.h"

#include "platform/log/app_logger.h"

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

// All or nothing: a failed write leaves the old file as it was. The file holds the access token:
// only its owner may read it.
void writeText(const QString& path, const QByteArray& utf8) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(utf8) != utf8.size() || !file.commit())
        throw failure(
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

// A tool's output, as the user is shown it: never with the token in it.
QString outputOf(const CommandResult& result, const QString& accessToken) {
    QString output = (result.standardError + result.standardOutput).trimmed();
    if (!accessToken.isEmpty())
        output.replace(accessToken, AgentConnector::kHiddenToken);
    return output;
}

QString authorization(const QString& accessToken) {
    return QStringLiteral("Bearer ") + accessToken;
}

// A TOML basic string: the text between double quotes, with quotes and backslashes escaped.
QString tomlString(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The lines of the server's table and of its sub-tables ("[mcp_servers.<name>.…]"): from its header
// to the next other header, without the blank lines and comments before that one. None when absent.
std::optional<std::pair<qsizetype, qsizetype>> tomlTableLines(const QStringList& lines, const QString& header) {
    const QString subtables = header.chopped(1) + QLatin1Char('.');
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == header) {
            first = i;
            break;
        }
    if (first < 0)
        return std::nullopt;
    qsizetype end = first + 1;
    qsizetype lastContent = first;
    for (; end < lines.size(); ++end) {
        const QString line = lines[end].trimmed();
        if (line.startsWith(QLatin1Char('[')) && !line.startsWith(subtables))
            break;
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lastContent = end;
    }
    return std::make_pair(first, lastContent + 1);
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

QStringList AgentConnector::claudeCodeAddArguments(const QString& serverName, const QString& url,
                                                   const QString& accessToken) {
    return {QStringLiteral("mcp"),
            QStringLiteral("add"),
            QStringLiteral("--scope"),
            QStringLiteral("user"),
            QStringLiteral("--transport"),
            QStringLiteral("http"),
            QStringLiteral("--header"),
            QStringLiteral("Authorization: ") + authorization(accessToken),
            serverName,
            url};
}

QString AgentConnector::claudeCodeAddCommand(const QString& serverName, const QString& url,
                                             const QString& accessToken) {
    QStringList words;
    // The header holds blanks: quoted, as both shells of the platforms read it.
    for (const QString& argument : claudeCodeAddArguments(serverName, url, accessToken))
        words << (argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    return QStringLiteral("claude ") + words.join(QLatin1Char(' '));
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

QCoro::Task<AgentConnectResult> AgentConnector::connect(McpAgent agent, QString serverName, QString url,
                                                        QString accessToken) const {
    std::optional<QString> error;
    try {
        switch (agent) {
        case McpAgent::claudeCode:
            co_return co_await connectClaudeCode(serverName, url, accessToken);
        case McpAgent::codex:
            co_return connectCodex(serverName, url, accessToken);
        case McpAgent::cursor:
            co_return addJsonServer(QStringLiteral(".cursor"), QStringLiteral("mcp.json"), serverName,
                                    QStringLiteral("url"), url, accessToken);
        case McpAgent::gemini:
            co_return addJsonServer(QStringLiteral(".gemini"), QStringLiteral("settings.json"), serverName,
                                    QStringLiteral("httpUrl"), url, accessToken);
        }
        error = QStringLiteral("Unknown agent");
    } catch (const std::exception& e) {
        error = ErrorInfo::fromException(e).userMessage;
    }
    co_return AgentConnectResult{AgentConnectStatus::failed, error};
}

QCoro::Task<AgentConnectResult> AgentConnector::connectClaudeCode(QString serverName, QString url,
                                                                  QString accessToken) const {
    const CommandRunner run = m_runCommand;
    const QString claude = QStringLiteral("claude");
    const QStringList add = claudeCodeAddArguments(serverName, url, accessToken);
    const QStringList remove{QStringLiteral("mcp"), QStringLiteral("remove"), QStringLiteral("--scope"),
                             QStringLiteral("user"), serverName};
    CommandResult result = co_await run(claude, add);
    const QString output = outputOf(result, accessToken);
    if (result.exitCode == 0)
        co_return AgentConnectResult{AgentConnectStatus::connected, std::nullopt};
    // 127 is a shell's "command not found", 9009 the Windows command interpreter's.
    if (result.exitCode == 127 || result.exitCode == 9009)
        co_return AgentConnectResult{AgentConnectStatus::notInstalled, output};
    if (!output.contains(QLatin1String("already exists")))
        co_return AgentConnectResult{AgentConnectStatus::failed, output};
    // Registered before, perhaps without the token or with an old address: the tool cannot change
    // an entry, so this server's own entry is replaced.
    const CommandResult removed = co_await run(claude, remove);
    if (removed.exitCode != 0)
        co_return AgentConnectResult{AgentConnectStatus::failed, outputOf(removed, accessToken)};
    result = co_await run(claude, add);
    if (result.exitCode == 0)
        co_return AgentConnectResult{AgentConnectStatus::connected, std::nullopt};
    co_return AgentConnectResult{AgentConnectStatus::failed, outputOf(result, accessToken)};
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

AgentConnectResult AgentConnector::connectCodex(const QString& serverName, const QString& url,
                                                const QString& accessToken) const {
    const std::optional<QString> folder = agentFolder(QStringLiteral(".codex"));
    if (!folder)
        return {AgentConnectStatus::notInstalled, std::nullopt};
    const QString path = QDir(*folder).filePath(QStringLiteral("config.toml"));
    const QString text = readText(path);
    const QString header = QStringLiteral("[mcp_servers.") + serverName + QLatin1Char(']');
    // Codex sends the static headers of "http_headers" with every request.
    const QStringList table{header, QStringLiteral("url = ") + tomlString(url),
                            QStringLiteral("http_headers = { \"Authorization\" = %1 }")
                                .arg(tomlString(authorization(accessToken)))};

    QStringList lines = text.split(QLatin1Char('\n'));
    if (const auto existing = tomlTableLines(lines, header)) {
        // Written before: brought up to date in its place, the rest of the file as it was.
        if (lines.mid(existing->first, existing->second - existing->first) == table)
            return {AgentConnectStatus::connected, std::nullopt};
        lines.remove(existing->first, existing->second - existing->first);
        for (qsizetype i = 0; i < table.size(); ++i)
            lines.insert(existing->first + i, table[i]);
        writeText(path, lines.join(QLatin1Char('\n')).toUtf8());
        return {AgentConnectStatus::connected, std::nullopt};
    }
    const QString separator = text.isEmpty()                     ? QString()
                              : text.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n")
                                                                 : QStringLiteral("\n\n");
    writeText(path, (text + separator + table.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return {AgentConnectStatus::connected, std::nullopt};
}

AgentConnectResult AgentConnector::addJsonServer(const QString& folderName, const QString& fileName,
                                                 const QString& serverName, const QString& entryKey,
                                                 const QString& url, const QString& accessToken) const {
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
    servers[serverName.toStdString()] =
        Json{{entryKey.toStdString(), url.toStdString()},
             {"headers", {{"Authorization", authorization(accessToken).toStdString()}}}};
    root["mcpServers"] = std::move(servers);
    writeText(path, QByteArray::fromStdString(root.dump(2)));
    return {AgentConnectStatus::connected, std::nullopt};
}
