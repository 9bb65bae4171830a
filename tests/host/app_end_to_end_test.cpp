// The real application under a private X server, signed in against the fake cloud backend through the
// desktop's secret store: the dashboard appears with tracking on, and closing the window ends the run.
#include "fakes/required_program.h"
#include "fakes/xvfb_server.h"
#include "host_waits.h"
#include "signed_in_run_script.h"
#include "stop_process.h"
#include "x11_test_client.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <QDateTime>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace app_end_to_end_test {

namespace {

// The real application under a private X server, signed in against the fake cloud backend through
// the desktop's secret store, with its data in a temporary home.
class AppEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dbusRun = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (dbusRun.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QUARN_MISSING_PROGRAM("dbus-run-session or gnome-keyring-daemon");
        if (!xvfb.available())
            QUARN_MISSING_PROGRAM("Xvfb");
        client = std::make_unique<X11TestClient>(xvfb.display());
        startCloud({});
        if (cloud.state() != QProcess::Running)
            GTEST_SKIP() << "the fake cloud could not listen: " << cloud.readAllStandardError().constData();

        // The onboarding was finished on an earlier run, so the dashboard is the first screen.
        QDir().mkpath(appData);
        QFile prefs(appData + QStringLiteral("/shared_preferences.json"));
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(R"({"has_completed_onboarding": true, "has_completed_tour": true,
                        "has_completed_tour_calendar": true})");
        prefs.close();

