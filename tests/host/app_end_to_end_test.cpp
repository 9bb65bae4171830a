// The real application under a private X server, signed in against the fake cloud backend through the
// desktop's secret store: the dashboard appears with tracking on, and closing the window ends the run.
#include "fakes/xvfb_server.h"
#include "stop_process.h"
#include "x11_test_client.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct-horse-1");

TEST(AppEndToEnd, AStoredSessionOpensTheDashboardWithTrackingOn) {
    const QString dbusRun = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbusRun.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
    XvfbServer xvfb;
    if (!xvfb.available())
        GTEST_SKIP() << "Xvfb is not available";

    QTemporaryDir dir;
    const QUrl cloudUrl(QStringLiteral(QUARN_E2E_CLOUD_URL));
    QProcess cloud;
    cloud.start(QStringLiteral(QUARN_FAKE_CLOUD),
                {QStringLiteral("--in-memory"), QStringLiteral("--port"), QString::number(cloudUrl.port(80)),
                 QStringLiteral("--user"), kEmail + QLatin1Char(':') + kPassword});
    ASSERT_TRUE(cloud.waitForStarted(5000));
    if (cloud.waitForFinished(1000))
        GTEST_SKIP() << "the fake cloud could not listen: " << cloud.readAllStandardError().constData();

    // The onboarding was finished on an earlier run, so the dashboard is the first screen.
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString appData = data + QStringLiteral("/io.quarn/Quarn");
    QDir().mkpath(appData);
    QFile prefs(appData + QStringLiteral("/shared_preferences.json"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"has_completed_onboarding": true, "has_completed_tour": true})");
    prefs.close();

    // One session bus for the keyring, the seeding and the application.
    QFile script(dir.filePath(QStringLiteral("run.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("printf 'e2e' | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
                                "gnome-keyring-daemon --start --components=secrets >/dev/null\n"
                                "'%1' '%2' '%3' '%4' '%5' || exit 3\n"
                                "exec '%6'\n")
                     .arg(QStringLiteral(QUARN_SEED_SESSION), cloudUrl.toString(),
                          QStringLiteral(QUARN_E2E_CLOUD_KEY), kEmail, kPassword, QStringLiteral(QUARN_HOST_BINARY))
                     .toUtf8());
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.display());
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(dbusRun, {QStringLiteral("--"), QStringLiteral("sh"), script.fileName()});
    ASSERT_TRUE(app.waitForStarted(5000));

    X11TestClient client(xvfb.display());
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = client.findViewableWindow("Quarn")).has_value(); }, 30000))
        << app.readAll().constData();
    // Started tracking shows as the rail's green dot; wait until the dashboard has painted.
    QImage shot;
    const auto dashboardPainted = [&] {
        shot = client.grab(*window);
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < 60 && x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.green() > 150 && c.red() < 120 && c.blue() < 140)
                    return true;
            }
        return false;
    };
    const bool tracking = QTest::qWaitFor(dashboardPainted, 30000);
    if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty())
        shot.save(QDir(shots).filePath(QStringLiteral("quarn-dashboard.png")));
    EXPECT_TRUE(tracking) << "the tracking indicator never turned green";

    // A window comes to the front: the tracker opens a session for it and stores it.
    const QString database = appData + QStringLiteral("/quarn_repository.sqlite");
    // Read-only, so the test never holds a write lock against the application.
    const auto sessions = [&](const QString& where) {
        sqlite3* db = nullptr;
        std::int64_t count = 0;
        if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            const QByteArray sql = (QStringLiteral("SELECT COUNT(*) FROM AppSession WHERE ") + where).toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    };
    client.setActiveWindow(*window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions(QStringLiteral("app_name IS NOT NULL")) > 0; }, 20000))
        << "no session row appeared";

    // Closing the window ends tracking like the tray's quit: the open session is stored with its end.
    client.pressCloseButton(*window);
    EXPECT_TRUE(app.waitForFinished(20000)) << app.readAll().constData();
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().constData();
    EXPECT_GT(sessions(QStringLiteral("end_time IS NOT NULL")), 0) << "the open session was not ended on close";
    stopProcess(app);
    stopProcess(cloud);
}

} // namespace
