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

// What a finished process gave back.
struct CommandResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// Registers the agent server with the AI agents installed for the current user: runs one
// agent's command-line tool and edits the configuration files of the others. Writes only when
// asked and never removes another server's entry; every failure ends in the result. Each agent is
// given the server's access token as the header "Authorization: Bearer <token>" (all four carry
// headers); an entry of the server written before is brought up to date, so the agent keeps working.
// The files that hold the token are readable by their owner only.
class AgentConnector {
  public:
    // Starts a program with an argument list (never through a shell) and waits for it. A program
    // that cannot be found gives exit code 127, as a shell would; one that cannot be started fails.
    using CommandRunner = std::function<QCoro::Task<CommandResult>(QString program, QStringList arguments)>;

    AgentConnector(CommandRunner runCommand, QString homeDirectory);

    QCoro::Task<AgentConnectResult> connect(McpAgent agent, QString serverName, QString url,
                                            QString accessToken) const;

    static QString label(McpAgent agent);
    // The command line the user can run by hand; the connector runs the same as an argument list.
    static QString claudeCodeAddCommand(const QString& serverName, const QString& url, const QString& accessToken);
    static QStringList claudeCodeAddArguments(const QString& serverName, const QString& url,
                                              const QString& accessToken);
    // What stands for the token where a text is shown.
    static inline const QString kHiddenToken = QStringLiteral("<access key>");

    // The default runner: the program is looked up on PATH and run with the current
    // environment and working folder.
    static QCoro::Task<CommandResult> runProcess(QString program, QStringList arguments);
    // USERPROFILE on Windows, HOME elsewhere; empty when unset.
    static QString userHome();

  private:
    QCoro::Task<AgentConnectResult> connectClaudeCode(QString serverName, QString url, QString accessToken) const;
    AgentConnectResult connectCodex(const QString& serverName, const QString& url, const QString& accessToken) const;
    AgentConnectResult addJsonServer(const QString& folderName, const QString& fileName,
                                     const QString& serverName, const QString& entryKey, const QString& url,
                                     const QString& accessToken) const;
    // The agent's folder in the home folder, none when the agent is not installed.
    std::optional<QString> agentFolder(const QString& folderName) const;

    CommandRunner m_runCommand;
    QString m_homeDirectory;
};
