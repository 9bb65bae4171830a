/*
 * Checks how AgentConnector registers an MCP server in the settings of four coding agents, and how
 * AgentConnectNotice turns the outcome into a message. Each connector test works in a temporary
 * home folder: it lays out folders and files, connects, and compares the resulting file byte for
 * byte. The connector looks for the agent's folder or file, merges its entry into what is there
 * and reports connected, notInstalled or failed. A file it cannot understand must come out
 * unchanged.
 */
#include "services/mcp/agent_connector.h"

#include "fakes/await_task.h"
#include "services/mcp/agent_connect_notice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace agent_connector_test {

namespace {

// These three values also stand written out in the expected files below, so a change here has to
// be made there too.
const QString kName = QStringLiteral("quarn");
const QString kUrl = QStringLiteral("http://127.0.0.1:8590/mcp");
const QString kToken = QStringLiteral("tok-123");

class AgentConnectorTest : public ::testing::Test {
  protected:
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    AgentConnectorTest() { EXPECT_TRUE(home.isValid()); }

    // Builds a new connector for every call, so nothing is remembered between calls and the
    // outcome depends on the files alone.
    AgentConnectResult connect(McpAgent agent, const QString& homeFolder) {
        AgentConnector connector(homeFolder);
        return awaitTask(connector.connect(agent, kName, kUrl, kToken));
    }
    AgentConnectResult connect(McpAgent agent) { return connect(agent, home.path()); }

    QString path(const QString& relative) const { return QDir(home.path()).filePath(relative); }
    void makeFolder(const char* name) { ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(name))); }
    void writeFile(const QString& relative, const QByteArray& bytes) {
        // Opening for writing empties an existing file, and leaving the function closes it, so the
        // connector reads exactly these bytes.
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString& relative) const {
        QFile file(path(relative));
        // The marker keeps a missing file apart from an empty one, which reads as no bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Only its owner may read or write it: it holds the token.
    void expectOwnerOnly(const QString& relative) const {
        // The two user flags describe whoever runs the test and may be set beside the owner's, so
        // they are masked out. Any execute, group or other flag that remains makes the comparison
        // fail.
        EXPECT_EQ(QFile::permissions(path(relative)) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Removed with its contents when the test ends, so each test starts from an empty home.
    QTemporaryDir home;
};

// Leaving out the detail means that there must be none, not that it is ignored.
void expectResult(const AgentConnectResult& result, AgentConnectStatus status,
                  const std::optional<QString>& detail = std::nullopt) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.detail, detail);
}

// The token is never handed to a program (any user reads a command line): Claude Code's user settings
// are written directly, the rest of the file kept.
TEST_F(AgentConnectorTest, ClaudeCodeSettingsGainTheServerWithoutRunningItsTool) {
    // Indented for its place inside "mcpServers" and without a final line break, so a case can
    // continue with a comma or a closing brace.
    const QByteArray entry =
        "    \"quarn\": {\n      \"type\": \"http\",\n      \"url\": \"http://127.0.0.1:8590/mcp\",\n"
        "      \"headers\": {\n        \"Authorization\": \"Bearer tok-123\"\n      }\n    }";
    // The file is written anew with an indent of two spaces, but its keys keep their order.
    // Missing servers are added at the end, and an entry of the same name is replaced where it
    // stands: "quarn" stays ahead of "x" and loses its old address.
    const struct {
        const char* name;
        std::optional<QByteArray> before; // none: no file, only the ".claude" folder
        QByteArray after;
    } cases[] = {
        {"only the folder", std::nullopt, "{\n  \"mcpServers\": {\n" + entry + "\n  }\n}"},
        {"the tool's own settings stay", R"({"numStartups":3,"projects":{"/src":{"allowedTools":[]}}})",
         "{\n  \"numStartups\": 3,\n  \"projects\": {\n    \"/src\": {\n      \"allowedTools\": []\n    }\n  "
         "},\n"
         "  \"mcpServers\": {\n" +
             entry + "\n  }\n}"},
        {"registered before, without the token",
         R"({"mcpServers":{"quarn":{"type":"http","url":"http://old"},"x":{}}})",
         "{\n  \"mcpServers\": {\n" + entry + ",\n    \"x\": {}\n  }\n}"},
    };
    // The folder alone marks the agent as installed, which is what the case without a file relies
    // on. The settings file lies beside it in the home folder, not inside.
    makeFolder(".claude");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's result, which would otherwise pass for this case's starting
        // file.
        QFile::remove(path(QStringLiteral(".claude.json")));
        if (c.before)
            writeFile(QStringLiteral(".claude.json"), *c.before);
        expectResult(connect(McpAgent::claudeCode), AgentConnectStatus::connected);
        EXPECT_EQ(readFile(QStringLiteral(".claude.json")), c.after);
        expectOwnerOnly(QStringLiteral(".claude.json"));
    }
    // The settings file alone (a folder removed by hand) is enough.
    ASSERT_TRUE(QDir(path(QStringLiteral(".claude"))).removeRecursively());
    // The file left by the last case is still there and already registered, so this also connects
    // a second time over its own entry.
    expectResult(connect(McpAgent::claudeCode), AgentConnectStatus::connected);

    // What the user is offered to run by hand where the settings are not found.
    EXPECT_EQ(AgentConnector::claudeCodeAddCommand(kName, kUrl),
              QStringLiteral("claude mcp add --scope user --transport http quarn http://127.0.0.1:8590/mcp"));
}

