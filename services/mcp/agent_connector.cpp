#include "services/mcp/agent_connector.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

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
    PrivateFiles::restrict(file);
    if (file.write(utf8) != utf8.size() || !file.commit())
        throw failure(
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString authorization(const QString& accessToken) {
    return QStringLiteral("Bearer ") + accessToken;
}

// A TOML basic string: the text between double quotes, with quotes and backslashes escaped.
QString tomlString(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Whether the line is the header itself, with blanks around it or a comment after it.
bool isTomlHeader(const QString& line, const QString& header) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(header))
        return false;
    const QString rest = trimmed.mid(header.size()).trimmed();
    return rest.isEmpty() || rest.startsWith(QLatin1Char('#'));
}

// The lines of the server's table and of its sub-tables ("[mcp_servers.<name>.…]"): from its header
// to the next other header, without the blank lines and comments before that one. None when absent.
std::optional<std::pair<qsizetype, qsizetype>> tomlTableLines(const QStringList& lines,
                                                              const QString& header) {
    const QString subtables = header.chopped(1) + QLatin1Char('.');
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isTomlHeader(lines[i], header)) {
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

// Sets the server's entry in "mcpServers" of a JSON file: other servers keep their order, an entry of
// the same name is replaced in its place, every other member of the file stays.
void mergeJsonServer(const QString& path, const QString& fileName, const QString& serverName, Json entry) {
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
    servers[serverName.toStdString()] = std::move(entry);
    root["mcpServers"] = std::move(servers);
    writeText(path, QByteArray::fromStdString(root.dump(2)));
}

} // namespace

AgentConnector::AgentConnector(QString homeDirectory) : m_homeDirectory(std::move(homeDirectory)) {}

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

QString AgentConnector::claudeCodeAddCommand(const QString& serverName, const QString& url) {
    return QStringLiteral("claude mcp add --scope user --transport http ") + serverName + QLatin1Char(' ') +
           url;
}

QString AgentConnector::userHome() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERPROFILE");
#else
    return qEnvironmentVariable("HOME");
#endif
}

QCoro::Task<AgentConnectResult> AgentConnector::connect(McpAgent agent, QString serverName, QString url,
                                                        QString accessToken) const {
    std::optional<QString> error;
    try {
        switch (agent) {
        case McpAgent::claudeCode:
            co_return connectClaudeCode(serverName, url, accessToken);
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

QString AgentConnector::homeFolder() const {
    // Without a home folder the agent folders would be looked for relative to the working folder.
    const QFileInfo home(m_homeDirectory);
    if (m_homeDirectory.isEmpty() || home.isRelative() || !home.isDir())
        throw failure(QStringLiteral("The home folder could not be found"));
    return m_homeDirectory;
}

std::optional<QString> AgentConnector::agentFolder(const QString& folderName) const {
    const QString folder = QDir(homeFolder()).filePath(folderName);
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

// Claude Code keeps the servers of the user scope in "mcpServers" of ".claude.json" in the home
// folder. Its command-line tool takes a header only as an argument, where every user of the machine
// could read the token while it runs: the entry is written here instead, as the tool writes it.
AgentConnectResult AgentConnector::connectClaudeCode(const QString& serverName, const QString& url,
                                                     const QString& accessToken) const {
    const QDir home(homeFolder());
    const QString path = home.filePath(QStringLiteral(".claude.json"));
    if (!QFileInfo::exists(path) && !QFileInfo(home.filePath(QStringLiteral(".claude"))).isDir())
        return {AgentConnectStatus::notInstalled, std::nullopt};
    Json entry{{"type", "http"},
               {"url", url.toStdString()},
               {"headers", {{"Authorization", authorization(accessToken).toStdString()}}}};
    mergeJsonServer(path, QStringLiteral(".claude.json"), serverName, std::move(entry));
    return {AgentConnectStatus::connected, std::nullopt};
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
    QStringList table{header, QStringLiteral("url = ") + tomlString(url),
                      QStringLiteral("http_headers = { \"Authorization\" = %1 }")
                          .arg(tomlString(authorization(accessToken)))};

    QStringList lines = text.split(QLatin1Char('\n'));
    if (const auto existing = tomlTableLines(lines, header)) {
        table.front() = lines[existing->first]; // the header keeps the user's comment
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
    mergeJsonServer(QDir(*folder).filePath(fileName), fileName, serverName,
                    Json{{entryKey.toStdString(), url.toStdString()},
                         {"headers", {{"Authorization", authorization(accessToken).toStdString()}}}});
    return {AgentConnectStatus::connected, std::nullopt};
}