        // One session bus for the keyring, the seeding and the application.
        QFile script(dir.filePath(QStringLiteral("run.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(signedInRunScript(cloudUrl.toString(), kEmail, kPassword));
        script.close();
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString runtimeDir() const { return dir.filePath(QStringLiteral("runtime")); }
    void TearDown() override {
        stopProcess(app);
        stopProcess(cloud);
        stopProcessesOfHome(dir.filePath(QStringLiteral("home")));
    }

    // Starts the application and waits for its window.
    std::optional<xcb_window_t> launch() {
        if (!startApp())
            return std::nullopt;
        std::optional<xcb_window_t> window;
        const bool shown =
            host_waits::waitUntil([&] { return (window = client->findViewableWindow("Quarn")).has_value(); }, 30000);
        if (!shown)
            ADD_FAILURE() << "awaited: a viewable window titled Quarn; seen: none (the app "
                          << (app.state() == QProcess::Running ? "still runs" : "has ended") << ")";
        return shown ? window : std::nullopt;
    }
    // What the window shows, kept as a picture for a failure's message.
    QString seen(xcb_window_t window, const QString& name) {
        QString folder = qEnvironmentVariable("QUARN_SCREENSHOT_DIR");
        if (folder.isEmpty())
            folder = QDir::temp().filePath(QStringLiteral("quarn-screenshots"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        client->grab(window).save(path);
        return QStringLiteral("the window as it was: ") + path;
    }
    // The local backend with the account of the stored session, and these further options.
    void startCloud(const QStringList& options) {
        stopProcess(cloud);
        cloud.start(QStringLiteral(QUARN_FAKE_CLOUD),
                    QStringList{QStringLiteral("--in-memory"), QStringLiteral("--port"), QString::number(cloudUrl.port(80)),
                                QStringLiteral("--user"), kEmail + QLatin1Char(':') + kPassword} +
                        options);
        ASSERT_TRUE(cloud.waitForStarted(5000));
        cloud.waitForFinished(1000); // still running after a second: it listens
    }
    QProcessEnvironment appEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        // Its own runtime folder: the buses a run starts (the accessibility bus among them) put their
        // sockets there, and no other test's leftovers can answer in their place.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        return env;
    }
    // Starts the application with these arguments after the program's name.
    bool startApp(const QStringList& arguments = {}) {
        app.setProcessEnvironment(appEnvironment());
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(dbusRun,
                  QStringList{QStringLiteral("--"), QStringLiteral("sh"), dir.filePath(QStringLiteral("run.sh"))} +
                      arguments);
        return app.waitForStarted(5000);
    }
    // A new account on a fresh machine: no session in the secret store, no onboarding finished.
    void freshAccount() {
        QFile::remove(appData + QStringLiteral("/shared_preferences.json"));
        QFile script(dir.filePath(QStringLiteral("run.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("printf 'e2e' | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
                                    "gnome-keyring-daemon --start --components=secrets >/dev/null\n"
                                    "exec '%1' \"$@\"\n")
                         .arg(QStringLiteral(QUARN_HOST_BINARY))
                         .toUtf8());
    }
    // The first window xdotool finds with these search arguments, waiting for it.
    std::optional<xcb_window_t> search(const QStringList& arguments) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search"), QStringLiteral("--sync"),
                                                          QStringLiteral("--onlyvisible")} +
                                                  arguments);
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
            return std::nullopt;
        bool ok = false;
        const uint id = tool.readAllStandardOutput().split('\n').first().trimmed().toUInt(&ok);
        return ok ? std::optional<xcb_window_t>(id) : std::nullopt;
    }
    // Starts a program on the private display (a window manager, a terminal).
    void startOnDisplay(QProcess& process, const QString& program, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForStarted(5000);
    }

    // A number the database answers, read-only, so the test never holds a lock against the application.
    std::int64_t queryNumber(const QString& sql) {
        sqlite3* db = nullptr;
        std::int64_t value = -1;
        if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
                value = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return value;
    }
    // dbus-run-session runs the application as one of its children.
    qint64 quarnPid() {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(app.processId()));
        if (!children.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& pid : children.readAll().trimmed().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "quarn")
                return pid.toLongLong();
        }
        return 0;
    }
    // Drives the pointer and keyboard of the private X server, in coordinates of `window`.
    bool xdo(xcb_window_t window, const QStringList& steps) {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        tool.setProcessEnvironment(env);
        QStringList args;
        for (const QString& step : steps) {
            QStringList words = step.split(QLatin1Char(' '));
            if (words.first() == QStringLiteral("mousemove"))
                words.insert(1, QStringLiteral("--window")), words.insert(2, QString::number(window));
            args << words;
        }
        tool.start(QStringLiteral("xdotool"), args);
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    }
    // Sign-up on the sign-in screen: the link under the form, then the address and the password, each
    // ended by Return. (xdotool's "type" takes every word after it: one call each.)
    void signUpInTheForm(xcb_window_t window, const QString& email, const QString& password) {
        const QImage signIn = client->grab(window);
        ASSERT_TRUE(xdo(window, {QStringLiteral("mousemove 638 526"), QStringLiteral("click 1")}));
        ASSERT_TRUE(host_waits::waitUntilChanged(*client, window, signIn))
            << "awaited: the sign-up form after its link; " << seen(window, "e2e-sign-up.png").toStdString();
        ASSERT_TRUE(xdo(window, {QStringLiteral("mousemove 656 222"), QStringLiteral("click 1")}));
        ASSERT_TRUE(xdo(window, {QStringLiteral("type --delay 10 ") + email}));
        ASSERT_TRUE(xdo(window, {QStringLiteral("key Return")}));
        ASSERT_TRUE(xdo(window, {QStringLiteral("type --delay 10 ") + password}));
        ASSERT_TRUE(xdo(window, {QStringLiteral("key Return")}));
    }
    // The onboarding with its defaults (a developer, data kept on this machine): four pages on, then
    // the finish. Tracking starts after it.
    void finishOnboarding(xcb_window_t window) {
        ASSERT_TRUE(host_waits::waitUntilStill(*client, window));
        for (int page = 0; page < 4; ++page) {
            const QImage before = client->grab(window);
            ASSERT_TRUE(xdo(window, {QStringLiteral("mousemove 860 600"), QStringLiteral("click 1")}));
            ASSERT_TRUE(host_waits::waitUntilChanged(*client, window, before))
                << "awaited: onboarding page " << page + 2 << "; "
                << seen(window, QStringLiteral("e2e-onboarding-%1.png").arg(page + 1)).toStdString();
        }
        ASSERT_TRUE(xdo(window, {QStringLiteral("mousemove 786 600"), QStringLiteral("click 1")}));
    }
    // The onboarding shown in place of the sign-in screen `signIn`, and settled.
    void awaitOnboarding(xcb_window_t window, const QImage& signIn) {
        const int signInCard = host_waits::cardWidth(signIn);
        ASSERT_TRUE(host_waits::waitUntil([&] { return host_waits::cardWidth(client->grab(window)) > signInCard + 100; },
                                          30000))
            << "awaited: the onboarding; " << seen(window, "e2e-no-onboarding.png").toStdString();
    }
    // Mapped is not yet painted, and a busy machine paints late: wait for more than one colour, then
    // for the layout to settle, before pointing at anything.
    void waitForFirstFrame(xcb_window_t window) {
        EXPECT_TRUE(host_waits::waitUntil([&] { return !host_waits::blank(client->grab(window)); }, 30000))
            << "awaited: a painted window; seen: one colour only";
        EXPECT_TRUE(host_waits::waitUntilStill(*client, window)) << "awaited: the first screen settled";
    }
    // The link of the first mail in the mailbox, waiting for it.
    static QString mailLink(const QString& mailbox) {
        QString link;
        (void)host_waits::waitUntil(
            [&] {
                const QStringList mails = QDir(mailbox).entryList({QStringLiteral("*.eml")}, QDir::Files);
                QFile mail(QDir(mailbox).filePath(mails.value(0)));
                if (mails.isEmpty() || !mail.open(QIODevice::ReadOnly))
                    return false;
                for (const QString& line : QString::fromUtf8(mail.readAll()).split(QLatin1Char('\n')))
                    if (line.startsWith(QStringLiteral("http")))
                        link = line.trimmed();
                return !link.isEmpty();
            },
            20000);
        return link;
    }
    // Where a 303 from this address leads, as a browser reads it; empty for any other answer.
    static QString follow(const QString& url) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-D"), QStringLiteral("-"),
                                            QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
        curl.waitForFinished(10000);
        const QStringList head = QString::fromUtf8(curl.readAllStandardOutput()).split(QStringLiteral("\r\n"));
        if (!head.value(0).contains(QStringLiteral(" 303 ")))
            return QString();
        for (const QString& line : head)
            if (line.startsWith(QStringLiteral("location:"), Qt::CaseInsensitive))
                return line.mid(9).trimmed();
        return QString();
    }
    std::int64_t sessions(const QString& where) {
        return queryNumber(QStringLiteral("SELECT COUNT(*) FROM AppSession WHERE ") + where);
    }

    const QString kEmail = QStringLiteral("ada@example.com");
    const QString kPassword = QStringLiteral("correct-horse-1");
    QString dbusRun;
    XvfbServer xvfb;
    std::unique_ptr<X11TestClient> client;
    QTemporaryDir dir;
    const QUrl cloudUrl{QStringLiteral(QUARN_E2E_CLOUD_URL)};
    QProcess cloud;
    QProcess app;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString appData = data + QStringLiteral("/io.quarn/Quarn");
    const QString database = appData + QStringLiteral("/quarn_repository.sqlite");
};

