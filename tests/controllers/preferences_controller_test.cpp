/*
 * Drives a PreferencesController over a settings graph whose fakes record toasts, copied text and
 * the login registration, so that what the user would see can be compared with what was stored.
 * PreferencesScreen is the common harness: it builds the graph, plugs its own recorders into the
 * controller's hooks and exposes both sides to the tests. Changes go in through the controller and
 * are read back from it, from the preferences store or from files in a temporary home folder.
 * AgentButtons swaps in a connector over such a folder, and GatedConnector holds a registration
 * open so that the screen can go away in the middle of it.
 */
#include "controllers/preferences_controller.h"

#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "platform/autostart/launch_at_login_error.h"
#include "providers/mcp_providers.h"
#include "providers/tray_providers.h"
#include "settings_screens_graph.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace preferences_controller_test {

namespace {

// Stands in for the dialog. The task finishes without suspending, so awaiting it needs no turn of
// the event loop.
QCoro::Task<bool> answer(bool value) {
    co_return value;
}

// The hooks capture `this`, so a screen has to stay at its address once opened. The controller is
// the last member and is therefore destroyed first, while the recorders its hooks write to and the
// container of the base class still exist.
struct PreferencesScreen : SettingsScreensGraph {
    int cloudQuestions = 0;
    // Read when the question is asked, not when the hook is installed, so a test can change the
    // answer between two selections.
    bool confirmCloud = true;
    QStringList copied;
    std::unique_ptr<PreferencesController> controller;