TEST_F(AgentConnectorTest, CodexAppendsOrUpdatesItsTable) {
    // Written out as the connector writes it. Cases that keep an existing header line join that
    // header to the part of this text after its first line break.
    const QByteArray table = "[mcp_servers.quarn]\nurl = \"http://127.0.0.1:8590/mcp\"\n"
                             "http_headers = { \"Authorization\" = \"Bearer tok-123\" }\n";
    // Unlike the JSON files, this one is edited as text, so comments, blanks and other tables stay
    // as they were. A new table goes to the end after one empty line, whether or not the file
    // ended with a line break. An update replaces the table's own lines and also drops a separate
    // http_headers table, since TOML forbids defining the same key twice. "quarn-dev" only begins
    // with the same name and must not be taken for it.
    const struct {
        const char* name;
        std::optional<QByteArray> before; // none: no file
        QByteArray after;
    } cases[] = {
        {"no file", std::nullopt, table},
        {"empty file", "", table},
        {"ends with a line break", "model = \"o3\"\n", "model = \"o3\"\n\n" + table},
        {"ends without one", "model = \"o3\"", "model = \"o3\"\n\n" + table},
        {"up to date", table, table},
        {"registered before without the token, other address",
         "model = \"o3\"\n\n[mcp_servers.quarn]\nurl = \"http://old\"\n\n# next\n[profiles.fast]\nmodel = "
         "\"x\"\n",
         "model = \"o3\"\n\n" + table + "\n# next\n[profiles.fast]\nmodel = \"x\"\n"},
        {"registered before with headers of its own",
         "[mcp_servers.quarn]\nurl = \"http://old\"\n[mcp_servers.quarn.http_headers]\nAuthorization = "
         "\"Bearer old\"\n",
         table},
        {"another server", "[mcp_servers.quarn-dev]\nurl = \"x\"\n",
         "[mcp_servers.quarn-dev]\nurl = \"x\"\n\n" + table},
        // Found with a comment or blanks after its header, which stay: no second table of the name.
        {"header with a comment", "[mcp_servers.quarn] # note\nurl = \"http://old\"\n[profiles.fast]\n",
         "[mcp_servers.quarn] # note\n" + table.mid(table.indexOf('\n') + 1) + "[profiles.fast]\n"},
        {"header with blanks after it", "  [mcp_servers.quarn]  \t\nurl = \"http://old\"\n",
         "  [mcp_servers.quarn]  \t\n" + table.mid(table.indexOf('\n') + 1)},
    };
    makeFolder(".codex");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own start: the table left by the previous one would turn an append
        // into an update.
        QFile::remove(path(QStringLiteral(".codex/config.toml")));
        if (c.before)
            writeFile(QStringLiteral(".codex/config.toml"), *c.before);
        expectResult(connect(McpAgent::codex), AgentConnectStatus::connected);
        EXPECT_EQ(readFile(QStringLiteral(".codex/config.toml")), c.after);
    }
}