TEST_F(AppEndToEnd, AStoredSessionOpensTheDashboardWithTrackingOn) {
    const std::optional<xcb_window_t> window = launch();
    ASSERT_TRUE(window) << app.readAll().constData();
    // Started tracking shows as the rail's green dot; wait until the dashboard has painted.
    QImage shot;
    const auto dashboardPainted = [&] {
        shot = client->grab(*window);
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < 60 && x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 120 && c.blue() < 140)
                    return true;
            }
        return false;
    };
    const bool tracking = host_waits::waitUntil(dashboardPainted, 30000);
    if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty())
        shot.save(QDir(shots).filePath(QStringLiteral("quarn-dashboard.png")));
    EXPECT_TRUE(tracking) << "awaited: the rail's green tracking dot; "
                          << seen(*window, "e2e-no-green-dot.png").toStdString();

    // A window comes to the front: the tracker opens a session for it and stores it.
    client->setActiveWindow(*window);
    EXPECT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("app_name IS NOT NULL")) > 0; }, 20000))
        << "no session row appeared";

    // Closing the window ends tracking like the tray's quit: the open session is stored with its end.
    client->pressCloseButton(*window);
    EXPECT_TRUE(app.waitForFinished(20000)) << app.readAll().constData();
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().constData();
    EXPECT_GT(sessions(QStringLiteral("end_time IS NOT NULL")), 0)
        << "the open session was not ended on close";
}

