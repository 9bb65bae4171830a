// The newcomer's road, as the README's run command takes it on a fresh home: the local backend is
// started because nothing answers at the default backend address, the sign-in screen comes up in
// the real window, a sign-up typed through the keyboard (xdotool) reaches the onboarding, and
// after the app and the backend are started again the account is still signed in.
#include "fakes/required_program.h"
#include "fakes/xvfb_server.h"
#include "stop_process.h"
#include "host_waits.h"
#include "x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace startup_road_test {

namespace {

const QString kEmail = QStringLiteral("newcomer@example.com");
const QString kPassword = QStringLiteral("Correct-Horse-42");

// Whether something accepts connections on the loopback port.
bool answers(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct Road {
    XvfbServer xvfb;
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    quint16 port = quint16(QUrl(QStringLiteral(QUARN_E2E_CLOUD_URL)).port(80));

    ~Road() { stopProcessesOfHome(path("home")); }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;
    Road() {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("home/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("home/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("home/.cache"));
        // Its own runtime folder, for the sockets of the buses the run command starts.
        QDir().mkpath(path("runtime"));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        // The build is there: the run command only starts things.
        env.insert(QStringLiteral("QUARN_DEV_SKIP_SETUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUARN_BUILD_DIR"), QStringLiteral(QUARN_BUILD_DIR));
        // Links go to the desktop's opener: this one writes down what it was asked to open.
        QDir().mkpath(path("bin"));
        QFile opener(path("bin/xdg-open"));
        opener.open(QIODevice::WriteOnly);
        opener.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(path("opened.txt")).toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("PATH"),
                   path("bin") + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        QDir().mkpath(path("home"));
    }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }

    void start(QProcess& run) {
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setWorkingDirectory(QStringLiteral(QUARN_SOURCE_DIR));
        run.start(QStringLiteral("bash"),
                  {QStringLiteral(QUARN_SOURCE_DIR "/tools/dev.sh"), QStringLiteral("run")});
    }

    bool xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }
    // A click at a point of the window, as a user's mouse would.
    void click(xcb_window_t window, QPoint at) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                 QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        QTest::qWait(300);
    }
    void keys(const QStringList& names) {
        for (const QString& name : names) {
            xdotool({QStringLiteral("key"), name});
            QTest::qWait(150);
        }
    }
    void type(const QString& text) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        QTest::qWait(150);
    }

    void save(const QImage& shot, const QString& name) const {
        if (const QString shots = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !shots.isEmpty())
            shot.save(QDir(shots).filePath(name));
    }

    // The accounts of the local backend's data file, read without taking a write lock.
    int accounts(const QString& email) const {
        const QString file = path("home/.local/share/quarn-local-cloud/cloud.sqlite");
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM users WHERE email = ?", -1, &statement,
                                   nullptr) == SQLITE_OK) {
                const QByteArray bound = email.toUtf8();
                sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
                if (sqlite3_step(statement) == SQLITE_ROW)
                    count = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }
};

// The accent colour of the primary button and of the links.
bool isAccent(QColor c) {
    return c.red() > 190 && c.green() > 50 && c.green() < 130 && c.blue() < 80;
}

// The middle of the primary button: the first tall accent run down the window's middle column.
std::optional<QPoint> primaryButton(const QImage& shot) {
    const int x = shot.width() / 2;
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0;
        while (y + run < shot.height() && isAccent(shot.pixelColor(x, y + run)))
            ++run;
        if (run >= 20)
            return QPoint(x, y + run / 2);
        y += run;
    }
    return std::nullopt;
}

// Just above the first underline below `from`: a link. An underline is a thin accent row, shorter
// than the button.
std::optional<QPoint> firstLinkBelow(const QImage& shot, int from) {
    for (int y = from; y < shot.height(); ++y) {
        int best = 0;
        int bestStart = 0;
        for (int x = 0, run = 0; x < shot.width(); ++x) {
            run = isAccent(shot.pixelColor(x, y)) ? run + 1 : 0;
            if (run > best) {
                best = run;
                bestStart = x - run + 1;
            }
        }
        if (best >= 50 && best < 250)
            return QPoint(bestStart + best / 2, y - 5);
    }
    return std::nullopt;
}