TEST_F(AgentConnectorTest, JsonAgentsMergeTheirServerEntry) {
    // Each entry carries the token as a header.
    const QByteArray headers =
        "      \"headers\": {\n        \"Authorization\": \"Bearer tok-123\"\n      }\n";
    // Shared by the missing and the blank file, which must give the same result.
    const QByteArray kCursorFresh =
        "{\n  \"mcpServers\": {\n    \"quarn\": {\n      \"url\": \"http://127.0.0.1:8590/mcp\",\n" +
        headers + "    }\n  }\n}";
    // Cursor names the address "url" and Gemini "httpUrl". An entry of the same name is replaced
    // as a whole, so its "extra" is gone, while other servers keep their order and values,
    // including 2.5 and null. Gemini's four-space indent becomes two and its last line break goes,
    // but "Zoë" stays plain UTF-8 and is not escaped.
    const struct {
        const char* name;
        McpAgent agent;
        std::optional<QByteArray> before;
        QByteArray after;
    } cases[] = {
        {"fresh Cursor file", McpAgent::cursor, std::nullopt, kCursorFresh},
        {"blank file", McpAgent::cursor, " \n\t", kCursorFresh},
        {"two other servers keep their order", McpAgent::cursor,
         R"({"mcpServers":{"zeta":{"command":"z"},"alpha":{"url":"a","tags":[1,2.5,true,null]}},"theme":"dark"})",
         "{\n  \"mcpServers\": {\n    \"zeta\": {\n      \"command\": \"z\"\n    },\n    \"alpha\": {\n      "
         "\"url\": \"a\",\n"
         "      \"tags\": [\n        1,\n        2.5,\n        true,\n        null\n      ]\n    },\n    "
         "\"quarn\": {\n"
         "      \"url\": \"http://127.0.0.1:8590/mcp\",\n" +
             headers + "    }\n  },\n  \"theme\": \"dark\"\n}"},
        {"same name is replaced in place", McpAgent::cursor,
         R"({"mcpServers":{"quarn":{"url":"http://old","extra":1},"other":{}}})",
         "{\n  \"mcpServers\": {\n    \"quarn\": {\n      \"url\": \"http://127.0.0.1:8590/mcp\",\n" +
             headers + "    },\n    \"other\": {}\n  }\n}"},
        {"Gemini settings gain the servers at the end", McpAgent::gemini,
         "{\n    \"theme\": \"Dracula\",\n    \"name\": \"Zoë\"\n}\n",
         "{\n  \"theme\": \"Dracula\",\n  \"name\": \"Zoë\",\n  \"mcpServers\": {\n    \"quarn\": {\n"
         "      \"httpUrl\": \"http://127.0.0.1:8590/mcp\",\n" +
             headers + "    }\n  }\n}"},
    };
    makeFolder(".cursor");
    makeFolder(".gemini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds only these two agents, so everything that is not Cursor is Gemini.
        const QString file = c.agent == McpAgent::cursor ? QStringLiteral(".cursor/mcp.json")
                                                         : QStringLiteral(".gemini/settings.json");
        QFile::remove(path(file));
        if (c.before)
            writeFile(file, *c.before);
        expectResult(connect(c.agent), AgentConnectStatus::connected);
        EXPECT_EQ(readFile(file), c.after);
        // Also holds for a file that existed before and was created with the default permissions.
        expectOwnerOnly(file);
    }
}

TEST_F(AgentConnectorTest, AFileThatCannotBeReadAsExpectedIsLeftUntouched) {
    // Both broken encodings sit inside a quoted string, so the syntax around them gives no other
    // reason to fail: the byte ff does not occur in UTF-8, and c3 needs a following byte that the
    // closing quote is not.
    const struct {
        const char* name;
        McpAgent agent;
        const char* file;
        QByteArray content;
        // Only the start is compared, since the JSON parser's own words may follow. An empty start
        // matches any text, so those cases ask only that a detail is given.
        const char* detailStart;
    } cases[] = {
        {"not JSON", McpAgent::cursor, ".cursor/mcp.json",
         "{ \"mcpServers\": ", "mcp.json is not valid JSON: "},
        {"a JSON list", McpAgent::cursor, ".cursor/mcp.json", "[]", "mcp.json does not hold a JSON object"},
        {"servers not an object", McpAgent::gemini, ".gemini/settings.json", R"({"mcpServers":"none"})",
         "\"mcpServers\" in settings.json is not a JSON object"},
        {"not UTF-8 (JSON)", McpAgent::cursor, ".cursor/mcp.json", "{\"a\":\"\xff\"}", ""},
        {"not UTF-8 (TOML)", McpAgent::codex, ".codex/config.toml", "title = \"\xc3\"\n", ""},
        {"Claude Code settings not JSON", McpAgent::claudeCode, ".claude.json",
         "{\"numStartups\":", ".claude.json is not valid JSON: "},
    };
    // There is no ".claude" folder here; for Claude Code the settings file itself is enough to be
    // looked at.
    makeFolder(".cursor");
    makeFolder(".gemini");
    makeFolder(".codex");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromUtf8(c.file);
        writeFile(file, c.content);
        const AgentConnectResult result = connect(c.agent);
        EXPECT_EQ(result.status, AgentConnectStatus::failed);
        // Stops here when there is no detail, because the next check reads it.
        ASSERT_TRUE(result.detail.has_value());
        EXPECT_TRUE(result.detail->startsWith(QString::fromUtf8(c.detailStart)))
            << result.detail->toStdString();
        // The bytes must be the same as before, so the connector has to find the problem before it
        // writes.
        EXPECT_EQ(readFile(file), c.content);
    }
}