// The calendar of the real window driven by pointer and keys: a backlog task dragged onto the day grid
// is stored as a scheduled copy at the 15-minute slot under the pointer, and dragging the copy's grip
// moves its stored end. The places are those of the default panel widths, with the grid scrolled to
// midnight: one pixel a minute from y 108 of the window.
TEST_F(AppEndToEnd, ABacklogTaskDraggedOntoTheDayGridIsScheduledAndResized) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QUARN_MISSING_PROGRAM("xdotool");
    const std::optional<xcb_window_t> window = launch();
    ASSERT_TRUE(window) << app.readAll().constData();
    const auto tasks = [&](const QString& where) {
        return queryNumber(QStringLiteral("SELECT COUNT(*) FROM Task WHERE ") + where);
    };
    waitForFirstFrame(*window);
    const QImage dashboard = client->grab(*window);
    ASSERT_TRUE(xdo(*window, {QStringLiteral("mousemove 26 134"), QStringLiteral("click 1")}));
    ASSERT_TRUE(host_waits::waitUntilChanged(*client, *window, dashboard))
        << "awaited: the calendar after its rail entry; " << seen(*window, "e2e-calendar.png").toStdString();
    ASSERT_TRUE(xdo(*window, {QStringLiteral("mousemove 188 72"), QStringLiteral("click 1"),
                              QStringLiteral("type Report")}));
    ASSERT_TRUE(xdo(*window, {QStringLiteral("key Return")}));
    ASSERT_TRUE(host_waits::waitUntil([&] { return tasks(QStringLiteral("status = 'backlog'")) == 1; }, 10000));
    // To midnight, then the row from the backlog to 05:07 of today's column.
    QStringList drag{QStringLiteral("mousemove 700 400")};
    for (int i = 0; i < 30; ++i)
        drag << QStringLiteral("click 4");
    drag << QStringLiteral("sleep 1") << QStringLiteral("mousemove 188 125") << QStringLiteral("mousedown 1");
    for (const char* step : {"200 140", "300 250", "500 380", "600 410", "600 415"})
        drag << QStringLiteral("mousemove ") + QString::fromLatin1(step) << QStringLiteral("sleep 0.2");
    drag << QStringLiteral("mouseup 1");
    ASSERT_TRUE(xdo(*window, drag));
    const QString copy = QStringLiteral("status = 'scheduled' AND source_task_id IS NOT NULL");
    ASSERT_TRUE(host_waits::waitUntil([&] { return tasks(copy) == 1; }, 10000)) << app.readAll().constData();
    EXPECT_EQ(tasks(copy + QStringLiteral(" AND strftime('%H:%M', scheduled_start) = '05:00' AND "
                                          "strftime('%H:%M', scheduled_end) = '05:30'")),
              1);
    // The backlog task stays; its badge counts the one copy made from it.
    EXPECT_EQ(tasks(QStringLiteral("status = 'backlog' AND id = (SELECT source_task_id FROM Task WHERE ") +
                    copy + QStringLiteral(")")),
              1);

    // The copy is the task shown, so its grip sits 2 px above the block's bottom edge (05:30).
    QStringList resize{QStringLiteral("sleep 1"), QStringLiteral("mousemove 676 436"),
                       QStringLiteral("mousedown 1")};
    for (int dy : {5, 12, 20, 27, 30})
        resize << QStringLiteral("mousemove 676 %1").arg(436 + dy) << QStringLiteral("sleep 0.2");
    resize << QStringLiteral("mouseup 1");
    ASSERT_TRUE(xdo(*window, resize));
    EXPECT_TRUE(host_waits::waitUntil(
        [&] { return tasks(copy + QStringLiteral(" AND strftime('%H:%M', scheduled_end) = '06:00'")) == 1; },
        10000));
    EXPECT_EQ(tasks(copy + QStringLiteral(" AND strftime('%H:%M', scheduled_start) = '05:00'")), 1);
    if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty()) {
        host_waits::waitUntilStill(*client, *window); // the stored end reaches the screen after the store
        client->grab(*window).save(QDir(shots).filePath(QStringLiteral("quarn-calendar-drag.png")));
    }
}