TEST(StartupRoad, TheRunCommandStartsTheBackendAndASignUpStaysSignedInAfterARestart) {
    for (const char* tool : {"xdotool", "dbus-run-session", "gnome-keyring-daemon", "xvfb-run", "curl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QUARN_MISSING_PROGRAM(tool);
    Road road;
    if (!road.xvfb.available())
        QUARN_MISSING_PROGRAM("Xvfb");
    ASSERT_FALSE(answers(road.port)) << "something already serves the default backend address";

    QProcess run;
    road.start(run);
    ASSERT_TRUE(run.waitForStarted(5000));
    X11TestClient client(road.xvfb.display());
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(
        host_waits::waitUntil([&] { return (window = client.findViewableWindow("Quarn")).has_value(); }, 60000))
        << run.readAll().constData();
    EXPECT_TRUE(answers(road.port)) << "the run command started the local backend";

    // The sign-in screen, with the e-mail field focused: e-mail, password, then "Sign up" (the
    // fourth control on) switches the form to registering, and the submit button (back past the
    // hidden "Forgot password") sends it.
    EXPECT_TRUE(host_waits::waitUntilStill(client, *window)) << "awaited: the sign-in screen settled";
    road.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(*window)});
    const QImage signIn = client.grab(*window);
    road.save(signIn, QStringLiteral("road-1-sign-in.png"));
    road.type(kEmail);
    road.keys({QStringLiteral("Tab")});
    road.type(kPassword);
    road.keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    // Registering: the agreement's first link (the terms) opens in the desktop's browser.
    const QImage signUp = client.grab(*window);
    road.save(signUp, QStringLiteral("road-2-sign-up.png"));
    const std::optional<QPoint> button = primaryButton(signUp);
    ASSERT_TRUE(button) << "no primary button on the sign-up form";
    // Below the switch to signing in, which the keyboard's ring surrounds.
    const std::optional<QPoint> terms = firstLinkBelow(signUp, button->y() + 70);
    ASSERT_TRUE(terms) << "no link below the button";
    road.click(*window, *terms);
    road.click(*window, *button);

    EXPECT_TRUE(host_waits::waitUntil([&] { return road.accounts(kEmail) == 1; }, 20000)) << "no account was made";
    // Takes a picture into `shot`, true once it shows the onboarding.
    const auto showsOnboarding = [&](QImage& shot) {
        return [&] {
            shot = client.grab(*window);
            return host_waits::cardWidth(shot) > host_waits::cardWidth(signIn) + 100;
        };
    };
    QImage onboarding;
    EXPECT_TRUE(host_waits::waitUntil(showsOnboarding(onboarding), 20000)) << "the onboarding did not come up";
    road.save(onboarding, QStringLiteral("road-3-onboarding.png"));
    QFile opened(road.path("opened.txt"));
    EXPECT_TRUE(opened.open(QIODevice::ReadOnly) && opened.readAll().contains("/terms"))
        << "the terms link did not reach the desktop's browser";

    // Closing the window ends the run command and the backend with it.
    client.pressCloseButton(*window);
    EXPECT_TRUE(run.waitForFinished(30000)) << run.readAll().constData();
    EXPECT_TRUE(host_waits::waitUntil([&] { return !answers(road.port); }, 10000)) << "the backend was not stopped";

    // Both again: the session comes back from the keyring and the backend still knows it.
    QProcess again;
    road.start(again);
    ASSERT_TRUE(again.waitForStarted(5000));
    window.reset();
    ASSERT_TRUE(
        host_waits::waitUntil([&] { return (window = client.findViewableWindow("Quarn")).has_value(); }, 60000))
        << again.readAll().constData();
    QImage restarted;
    EXPECT_TRUE(host_waits::waitUntil(
        [&] {
            restarted = client.grab(*window);
            return host_waits::cardWidth(restarted) > host_waits::cardWidth(signIn) + 100;
        },
        30000))
        << "signed out after the restart";
    road.save(restarted, QStringLiteral("road-4-restarted.png"));
    EXPECT_EQ(road.accounts(kEmail), 1);
    client.pressCloseButton(*window);
    EXPECT_TRUE(again.waitForFinished(30000)) << again.readAll().constData();
    stopProcess(again);
    stopProcess(run);
}

} // namespace

} // namespace startup_road_test