TEST_F(AgentConnectorTest, AnAgentWithoutItsFolderIsNotInstalledAndNothingIsCreated) {
    for (McpAgent agent : {McpAgent::claudeCode, McpAgent::codex, McpAgent::cursor, McpAgent::gemini}) {
        SCOPED_TRACE(AgentConnector::label(agent).toStdString());
        expectResult(connect(agent), AgentConnectStatus::notInstalled);
    }
    // Hidden entries have to be included: the agents' folders begin with a dot, and a plain
    // isEmpty() would overlook one on systems that hide such names.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(AgentConnectorTest, WithoutAHomeFolderNothingIsWrittenRelativeToTheWorkingFolder) {
    makeFolder(".cursor");
    // The working folder belongs to the whole process, so it is put back below for the tests that
    // follow. The checks in between do not stop the test, so that line is reached even when one
    // fails.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(home.path()); // a relative lookup would find ".cursor" here
    // No folder given, a relative one, and an absolute one that does not exist. Each is a failure
    // and not "not installed", as nothing can be said about the agent without a home.
    for (const QString& missing :
         {QString(), QStringLiteral("relative/home"), path(QStringLiteral("gone"))}) {
        SCOPED_TRACE(missing.toStdString());
        expectResult(connect(McpAgent::cursor, missing), AgentConnectStatus::failed,
                     QStringLiteral("The home folder could not be found"));
    }
    QDir::setCurrent(previous);
    // Looks in the real home, which was the working folder during the calls, where a relative path
    // would have left the file.
    EXPECT_EQ(readFile(QStringLiteral(".cursor/mcp.json")), "<missing>");
}

TEST(AgentConnectNoticeTest, NoticeForEachOutcome) {
    using Args = std::vector<std::pair<QString, QString>>;
    // Shown and copied alike, without the key.
    const QString shown =
        QStringLiteral("claude mcp add --scope user --transport http quarn http://127.0.0.1:8590/mcp");

    // The notice is worked out from the agent, the result, the name and the address alone, so
    // results are made up here without connecting anything.
    const AgentConnectNotice connected = AgentConnectNotice::forResult(
        McpAgent::gemini, {AgentConnectStatus::connected, std::nullopt}, kName, kUrl);
    EXPECT_FALSE(connected.isError);
    EXPECT_EQ(connected.textKey, QStringLiteral("preferences.mcp_connect_success"));
    EXPECT_EQ(connected.arguments, (Args{{QStringLiteral("agent"), QStringLiteral("Gemini CLI")}}));

    // Claude Code is the one agent here with a command to fall back on, so its notice brings that
    // command and not the agent's name. The detail "not found" does not appear in the arguments.
    const AgentConnectNotice cliMissing = AgentConnectNotice::forResult(
        McpAgent::claudeCode, {AgentConnectStatus::notInstalled, QStringLiteral("not found")}, kName, kUrl);
    EXPECT_TRUE(cliMissing.isError);
    EXPECT_EQ(cliMissing.textKey, QStringLiteral("preferences.mcp_connect_cli_missing"));
    EXPECT_EQ(cliMissing.arguments, (Args{{QStringLiteral("command"), shown}}));
    EXPECT_EQ(cliMissing.copyCommand, shown);
    EXPECT_EQ(cliMissing.durationSeconds, 10);

    // The same status for Codex names the agent and offers nothing to copy.
    const AgentConnectNotice notInstalled = AgentConnectNotice::forResult(
        McpAgent::codex, {AgentConnectStatus::notInstalled, std::nullopt}, kName, kUrl);
    EXPECT_EQ(notInstalled.textKey, QStringLiteral("preferences.mcp_connect_not_installed"));
    EXPECT_EQ(notInstalled.arguments, (Args{{QStringLiteral("agent"), QStringLiteral("Codex")}}));
    EXPECT_FALSE(notInstalled.copyCommand.has_value());

    // A failure without a detail still passes the "error" argument, with an empty text, so the
    // message gets both of its values.
    const AgentConnectNotice failed = AgentConnectNotice::forResult(
        McpAgent::cursor, {AgentConnectStatus::failed, std::nullopt}, kName, kUrl);
    EXPECT_TRUE(failed.isError);
    EXPECT_EQ(failed.textKey, QStringLiteral("preferences.mcp_connect_failed"));
    EXPECT_EQ(failed.arguments, (Args{{QStringLiteral("agent"), QStringLiteral("Cursor")},
                                      {QStringLiteral("error"), QString()}}));
}

} // namespace

} // namespace agent_connector_test