// The process is killed outright while a session is open; the next start finds the session with the
// length it had stored, at most a minute short of the truth.
TEST_F(AppEndToEnd, ASessionOpenWhenTheProcessIsKilledIsKeptWithinAMinuteOfItsLength) {
    std::optional<xcb_window_t> window = launch();
    ASSERT_TRUE(window) << app.readAll().constData();
    client->setActiveWindow(*window);
    // Its length is stored once it has run a minute.
    ASSERT_TRUE(host_waits::waitUntil(
        [&] { return sessions(QStringLiteral("end_time IS NULL AND duration_seconds > 0")) > 0; }, 120000))
        << app.readAll().constData();
    const std::int64_t started = queryNumber(QStringLiteral(
        "SELECT CAST(strftime('%s', start_time, 'utc') AS INTEGER) FROM AppSession WHERE end_time IS NULL"));
    ASSERT_GT(started, 0);
    const qint64 quarn = quarnPid();
    ASSERT_GT(quarn, 0);
    const std::int64_t killedAt = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(::kill(pid_t(quarn), SIGKILL), 0);
    ASSERT_TRUE(app.waitForFinished(20000));
    const std::int64_t truth = killedAt - started;

    window = launch();
    ASSERT_TRUE(window) << app.readAll().constData();
    // Nothing ended a session in the first run: the first one ended is the one that was killed.
    ASSERT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("end_time IS NOT NULL")) >= 1; }, 30000))
        << app.readAll().constData();
    const std::int64_t stored = queryNumber(QStringLiteral(
        "SELECT duration_seconds FROM AppSession WHERE end_time IS NOT NULL ORDER BY start_time LIMIT 1"));
    EXPECT_LE(stored, truth);
    EXPECT_GE(stored, truth - 60) << "stored " << stored << " s of " << truth << " s";

    // SIGTERM (a shutdown, a logout) takes the road of the close button: the open session is ended.
    client->setActiveWindow(*window);
    ASSERT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("end_time IS NULL")) > 0; }, 20000));
    ASSERT_EQ(::kill(pid_t(quarnPid()), SIGTERM), 0);
    EXPECT_TRUE(app.waitForFinished(20000)) << app.readAll().constData();
    EXPECT_EQ(sessions(QStringLiteral("end_time IS NULL")), 0);
}

