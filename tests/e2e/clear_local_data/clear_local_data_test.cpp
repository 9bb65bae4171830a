// The real application under a private X server with a window manager, signed in against the local
// backend through the desktop's secret store: a window is tracked, the local data is cleared from the
// settings page, and then the window's close button ends the process within the host's grace time, and
// the next start shows the window again.
#include "fakes/required_program.h"
#include "fakes/xvfb_server.h"
#include "host/host_waits.h"
#include "host/signed_in_run_script.h"
#include "host/stop_process.h"
#include "host/x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

namespace clear_local_data_test {

namespace {

// How long the host lets the application code stop before it closes the window all the same.
constexpr int kQuitGraceMs = 10000;

class ClearLocalDataEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "xdotool", "openbox", "xterm"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QUARN_MISSING_PROGRAM(tool);
        if (!xvfb.available())
            QUARN_MISSING_PROGRAM("Xvfb");
        client = std::make_unique<X11TestClient>(xvfb.display());
        cloud.start(QStringLiteral(QUARN_FAKE_CLOUD),
                    {QStringLiteral("--in-memory"), QStringLiteral("--port"),
                     QString::number(cloudUrl.port(80)), QStringLiteral("--user"),
                     kEmail + QLatin1Char(':') + kPassword});
        ASSERT_TRUE(cloud.waitForStarted(5000));
        cloud.waitForFinished(1000); // still running after a second: it listens
        if (cloud.state() != QProcess::Running)
            GTEST_SKIP() << "the local backend could not listen: "
                         << cloud.readAllStandardError().constData();
        // The onboarding and the dashboard's tour were finished on an earlier run.
        QDir().mkpath(appData);
        QFile prefs(appData + QStringLiteral("/shared_preferences.json"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(R"({"has_completed_onboarding": true, "has_completed_tour": true})");
        prefs.close();
        // One session bus for the keyring, the signed-in session and the application.
        QFile script(path("run.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(signedInRunScript(cloudUrl.toString(), kEmail, kPassword));
        script.close();
        QDir().mkpath(path("home"));
        QDir().mkpath(path("runtime"));
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        windowManager.setProcessEnvironment(env);
        windowManager.start(QStringLiteral("openbox"), QStringList());
        windowManager.waitForStarted(5000);
    }
    void TearDown() override {
        stopProcess(app);
        stopProcess(terminal);
        stopProcess(windowManager);
        stopProcess(cloud);
        stopProcessesOfHome(path("home"));
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }

    // Starts the application and waits for its window, painted and settled.
    std::optional<xcb_window_t> launch() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), path("run.sh")});
        if (!app.waitForStarted(5000))
            return std::nullopt;
        std::optional<xcb_window_t> window;
        if (!host_waits::waitUntil(
                [&] { return (window = visibleWindow(QStringLiteral("Quarn"))).has_value(); }, 30000))
            return std::nullopt;
        host_waits::waitUntil([&] { return !host_waits::blank(client->grab(*window)); }, 30000);
        host_waits::waitUntilStill(*client, *window);
        return window;
    }
    // The visible window titled `title` now, found below the window manager's frames.
    std::optional<xcb_window_t> visibleWindow(const QString& title) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        bool found = false;
        const uint id = tool.waitForFinished(10000)
                            ? tool.readAllStandardOutput().split('\n').first().trimmed().toUInt(&found)
                            : 0;
        return found ? std::optional<xcb_window_t>(id) : std::nullopt;
    }
    // xdotool on the private display; "mousemove" steps are in the coordinates of `window`.
    bool xdo(xcb_window_t window, const QStringList& steps) {
        QStringList args;
        for (const QString& step : steps) {
            QStringList words = step.split(QLatin1Char(' '));
            if (words.first() == QStringLiteral("mousemove"))
                words.insert(1, QStringLiteral("--window")), words.insert(2, QString::number(window));
            args << words;
        }
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    }
    // The terminal's sessions in the records, read without a lock the application could meet.
    int terminalSessions() const {
        sqlite3* db = nullptr;
        int count = 0;
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM AppSession WHERE app_name = 'XTerm'", -1,
                                   &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }
    // The file's inode, 0 while it is missing: a new file has another one.
    static ino_t inode(const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    }
    QStringList keptAside() const {
        return QDir(appData).entryList({QStringLiteral("quarn_repository-cleared-*.sqlite")}, QDir::Files);
    }
    QString seen(xcb_window_t window, const QString& name) {
        QString folder = qEnvironmentVariable("QUARN_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = QDir::temp().filePath(QStringLiteral("quarn-screenshots"));
        QDir().mkpath(folder);
        client->grab(window).save(QDir(folder).filePath(name));
        return QStringLiteral("the window as it was: ") + QDir(folder).filePath(name);
    }

    const QString kEmail = QStringLiteral("ada@example.com");
    const QString kPassword = QStringLiteral("correct-horse-1");
    XvfbServer xvfb;
    std::unique_ptr<X11TestClient> client;
    QTemporaryDir dir;
    const QUrl cloudUrl{QStringLiteral(QUARN_E2E_CLOUD_URL)};
    QProcessEnvironment env;
    QProcess cloud, app, windowManager, terminal;
    const QString appData = dir.filePath(QStringLiteral("data/io.quarn/Quarn"));
    const QString database = appData + QStringLiteral("/quarn_repository.sqlite");
};