    // `registered`: whether the system already starts the app at login.
    explicit PreferencesScreen(std::shared_ptr<PreferencesStore> store = nullptr,
                               std::vector<Override> extra = {}, bool registered = false)
        : SettingsScreensGraph(std::move(store), std::move(extra)) {
        // Set before open(), so the controller meets the system's registration from the moment it
        // is built, as it would after a real restart.
        launchAtLogin->registered = registered;
        open();
    }
    void open() {
        PreferencesController::Hooks hooks;
        hooks.toast = toastRecorder();
        hooks.confirmCloudSwitch = [this] {
            // Counted before the answer is given, so a refused question counts as well.
            ++cloudQuestions;
            return answer(confirmCloud);
        };
        hooks.copyToClipboard = [this](const QString& text) { copied << text; };
        controller = std::make_unique<PreferencesController>(*container, std::move(hooks));
    }
};

// Each row of the screen, changed through the controller, then read back after the preferences file
// was opened anew by a new graph.
TEST(PreferencesController, EachRowWritesThroughItsNotifierAndSurvivesARestart) {
    // `kept` runs three times for each row: it must be false before the change, true after it and
    // true again in a new graph. It receives the store beside the controller because the language
    // row is checked by its stored value.
    struct Row {
        const char* name;
        std::function<void(PreferencesController&)> change;
        std::function<bool(PreferencesController&, PreferencesStore&)> kept;
    };
    // Each row has to choose a value that differs from the default, or the "already so" check
    // fails. That is why analytics and the agent server are switched off here while start at login
    // and the mail summary are switched on.
    const Row rows[] = {
        {"theme platform", [](PreferencesController& c) { c.setPlatform(DesktopThemePlatform::macos); },
         [](PreferencesController& c, PreferencesStore&) {
             return c.themeState().platform == DesktopThemePlatform::macos &&
                    c.cardPlatform() == DesktopThemePlatform::macos;
         }},
        {"theme mode", [](PreferencesController& c) { c.setThemeMode(ThemeMode::dark); },
         [](PreferencesController& c, PreferencesStore&) { return c.themeState().mode == ThemeMode::dark; }},
        {"language", [](PreferencesController& c) { awaitTask(c.setLocale(AppLocale::de)); },
         [](PreferencesController&, PreferencesStore& s) {
             // Compares the stored language code, so this row shows that the choice reached the
             // file's data and not just the running app.
             return s.getString("selected_language") == "de";
         }},
        {"tray title", [](PreferencesController& c) { c.setMenuBarMode(MenuBarDisplayMode::focusPercent); },
         [](PreferencesController& c, PreferencesStore&) {
             return c.menuBarMode() == MenuBarDisplayMode::focusPercent;
         }},
        {"start at login", [](PreferencesController& c) { awaitTask(c.setStartAtLogin(true)); },
         [](PreferencesController& c, PreferencesStore&) { return c.startsAtLogin(); }},
        {"analytics", [](PreferencesController& c) { awaitTask(c.setAnalyticsConsent(false)); },
         [](PreferencesController& c, PreferencesStore&) { return !c.analyticsConsent(); }},
        {"agent server", [](PreferencesController& c) { awaitTask(c.setMcpServerEnabled(false)); },
         [](PreferencesController& c, PreferencesStore&) { return !c.mcpServerEnabled(); }},
        {"storage mode",
         [](PreferencesController& c) {
             // Going to a local mode asks no question, so the row does not depend on the answer in
             // confirmCloud.
             awaitTask(c.selectStorage(DataStoragePreference::offlineWithBackup));
         },
         [](PreferencesController& c, PreferencesStore&) {
             return c.dataPreferences().storagePreference == DataStoragePreference::offlineWithBackup &&
                    c.showsBackupCard();
         }},
        {"AI mail summary", [](PreferencesController& c) { awaitTask(c.setAiMailSummary(true)); },
         [](PreferencesController& c, PreferencesStore&) { return c.aiMailSummaryShownOn(); }},
    };
    for (const Row& row : rows) {
        // A folder for each row keeps one row's changes out of the next row's defaults. It is
        // declared outside the inner block because both graphs open the same file in it.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("prefs.json"));
        bool launchRegistered = false;
        {
            // The inner block ends the first graph, with its store and controller, before the
            // second one opens the file. What the restarted screen shows can then come only from
            // the file or from the registration handed over.
            PreferencesScreen screen(std::make_shared<FilePreferencesStore>(path));
            int changes = 0;
            // Either signal counts as telling the screen. The number of emissions is left open, so
            // only a count above zero is required.
            QObject::connect(screen.controller.get(), &PreferencesController::changed, [&] { ++changes; });
            // The theme mode alone is told apart: the screen redraws nothing for it.
            QObject::connect(screen.controller.get(), &PreferencesController::themeModeChanged, [&] { ++changes; });
            EXPECT_FALSE(row.kept(*screen.controller, *screen.preferences)) << row.name << ": already so";
            row.change(*screen.controller);
            // Lets work still queued on the event loop run before the signals and the new state
            // are looked at.
            processEvents();
            EXPECT_GT(changes, 0) << row.name << ": the screen was not told";
            EXPECT_TRUE(row.kept(*screen.controller, *screen.preferences)) << row.name;
            // The fake's registration dies with its graph, so it is copied out here and given to
            // the next one. Without it the start at login row would come back switched off by the
            // fake system rather than by the app.
            launchRegistered = screen.launchAtLogin->registered;
        }
        // The system keeps its registration over the restart.
        PreferencesScreen restarted(std::make_shared<FilePreferencesStore>(path), {}, launchRegistered);
        processEvents();
        EXPECT_TRUE(row.kept(*restarted.controller, *restarted.preferences))
            << row.name << " after a restart";
    }
}

TEST(PreferencesController, CloudSyncIsChosenOnlyAfterTheQuestionAndLeavingItTurnsTheSummaryOff) {
    PreferencesScreen screen;
    PreferencesController& c = *screen.controller;
    awaitTask(c.selectStorage(DataStoragePreference::offlineOnly)); // from cloud sync: no question
    EXPECT_EQ(screen.cloudQuestions, 0);
    EXPECT_EQ(c.dataPreferences().storagePreference, DataStoragePreference::offlineOnly);

    awaitTask(c.selectStorage(DataStoragePreference::offlineOnly)); // the selected one again: nothing
    // Moving between the two local modes asks nothing either. The question belongs to the way into
    // cloud sync.
    awaitTask(c.selectStorage(DataStoragePreference::offlineWithBackup));
    EXPECT_EQ(screen.cloudQuestions, 0);

    screen.confirmCloud = false; // CANCEL, Escape or a click outside
    awaitTask(c.selectStorage(DataStoragePreference::cloudSync));
    // The question was asked, yet the refusal must leave the former mode in place, both in the
    // controller's state and in the value that the static DataPreferences::current() reports.
    EXPECT_EQ(screen.cloudQuestions, 1);
    EXPECT_EQ(c.dataPreferences().storagePreference, DataStoragePreference::offlineWithBackup);
    EXPECT_EQ(DataPreferences::current(), DataStoragePreference::offlineWithBackup);

    screen.confirmCloud = true;
    awaitTask(c.selectStorage(DataStoragePreference::cloudSync));
    EXPECT_EQ(screen.cloudQuestions, 2);
    EXPECT_EQ(c.dataPreferences().storagePreference, DataStoragePreference::cloudSync);
    // The stored text is part of the file format: a changed spelling would no longer match what
    // existing preference files hold.
    EXPECT_EQ(screen.preferences->getString("data_storage_preference"), "cloud_sync");

    awaitTask(c.setAiMailSummary(true));
    EXPECT_TRUE(c.aiMailSummaryShownOn());
    // Leaving cloud sync does more than hide the switch: the stored flag becomes false too. A
    // later return to cloud sync therefore does not find the old consent in the store.
    awaitTask(c.selectStorage(DataStoragePreference::offlineOnly));
    EXPECT_FALSE(c.canEnableAiMailSummary());
    EXPECT_FALSE(c.aiMailSummaryShownOn());
    EXPECT_EQ(screen.preferences->getBool("ai_mail_summary_enabled"), false);
    awaitTask(c.setAiMailSummary(true)); // the disabled switch: refused
    // Looks at the flag itself. aiMailSummaryShownOn() would be false outside cloud sync even if
    // the refused call had set it.
    EXPECT_FALSE(c.dataPreferences().aiMailSummaryEnabled);
}

TEST(PreferencesController, TheSummarySwitchIsOffOutsideCloudSyncEvenWithAStoredTrue) {
    // Seeded before the screen exists, to reproduce a combination that the controller's own calls
    // do not leave behind: a local storage mode with the summary still stored as true.
    auto store = std::make_shared<InMemoryPreferencesStore>();
    store->setString("data_storage_preference", "offline_backup");
    store->setBool("ai_mail_summary_enabled", true);
    PreferencesScreen screen(store);
    EXPECT_FALSE(screen.controller->canEnableAiMailSummary());
    EXPECT_FALSE(screen.controller->aiMailSummaryShownOn());
}

TEST(PreferencesController, TheEndpointAndServerNameFollowTheConfiguration) {
    PreferencesScreen screen;
    EXPECT_EQ(screen.controller->mcpEndpoint(),
              QStringLiteral("http://127.0.0.1:%1/mcp").arg(AppConfig::instance().mcpServerPort));
    // Development builds carry a name of their own, so an agent's configuration can hold both
    // entries side by side. The expectation follows the environment the tests run in.
    EXPECT_EQ(screen.controller->mcpServerName(),
              AppConfig::instance().environment == Environment::prod ? "quarn" : "quarn-dev");
}

TEST(PreferencesController, TrackingStaysOffWithoutASignedInUser) {
    PreferencesScreen screen;
    awaitTask(screen.controller->toggleTracking());
    EXPECT_FALSE(screen.controller->isTracking());
}

TEST(PreferencesController, StartAtLoginOnAnUnsupportedSystemShowsTheErrorAndKeepsTheSwitch) {
    PreferencesScreen screen;
    // The fake throws this error at the registration. Its own text, "old", must not reach the
    // user: the message expected below is chosen by the kind of error.
    screen.launchAtLogin->failWith =
        LaunchAtLoginError(LaunchAtLoginError::unsupportedOs, QStringLiteral("old"));
    awaitTask(screen.controller->setStartAtLogin(true));
    EXPECT_FALSE(screen.controller->startsAtLogin());
    ASSERT_EQ(screen.toasts.size(), 1u);
    EXPECT_EQ(screen.toasts[0].variant, AppToastVariant::error);
    EXPECT_EQ(screen.toasts[0].message, "Start at Login requires macOS 13 or later.");
    // The key must be absent, not false: a failed registration writes nothing at all.
    EXPECT_FALSE(screen.preferences->containsKey("start_at_login_enabled"));
}

// The agent buttons over a temporary home folder.
class AgentButtons : public ::testing::Test {
  protected:
    // Declared before `screen`, whose connector override reads home.path(). Members are built in
    // this order and destroyed in the reverse one, so the folder exists for as long as the graph
    // does.
    QTemporaryDir home;
    PreferencesScreen screen{nullptr, {agentConnectorProvider.overrideWith([this](Ref&) {
                                 return std::make_shared<AgentConnector>(home.path());
                             })}};