// A new user's first day on a desktop with a window manager: sign-up in the real window, the
// onboarding's defaults (a developer, data kept on this machine), then a terminal, a code-hosting page,
// a mail client and a video page in front one after another. The backend's shared categories and
// default rules classify them: the day holds several categories, deep work and changes of group.
TEST_F(AppEndToEnd, ANewUsersFirstWindowsAreClassifiedByTheSharedRules) {
    for (const char* tool : {"xdotool", "openbox", "xterm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QUARN_MISSING_PROGRAM(tool);
    freshAccount();
    QProcess windowManager;
    startOnDisplay(windowManager, QStringLiteral("openbox"), {});
    std::vector<std::unique_ptr<QProcess>> programs;
    const auto cleanUp = qScopeGuard([&] {
        for (auto& program : programs)
            stopProcess(*program);
        stopProcess(windowManager);
    });
    ASSERT_TRUE(startApp());
    const std::optional<xcb_window_t> window = search({QStringLiteral("--name"), QStringLiteral("^Quarn$")});
    ASSERT_TRUE(window) << app.readAll().constData();
    waitForFirstFrame(*window);
    const QImage signIn = client->grab(*window);

    ASSERT_NO_FATAL_FAILURE(signUpInTheForm(*window, QStringLiteral("grace@example.com"), QStringLiteral("Secret-123x")));
    // A new account's first sign-in clears the upload queue and notes it in the preferences.
    const auto signedUp = [&] {
        QFile prefs(appData + QStringLiteral("/shared_preferences.json"));
        return prefs.open(QIODevice::ReadOnly) && prefs.readAll().contains("has_cleared_queue");
    };
    ASSERT_TRUE(host_waits::waitUntil(signedUp, 20000)) << app.readAll().constData();
    ASSERT_NO_FATAL_FAILURE(awaitOnboarding(*window, signIn));
    ASSERT_NO_FATAL_FAILURE(finishOnboarding(*window));
    ASSERT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("1")) > 0; }, 30000))
        << "awaited: the first session row after the onboarding; seen: none; "
        << seen(*window, "e2e-after-onboarding.png").toStdString() << app.readAll().constData();
    ASSERT_TRUE(host_waits::waitUntil([&] { return queryNumber(QStringLiteral("SELECT COUNT(*) FROM Category")) >= 18; }, 20000));

    // Windows in front one after another, each for two polls at least; one application between the
    // two browser pages, so that each page is a session of its own. The stand-ins are terminals with
    // the applications' window classes.
    const struct {
        const char* className;
        const char* title;
    } windows[] = {
        {"XTerm", "grace@desk: ~/src"},
        {"Firefox-esr", "Pull requests - acme/widgets - GitHub - Mozilla Firefox"},
        {"Thunderbird", "Inbox - Thunderbird"},
        {"Firefox-esr", "Funny cats compilation - YouTube - Mozilla Firefox"},
    };
    std::int64_t opened = sessions(QStringLiteral("1"));
    for (const auto& w : windows) {
        auto program = std::make_unique<QProcess>();
        const QString instance = QString::fromLatin1(w.className).toLower() + QString::number(programs.size());
        startOnDisplay(*program, QStringLiteral("xterm"),
                       {QStringLiteral("-class"), QString::fromLatin1(w.className), QStringLiteral("-name"), instance,
                        QStringLiteral("-T"), QString::fromUtf8(w.title), QStringLiteral("-e"), QStringLiteral("sleep"),
                        QStringLiteral("600")});
        programs.push_back(std::move(program));
        const std::optional<xcb_window_t> shown = search({QStringLiteral("--classname"), instance});
        ASSERT_TRUE(shown) << w.title;
        ASSERT_TRUE(xdo(*shown, {QStringLiteral("windowactivate --sync ") + QString::number(*shown)}));
        // In front until a poll has opened its session: the poll that sees the next one in front ends it,
        // a poll later.
        ASSERT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("1")) > opened; }, 30000))
            << "awaited: a session for " << w.title;
        opened = sessions(QStringLiteral("1"));
    }
    // Back to the dashboard: the last page's session ends and its day is rebuilt.
    ASSERT_TRUE(xdo(*window, {QStringLiteral("windowactivate --sync ") + QString::number(*window)}));
    const QString counted = QStringLiteral(
        "SELECT COUNT(DISTINCT c.display_name) FROM AppSession s JOIN Category c "
        "ON c._local_id = s.category_Category_local_id WHERE s.duration_seconds > 0");
    EXPECT_TRUE(host_waits::waitUntil([&] { return queryNumber(counted) >= 3; }, 30000))
        << queryNumber(counted) << " categories";
    for (const char* category : {"Coding", "Communication", "Entertainment"})
        EXPECT_GT(queryNumber(QStringLiteral("SELECT COUNT(*) FROM AppSession s JOIN Category c ON c._local_id = "
                                             "s.category_Category_local_id WHERE c.display_name = '%1'")
                                  .arg(QLatin1String(category))),
                  0)
            << category;
    // Deep work gives the focus score; a change of group between sessions is a context switch.
    EXPECT_GT(queryNumber(QStringLiteral("SELECT SUM(s.duration_seconds) FROM AppSession s JOIN Category c ON "
                                         "c._local_id = s.category_Category_local_id WHERE c.is_focus_category = 1")),
              0);
    EXPECT_TRUE(host_waits::waitUntil(
        [&] { return queryNumber(QStringLiteral("SELECT SUM(switch_count) FROM HourlyCategoryAggregate")) > 0; },
        20000));
    if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty()) {
        // The tour's Skip, then the dashboard's pull to refresh: the wheel rolled up at the top, above
        // the timeline (which the wheel zooms).
        ASSERT_TRUE(xdo(*window, {QStringLiteral("mousemove 1236 34"), QStringLiteral("click 1"), QStringLiteral("sleep 1"),
                                  QStringLiteral("mousemove 640 70")}));
        for (int notch = 0; notch < 4; ++notch)
            ASSERT_TRUE(xdo(*window, {QStringLiteral("click 4"), QStringLiteral("sleep 0.2")}));
        host_waits::waitUntilStill(*client, *window);
        client->grab(*window).save(QDir(shots).filePath(QStringLiteral("quarn-first-day.png")));
    }
}

