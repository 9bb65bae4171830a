#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The AI agents the local agent server can be registered with, in the order they are offered.
enum class McpAgent { claudeCode, codex, cursor, gemini };

enum class AgentConnectStatus { connected, notInstalled, failed };

struct AgentConnectResult {
    AgentConnectStatus status = AgentConnectStatus::failed;
    std::optional<QString> detail; // the tool's output or the failure's text; none when connected
};

// Registers the agent server with the AI agents installed for the current user by editing each
// agent's configuration file. Writes only when asked and never removes another server's entry; every
// failure ends in the result. Each agent is given the server's access token as the header
// "Authorization: Bearer <token>"; an entry of the server written before is brought up to date, so
// the agent keeps working. The files that hold the token are readable by their owner only, and the
// token is never handed to a program: a command line or an environment can be read by other users.
class AgentConnector {
  public:
    explicit AgentConnector(QString homeDirectory);
    virtual ~AgentConnector() = default;

    virtual QCoro::Task<AgentConnectResult> connect(McpAgent agent, QString serverName, QString url,
                                                    QString accessToken) const;

    static QString label(McpAgent agent);
    // The command line the user can run by hand where Claude Code's settings are not found. It holds
    // no key: pasted into a terminal it would sit on a command line; the next connect adds the key to
    // the settings file that the tool then has.
    static QString claudeCodeAddCommand(const QString& serverName, const QString& url);

    // USERPROFILE on Windows, HOME elsewhere; empty when unset.
    static QString userHome();

  private:
    AgentConnectResult connectClaudeCode(const QString& serverName, const QString& url,
                                         const QString& accessToken) const;
    AgentConnectResult connectCodex(const QString& serverName, const QString& url,
                                    const QString& accessToken) const;
    AgentConnectResult addJsonServer(const QString& folderName, const QString& fileName,
                                     const QString& serverName, const QString& entryKey, const QString& url,
                                     const QString& accessToken) const;
    // The home folder; a failure when it is not an absolute path to a folder.
    QString homeFolder() const;
    // The agent's folder in the home folder, none when the agent is not installed.
    std::optional<QString> agentFolder(const QString& folderName) const;

    QString m_homeDirectory;
};