    // Clears earlier toasts, presses one button and returns the single toast it caused. A function
    // with a result cannot use ASSERT, so a missing toast is reported by EXPECT and an empty
    // request is returned instead of reading past the end.
    ToastRequest press(McpAgent agent) {
        screen.toasts.clear();
        awaitTask(screen.controller->connectAgent(agent));
        EXPECT_EQ(screen.toasts.size(), 1u);
        return screen.toasts.empty() ? ToastRequest{} : screen.toasts.back();
    }
};

TEST_F(AgentButtons, EachOutcomeHasItsToast) {
    const QString endpoint = screen.controller->mcpEndpoint();
    const QString name = screen.controller->mcpServerName();
    // A precondition for everything below: without a listening server connectAgent registers
    // nothing and shows no toast, as the test after this one shows.
    ASSERT_EQ(screen.controller->mcpServerStatus().state, McpServerStatus::State::listening);
    // Read through the same container as the controller uses, so this is the very key that ends up
    // in an agent's configuration.
    const QString token = awaitTask(screen.container->read(mcpAccessKeyProvider)->token());
    const QString command =
        QStringLiteral("claude mcp add --scope user --transport http ") + name + QLatin1Char(' ') + endpoint;

    // Claude Code missing: the command to run by hand, with an action that copies exactly it. Neither
    // holds the key, which a pasted command would leave on a command line.
    ToastRequest missing = press(McpAgent::claudeCode);
    EXPECT_EQ(missing.variant, AppToastVariant::error);
    EXPECT_EQ(missing.message,
              "Claude Code CLI not found. Install Claude Code, or run this in a terminal: " + command);
    EXPECT_FALSE(missing.message.contains(token));
    EXPECT_EQ(missing.duration, std::chrono::seconds(10));
    // An assertion that stops the test, because the next step calls the action that belongs to
    // this label.
    ASSERT_EQ(missing.actionLabel, QStringLiteral("Copy command"));
    missing.onAction();
    EXPECT_EQ(screen.copied, QStringList{command});

    // Another agent missing: no action.
    ToastRequest codex = press(McpAgent::codex);
    EXPECT_EQ(codex.message, "Couldn't find Codex on this computer. Install it, then try again.");
    EXPECT_FALSE(codex.actionLabel);

    // Installed: its configuration names the server at the endpoint, with the token.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".cursor")));
    ToastRequest cursor = press(McpAgent::cursor);
    EXPECT_EQ(cursor.variant, AppToastVariant::success);
    EXPECT_EQ(cursor.message, "Quarn is connected to Cursor. Restart Cursor to use it.");
    QFile config(home.filePath(QStringLiteral(".cursor/mcp.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray written = config.readAll();
    EXPECT_TRUE(written.contains(name.toUtf8())) << written.toStdString();
    EXPECT_TRUE(written.contains(endpoint.toUtf8())) << written.toStdString();
    // Matches the file's text literally, including the single space after the colon. Writing the
    // configuration as compact JSON would fail here although its meaning were the same.
    EXPECT_TRUE(written.contains("\"Authorization\": \"Bearer " + token.toUtf8() + '"'))
        << written.toStdString();

    // Claude Code's settings that cannot be read: the failure says why.
    QFile settings(home.filePath(QStringLiteral(".claude.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // An array is valid JSON, so the failure concerns the kind of the top value and not the
    // syntax. The same agent counted as missing before this file existed; now it is found and its
    // registration fails.
    settings.write("[]");
    settings.close();
    EXPECT_EQ(press(McpAgent::claudeCode).message,
              "Couldn't connect to Claude Code: .claude.json does not hold a JSON object");
}

// Another program holds the agent port: the screen says why, and no agent is told of an address
// that is not this app's.
TEST_F(AgentButtons, AServerThatCouldNotStartIsRegisteredWithNoAgent) {
    const auto server = screen.container->read(mcpServerProvider);
    // Taken while the server runs, since the blocker below has to occupy exactly this port.
    const quint16 port = server->serverPort();
    int changes = 0;
    QObject::connect(screen.controller.get(), &PreferencesController::changed, [&] { ++changes; });
    // The server has to release the port first, or the blocker could not listen on it. The start
    // that follows then finds it taken.
    awaitTask(server->stop());
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    // The failure is reported twice: the caller gets an exception, and the status keeps the reason
    // for the screen.
    EXPECT_THROW(awaitTask(server->start()), std::runtime_error);
    processEvents();
    const McpServerStatus status = screen.controller->mcpServerStatus();
    EXPECT_EQ(status.state, McpServerStatus::State::unavailable);
    // The reason names the port, so the user can look for the program that holds it.
    EXPECT_TRUE(status.reason.contains(QString::number(port))) << status.reason.toStdString();
    EXPECT_GT(changes, 0);

    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".cursor")));
    screen.toasts.clear();
    // Both agents would leave a trace if the connector were reached: Cursor, whose folder exists,
    // would get its file, and Claude Code would at least cause a toast. No toast and no file means
    // that the connector was not asked.
    awaitTask(screen.controller->connectAgent(McpAgent::cursor));
    awaitTask(screen.controller->connectAgent(McpAgent::claudeCode));
    EXPECT_TRUE(screen.toasts.empty());
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".cursor/mcp.json"))));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".claude.json"))));
}