// Sign-up against a backend that confirms addresses by mail: the user stays on the sign-in screen
// and the mail's link, opened in a browser, leads to the app's scheme. The desktop starts the program
// with that link; the running instance takes it over from the second start, which ends. A link used
// already gives the error toast and leaves the user signed out; the fresh one signs in, and the
// onboarding (then tracking) follows.
TEST_F(AppEndToEnd, AConfirmationLinkGivenToASecondStartSignsTheRunningInstanceIn) {
    for (const char* tool : {"xdotool", "openbox", "curl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QUARN_MISSING_PROGRAM(tool);
    const QString mailbox = dir.filePath(QStringLiteral("mailbox"));
    ASSERT_NO_FATAL_FAILURE(startCloud({QStringLiteral("--confirm-email"), QStringLiteral("--mailbox"), mailbox}));
    freshAccount();
    QProcess windowManager;
    startOnDisplay(windowManager, QStringLiteral("openbox"), {});
    const auto cleanUp = qScopeGuard([&] { stopProcess(windowManager); });
    ASSERT_TRUE(startApp());
    const std::optional<xcb_window_t> window = search({QStringLiteral("--name"), QStringLiteral("^Quarn$")});
    ASSERT_TRUE(window) << app.readAll().constData();
    waitForFirstFrame(*window);
    const QImage signIn = client->grab(*window);
    ASSERT_NO_FATAL_FAILURE(signUpInTheForm(*window, QStringLiteral("grace@example.com"), QStringLiteral("Secret-123x")));
    // The confirmation mail, opened as a browser does: the 303 leads to the app's scheme, with a code;
    // opened twice, with an error.
    const QString link = mailLink(mailbox);
    ASSERT_FALSE(link.isEmpty()) << app.readAll().constData();
    const QString fresh = follow(link);
    const QString used = follow(link);
    ASSERT_TRUE(fresh.contains(QStringLiteral("://login-callback?code="))) << fresh.toStdString();
    ASSERT_TRUE(used.contains(QStringLiteral("error_code=otp_expired"))) << used.toStdString();

    // The desktop starts `quarn <link>`: that start hands the link over and ends.
    const auto openLink = [&](const QString& callback) {
        // On the running instance's session bus, as a desktop starts it: without one, the start
        // would launch a bus of its own (and an accessibility bus that outlives the test).
        QProcessEnvironment environment = appEnvironment();
        QFile running(QStringLiteral("/proc/%1/environ").arg(quarnPid()));
        if (running.open(QIODevice::ReadOnly))
            for (const QByteArray& entry : running.readAll().split('\0'))
                if (entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
                    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                       QString::fromLocal8Bit(entry.mid(entry.indexOf('=') + 1)));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(QUARN_HOST_BINARY), {callback});
        const bool ended = second.waitForFinished(20000);
        if (!ended)
            stopProcess(second);
        return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    };
    const QString log = dir.filePath(QStringLiteral("state/quarn/quarn.log"));
    const auto logged = [&](const char* text) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    EXPECT_EQ(openLink(used), 0);
    ASSERT_TRUE(host_waits::waitUntil([&] { return logged("The sign-in link came back with an error"); }, 20000))
        << app.readAll().constData();
    // The error toast (red) at the bottom of the sign-in screen, after the registration's own toast.
    QImage shot;
    const auto errorToastShown = [&] {
        shot = client->grab(*window);
        for (int y = shot.height() - 100; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(host_waits::waitUntil(errorToastShown, 20000)) << "no error toast";
    if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty())
        shot.save(QDir(shots).filePath(QStringLiteral("quarn-used-link.png")));

    EXPECT_EQ(openLink(fresh), 0);
    ASSERT_NO_FATAL_FAILURE(awaitOnboarding(*window, signIn));
    ASSERT_NO_FATAL_FAILURE(finishOnboarding(*window));
    EXPECT_TRUE(host_waits::waitUntil([&] { return sessions(QStringLiteral("1")) > 0; }, 30000))
        << "the link did not sign in: " << app.readAll().constData();
    // Nothing of the link reached the log.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.contains(QUrlQuery(QUrl(fresh)).queryItemValue(QStringLiteral("code")).toUtf8()));
    EXPECT_FALSE(written.contains(QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token")).toUtf8()));
}

// A link on the first start's command line that carries a session in its fragment (a sign-up made
// elsewhere, without a PKCE challenge, at the backend: an attacker's own account) is refused while
// this computer asked for no link: the app stays signed out and no session is stored.
TEST_F(AppEndToEnd, AFragmentLinkThisComputerDidNotAskForIsRefused) {
    for (const char* tool : {"xdotool", "openbox", "curl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QUARN_MISSING_PROGRAM(tool);
    const QString mailbox = dir.filePath(QStringLiteral("mailbox"));
    ASSERT_NO_FATAL_FAILURE(startCloud({QStringLiteral("--confirm-email"), QStringLiteral("--mailbox"), mailbox}));
    QProcess signUp;
    signUp.start(QStringLiteral("curl"),
                 {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("apikey: " QUARN_E2E_CLOUD_KEY),
                  QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("-d"),
                  QStringLiteral(R"({"email":"lin@example.com","password":"Secret-123x"})"),
                  cloudUrl.toString() + QStringLiteral("/auth/v1/signup?redirect_to=ioquarndev%3A%2F%2Flogin-callback")});
    ASSERT_TRUE(signUp.waitForFinished(10000));
    const QString callback = follow(mailLink(mailbox));
    ASSERT_TRUE(callback.startsWith(QStringLiteral("ioquarndev://login-callback#access_token="))) << callback.toStdString();

    freshAccount();
    QProcess windowManager;
    startOnDisplay(windowManager, QStringLiteral("openbox"), {});
    const auto cleanUp = qScopeGuard([&] { stopProcess(windowManager); });
    ASSERT_TRUE(startApp({callback}));
    const std::optional<xcb_window_t> window = search({QStringLiteral("--name"), QStringLiteral("^Quarn$")});
    ASSERT_TRUE(window) << app.readAll().constData();
    const QString log = dir.filePath(QStringLiteral("state/quarn/quarn.log"));
    const auto logged = [&](const char* text) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    EXPECT_TRUE(host_waits::waitUntil([&] { return logged("Refused a sign-in link this computer did not ask for"); },
                                      30000))
        << "awaited: the refusal in the log; " << seen(*window, "e2e-foreign-link.png").toStdString();
    // Still signed out once the window has settled after the refusal: nothing tracked, and the link's
    // tokens never reached the log.
    EXPECT_TRUE(host_waits::waitUntilStill(*client, *window)) << "awaited: the sign-in screen settled";
    EXPECT_LE(sessions(QStringLiteral("1")), 0); // no database, or no session in it
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QString token = QUrlQuery(QUrl(callback).fragment()).queryItemValue(QStringLiteral("access_token"));
    ASSERT_FALSE(token.isEmpty());
    EXPECT_FALSE(written.contains(token.toUtf8()));
}

} // namespace

} // namespace app_end_to_end_test