TEST_F(ClearLocalDataEndToEnd, AfterAClearTheCloseButtonEndsTheProcessAndTheNextStartShowsTheWindow) {
    std::optional<xcb_window_t> window = launch();
    ASSERT_TRUE(window) << app.readAll().constData();
    // A terminal in front for a few polls: its session is tracked.
    terminal.setProcessEnvironment(env);
    terminal.start(QStringLiteral("xterm"),
                   {QStringLiteral("-T"), QStringLiteral("ada@desk: ~/src"), QStringLiteral("-e"),
                    QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    ASSERT_TRUE(host_waits::waitUntil([&] { return terminalSessions() > 0; }, 30000))
        << "awaited: the terminal's session; " << seen(*window, "e2e-no-session.png").toStdString();

    const ino_t before = inode(database);
    ASSERT_NE(before, ino_t(0));
    // Settings (the rail's last item), down to the maintenance card, its row, then the dialog's red
    // button: one Tab past Cancel, the default, and Space.
    ASSERT_TRUE(xdo(*window, {QStringLiteral("windowactivate --sync ") + QString::number(*window)}));
    ASSERT_TRUE(xdo(*window, {QStringLiteral("mousemove 26 689"), QStringLiteral("click 1")}));
    ASSERT_TRUE(host_waits::waitUntilStill(*client, *window));
    ASSERT_TRUE(xdo(*window,
                    {QStringLiteral("mousemove 640 468"), QStringLiteral("click --repeat 20 --delay 30 5")}));
    ASSERT_TRUE(host_waits::waitUntilStill(*client, *window));
    ASSERT_TRUE(xdo(*window, {QStringLiteral("mousemove 364 451"), QStringLiteral("click 1")}));
    ASSERT_TRUE(host_waits::waitUntilStill(*client, *window));
    ASSERT_TRUE(xdo(*window, {QStringLiteral("key Tab"), QStringLiteral("key space")}));
    ASSERT_TRUE(
        host_waits::waitUntil([&] { return inode(database) != 0 && inode(database) != before; }, 20000))
        << "awaited: a new records database; " << seen(*window, "e2e-clear.png").toStdString()
        << app.readAll().constData();
    ASSERT_TRUE(host_waits::waitUntilStill(*client, *window));
    // The tracked session is kept nowhere else (sessions are not sent to the cloud): the records are
    // kept aside.
    EXPECT_EQ(keptAside().size(), 1) << keptAside().join(u' ').toStdString();

    client->pressCloseButton(*window);
    const bool ended =
        host_waits::waitUntil([&] { return app.state() == QProcess::NotRunning; }, kQuitGraceMs + 5000);
    EXPECT_TRUE(ended) << "the process outlived its window after a clear: " << app.readAll().constData();
    if (!ended)
        return;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().constData();

    window = launch();
    EXPECT_TRUE(window) << "awaited: the window of the next start; " << app.readAll().constData();
}

} // namespace

} // namespace clear_local_data_test