// A connector whose registrations end when the gate opens.
class GatedConnector : public AgentConnector {
  public:
    // The base class needs a home folder, but the overridden connect() below touches no file, so
    // the temporary directory stays unchanged.
    explicit GatedConnector(ManualGate& gate) : AgentConnector(QDir::tempPath()), m_gate(gate) {}
    QCoro::Task<AgentConnectResult> connect(McpAgent, QString, QString, QString) const override {
        // Suspends the caller's registration until the test opens the gate, then reports success,
        // the outcome that would normally show a toast.
        co_await m_gate.wait();
        co_return AgentConnectResult{AgentConnectStatus::connected, std::nullopt};
    }

  private:
    // Held by reference, so the gate has to outlive the connector. The test declares it before the
    // graph for that reason.
    ManualGate& m_gate;
};

TEST(PreferencesController, ARegistrationThatEndsAfterTheScreenWentShowsNoToast) {
    ManualGate gate;
    SettingsScreensGraph graph(nullptr, {agentConnectorProvider.overrideWith([&gate](Ref&) {
                                   return std::make_shared<GatedConnector>(gate);
                               })});
    PreferencesController::Hooks hooks;
    hooks.toast = graph.toastRecorder();
    auto controller = std::make_unique<PreferencesController>(*graph.container, std::move(hooks));
    // Kept without being awaited, because the test needs the registration suspended halfway while
    // it acts on the controller.
    auto running = controller->connectAgent(McpAgent::claudeCode);
    EXPECT_TRUE(controller->isConnectingAgent(McpAgent::claudeCode));
    // The busy state belongs to one agent; the buttons of the others are not affected.
    EXPECT_FALSE(controller->isConnectingAgent(McpAgent::codex));
    // The controller goes while its coroutine still waits at the gate. After the gate opens, the
    // coroutine has to notice this before it touches the controller or its toast hook.
    controller.reset();
    gate.open();
    // The task must still come to its end: a registration without a screen finishes silently
    // instead of hanging or failing.
    awaitTask(std::move(running));
    EXPECT_TRUE(graph.toasts.empty());
}

TEST(PreferencesController, TheTourIsDueUntilCompletedAndNamesFiveSteps) {
    PreferencesScreen screen;
    EXPECT_TRUE(screen.controller->isTourDue());
    screen.controller->completeTour();
    processEvents();
    EXPECT_FALSE(screen.controller->isTourDue());
    // Completion is stored as well as shown, so it can outlast this controller.
    EXPECT_EQ(screen.preferences->getBool("has_completed_tour_preferences"), true);
    const auto steps = PreferencesController::tourTargets(false);
    QStringList names;
    for (const TourTarget& step : steps)
        names << step.identify;
    // The lists are compared position by position, so the order of the steps counts as much as
    // their names.
    EXPECT_EQ(names,
              (QStringList{"data_storage", "ai_mail_summary", "appearance", "language", "exclusions"}));
}

} // namespace

} // namespace preferences_controller_test
