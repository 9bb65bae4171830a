// The host tested as a program: a copy of `quarn` in a fresh folder, with stand-in application code
// (or the real one) as data/app.so beside it.
#include "fakes/accessibility_session.h"
#include "fakes/required_program.h"
#include "fakes/slow_bus.h"
#include "fakes/xvfb_server.h"
#include "host_waits.h"
#include "x11_test_client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <QDir>
#include <cstring>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace host_startup_test {

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

struct Installation {
    QTemporaryDir dir;
    QProcess process;
    std::map<QString, QString> environment; // set for the program, over the test's own

    explicit Installation(const char* appModule) {
        QFile::copy(QStringLiteral(QUARN_HOST_BINARY), binary());
        QFile(binary()).setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
        if (appModule) {
            QDir(dir.path()).mkpath(QStringLiteral("data"));
            QFile::copy(QString::fromUtf8(appModule), dir.filePath(QStringLiteral("data/app.so")));
        }
    }
    QString binary() const { return dir.filePath(QStringLiteral("quarn")); }
    QString reportPath() const { return dir.filePath(QStringLiteral("report.json")); }

    QJsonObject report() const {
        QFile file(reportPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QStringList log() const {
        QFile file(reportPath() + QStringLiteral(".log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Offscreen unless a display is given; DISPLAY is removed so that nothing reaches a real desktop.
    void start(const QStringList& args, const QString& mode, const QString& display = QString(),
               const QString& workingDir = QDir::tempPath()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        env.insert(QStringLiteral("QUARN_TEST_REPORT"), reportPath());
        env.insert(QStringLiteral("QUARN_TEST_MODE"), mode);
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        // Started from another folder: the host must find its code beside itself, not here.
        process.setWorkingDirectory(workingDir);
        process.start(binary(), args);
    }
    int finish(int timeoutMs = 20000) {
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -999;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int run(const QStringList& args, const QString& mode = QStringLiteral("report")) {
        start(args, mode);
        return finish();
    }
};

TEST(HostStartup, HandsOverTheCommandLineAndShowsTheWindowOnlyAfterItsFirstFrame) {
    Installation install(QUARN_TEST_APP);
    ASSERT_EQ(install.run({QStringLiteral("--flag"), QStringLiteral("two words")}), 0);
    const QJsonObject r = install.report();
    EXPECT_EQ(r[QStringLiteral("arguments")].toArray(), QJsonArray({QStringLiteral("--flag"), QStringLiteral("two words")}));
    EXPECT_EQ(r[QStringLiteral("title")].toString(), QStringLiteral("Quarn"));
    EXPECT_EQ(r[QStringLiteral("x")].toInt(), 10);
    EXPECT_EQ(r[QStringLiteral("y")].toInt(), 10);
    EXPECT_EQ(r[QStringLiteral("width")].toInt(), 1280);
    EXPECT_EQ(r[QStringLiteral("height")].toInt(), 720);
    EXPECT_EQ(r[QStringLiteral("minWidth")].toInt(), 960);
    EXPECT_EQ(r[QStringLiteral("minHeight")].toInt(), 700);
    EXPECT_TRUE(r[QStringLiteral("viewFillsWindow")].toBool());
    EXPECT_FALSE(r[QStringLiteral("visibleAtEntry")].toBool());
    EXPECT_TRUE(r[QStringLiteral("paintedBeforeShown")].toBool()); // the content was drawn before the window appeared
    // Closing waited for the application's stopping work, then ended with exit code 0.
    EXPECT_EQ(install.log(), QStringList{QStringLiteral("stopped")});

    Installation bare(QUARN_TEST_APP);
    ASSERT_EQ(bare.run({}), 0);
    EXPECT_EQ(bare.report()[QStringLiteral("arguments")].toArray(), QJsonArray());
}

TEST(HostStartup, AFailedEventHandlerIsLoggedAndTheProgramGoesOn) {
    Installation install(QUARN_TEST_APP);
    ASSERT_EQ(install.run({}, QStringLiteral("throwing")), 0);
    EXPECT_EQ(install.log(), (QStringList{QStringLiteral("still running"), QStringLiteral("stopped")}));
    EXPECT_TRUE(install.process.readAllStandardError().contains("an event handler failed and was skipped"));
}

TEST(HostStartup, ExitsWithOneWithoutUsableApplicationCode) {
    Installation missing(nullptr);
    EXPECT_EQ(missing.run({}), 1);
    EXPECT_TRUE(missing.process.readAllStandardError().contains("cannot load the application code"));
    EXPECT_EQ(Installation(QUARN_TEST_APP_NO_ENTRY).run({}), 1);

    Installation garbage(nullptr);
    QDir(garbage.dir.path()).mkpath(QStringLiteral("data"));
    QFile file(garbage.dir.filePath(QStringLiteral("data/app.so")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    EXPECT_EQ(garbage.run({}), 1);
}

TEST(HostStartup, LoadsOnlyTheApplicationCodeBesideItself) {
    // A working folder that offers data/app.so must not be used.
    Installation decoy(QUARN_TEST_APP);
    Installation host(nullptr);
    host.start({}, QStringLiteral("report"), QString(), decoy.dir.path());
    EXPECT_EQ(host.finish(), 1);
    EXPECT_FALSE(QFile::exists(host.reportPath()));
}

TEST(WindowChannel, AnswersExactNamesAndRepliesToQuitBeforeClosing) {
    Installation install(QUARN_TEST_APP);
    ASSERT_EQ(install.run({}, QStringLiteral("channel")), 0);
    EXPECT_EQ(install.log(), (QStringList{
                                 QStringLiteral("ShowWindow -> missing"),
                                 QStringLiteral("getactivewindow -> missing"),
                                 QStringLiteral("getActiveWindow -> error UNAVAILABLE / No foreground window"),
                                 QStringLiteral("showWindow -> null"),
                                 QStringLiteral("quitApp answered"), // the reply came before the close
                                 QStringLiteral("stopped"),          // then the close, heard by the application
                             }));
}

class HostUnderX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xvfb.available())
            QUARN_MISSING_PROGRAM("Xvfb");
    }
    XvfbServer xvfb;
};

TEST_F(HostUnderX11, ProbesItsOwnWindowAsQuarnAndItsCloseButtonWaitsForTheApplication) {
    Installation install(QUARN_TEST_APP);
    install.start({}, QStringLiteral("x11"), xvfb.display());
    ASSERT_TRUE(QTest::qWaitFor([&] { return install.report().contains(QStringLiteral("windowId")); }, 20000));
    const QString pid = QString::number(install.process.processId());
    ASSERT_EQ(install.log().size(), 1);
    EXPECT_EQ(install.log()[0], QStringLiteral(R"(getActiveWindow -> {"appName": "Quarn", "bundleId": ")") + pid +
                                    QStringLiteral(R"(", "title": "Quarn"})"));

    X11TestClient client(xvfb.display());
    client.pressCloseButton(install.report()[QStringLiteral("windowId")].toString().toUInt());
    EXPECT_EQ(install.finish(), 0);
    EXPECT_EQ(install.log().value(1), QStringLiteral("stopped"));
}

TEST_F(HostUnderX11, RealApplicationShowsItsWindowAndClosesWithExitCodeZero) {
    Installation install(QUARN_REAL_APP);
    install.start({}, QString(), xvfb.display());
    X11TestClient client(xvfb.display());
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = client.findViewableWindow("Quarn")).has_value(); }, 20000))
        << install.process.readAllStandardError().constData();
    // Mapped is not yet painted: wait until the window shows more than one colour.
    QImage shot;
    const auto painted = [&] {
        shot = client.grab(*window);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != shot.pixel(0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(painted, 20000));
    EXPECT_EQ(shot.size(), QSize(1280, 720));
    // For looking at the real window: QUARN_SCREENSHOT_DIR=/some/folder
    if (const QString dir = qEnvironmentVariable("QUARN_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("quarn-window.png")));
    client.pressCloseButton(*window);
    EXPECT_EQ(install.finish(), 0);
}

// A session bus that takes connections and never says a word (a hung or stopping bus): the
// toolkit's accessibility bridge would wait for it forever before the window shows.
TEST_F(HostUnderX11, ASessionBusThatNeverAnswersDoesNotKeepTheWindowFromShowing) {
    QTemporaryDir busDir;
    const QByteArray path = busDir.filePath(QStringLiteral("bus")).toLocal8Bit();
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 16), 0); // connections wait in the backlog, never accepted
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path + ",guid=0123456789abcdef0123456789abcdef");
    Installation install(QUARN_REAL_APP);
    install.start({}, QString(), xvfb.display());
    saved.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", saved);

    X11TestClient client(xvfb.display());
    std::optional<xcb_window_t> window;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (window = client.findViewableWindow("Quarn")).has_value(); }, 30000))
        << "awaited: the window, with the silent bus left out after its bound; seen: none";
    if (window)
        client.pressCloseButton(*window);
    EXPECT_EQ(install.finish(), 0);
    EXPECT_TRUE(install.process.readAllStandardError().contains("the session bus did not answer"));
    ::close(silent);
}

// A unix socket that takes connections and never says a word, as a hung or stopped bus does: it
// accepts them while the test's event loop runs (they wait in its backlog meanwhile) and keeps them open.
struct SilentSocket {
    QTemporaryDir dir;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QByteArray path = dir.filePath(QStringLiteral("bus")).toLocal8Bit();
    std::unique_ptr<QSocketNotifier> acceptor;
    std::vector<int> accepted;
    SilentSocket() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0;
        acceptor = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(acceptor.get(), &QSocketNotifier::activated, acceptor.get(), [this] {
            if (const int connection = ::accept(fd, nullptr, nullptr); connection >= 0)
                accepted.push_back(connection);
        });
    }
    ~SilentSocket() {
        acceptor.reset();
        for (const int connection : accepted)
            ::close(connection);
        ::close(fd);
    }
    QString address() const { return QStringLiteral("unix:path=") + QString::fromLocal8Bit(path); }
    bool listening = false;
};

// What a desktop's accessibility launcher answers on the session bus: accessibility is on (as a
// screen reader or browser address reading turns it on), and the accessibility bus is at `address`.
class AccessibilityLauncherStandIn : public QDBusVirtualObject {
  public:
    explicit AccessibilityLauncherStandIn(QString address) : m_address(std::move(address)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("GetAddress"))
            return connection.send(message.createReply(m_address));
        if (message.member() == QStringLiteral("Get"))
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        if (message.member() == QStringLiteral("GetAll"))
            return connection.send(message.createReply(QVariantMap{{QStringLiteral("IsEnabled"), true},
                                                                   {QStringLiteral("ScreenReaderEnabled"), true}}));
        return false;
    }

  private:
    QString m_address;
};

// The run's own session bus and per-user folders inside its installation.
std::map<QString, QString> sessionEnvironment(const Installation& install, const PrivateSessionBus& session) {
    return {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address()},
            {QStringLiteral("XDG_RUNTIME_DIR"), session.runtimeDir()},
            {QStringLiteral("HOME"), install.dir.filePath(QStringLiteral("home"))},
            {QStringLiteral("XDG_DATA_HOME"), install.dir.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_CONFIG_HOME"), install.dir.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_STATE_HOME"), install.dir.filePath(QStringLiteral("state"))},
            {QStringLiteral("XDG_CACHE_HOME"), install.dir.filePath(QStringLiteral("cache"))}};
}

// Waits for the real window of a started installation, at most `quietMs`, then ends the run with
// SIGTERM, which must end it.
void expectWindowThenEndOnSigterm(Installation& install, const QString& display, int quietMs) {
    X11TestClient client(display);
    std::optional<xcb_window_t> window;
    EXPECT_TRUE(host_waits::waitUntil([&] { return (window = client.findViewableWindow("Quarn")).has_value(); },
                                      quietMs))
        << "awaited: the window within " << quietMs / 1000 << " s; seen: none (the process "
        << (install.process.state() == QProcess::Running ? "runs" : "has ended") << ")";
    install.process.terminate();
    EXPECT_EQ(install.finish(), 0) << "awaited: the end of the process on SIGTERM";
}

TEST_F(HostUnderX11, AnAccessibilityBusThatNeverAnswersDoesNotKeepTheWindowFromShowing) {
    PrivateSessionBus session(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    SilentSocket accessibilityBus;
    ASSERT_TRUE(accessibilityBus.listening);
    const QString connectionName = QStringLiteral("accessibility-launcher");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(session.address(), connectionName);
        ASSERT_TRUE(connection.isConnected());
        AccessibilityLauncherStandIn launcher(accessibilityBus.address());
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.a11y.Bus")));

        Installation install(QUARN_REAL_APP);
        install.environment = sessionEnvironment(install, session);
        install.start({}, QString(), xvfb.display());

        X11TestClient client(xvfb.display());
        std::optional<xcb_window_t> window;
        EXPECT_TRUE(host_waits::waitUntil([&] { return (window = client.findViewableWindow("Quarn")).has_value(); },
                                          20000))
            << "awaited: the window, with the silent accessibility bus left out after its bound; seen: none";
        if (window)
            client.pressCloseButton(*window);
        EXPECT_EQ(install.finish(), 0);
        EXPECT_TRUE(install.process.readAllStandardError().contains("the accessibility bus did not answer"));
        connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

// The toolkit takes the accessibility bus from AT_SPI_BUS_ADDRESS, which overrides every other place,
// or from the display's root window, whatever the session bus says: a silent one named there would
// hold the main thread before the window shows, and the polite end of the process with it.
TEST_F(HostUnderX11, AnAccessibilityBusNamedByTheEnvironmentOrTheDisplayThatNeverAnswersIsLeftOut) {
    PrivateSessionBus session(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    SilentSocket accessibilityBus;
    ASSERT_TRUE(accessibilityBus.listening);
    for (const char* namedBy : {"environment", "display"}) {
        SCOPED_TRACE(namedBy);
        Installation install(QUARN_REAL_APP);
        install.environment = sessionEnvironment(install, session);
        X11TestClient client(xvfb.display());
        if (std::strcmp(namedBy, "environment") == 0)
            install.environment[QStringLiteral("AT_SPI_BUS_ADDRESS")] = accessibilityBus.address();
        else
            client.setRootText("AT_SPI_BUS", accessibilityBus.address().toStdString());
        install.start({}, QString(), xvfb.display());
        expectWindowThenEndOnSigterm(install, xvfb.display(), 20000);
        EXPECT_TRUE(install.process.readAllStandardError().contains("the accessibility bus did not answer"));
    }
}

// A bus that greets and then says nothing, or answers every message late: the start goes through the
// whole round trip with each within one bound (5 s), and a bus that does not finish it in time is
// left out, so the window shows soon after the bound and SIGTERM ends the run.
TEST_F(HostUnderX11, ABusThatStallsOrAnswersLateCostsTheStartAtMostItsBound) {
    using namespace std::chrono_literals;
    PrivateSessionBus session(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const struct {
        const char* what;
        bool sessionBus; // else the accessibility bus, named by the environment
        SlowBus::Kind kind;
        std::chrono::milliseconds delay;
    } cases[] = {
        {"a session bus that greets, then stalls", true, SlowBus::Kind::greetsThenStalls, 0ms},
        {"a session bus answering every message 3 s late", true, SlowBus::Kind::answersLate, 3s},
        {"a session bus answering every message 6 s late", true, SlowBus::Kind::answersLate, 6s},
        {"an accessibility bus that greets, then stalls", false, SlowBus::Kind::greetsThenStalls, 0ms},
        {"an accessibility bus answering every message 6 s late", false, SlowBus::Kind::answersLate, 6s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlowBus bus(c.kind, c.delay);
        ASSERT_TRUE(bus.listening());
        Installation install(QUARN_REAL_APP);
        install.environment = sessionEnvironment(install, session);
        install.environment[c.sessionBus ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS")
                                         : QStringLiteral("AT_SPI_BUS_ADDRESS")] = QString::fromLocal8Bit(bus.address());
        install.start({}, QString(), xvfb.display());
        expectWindowThenEndOnSigterm(install, xvfb.display(), 15000);
        EXPECT_TRUE(install.process.readAllStandardError().contains(
            c.sessionBus ? "the session bus did not answer within 5 s" : "the accessibility bus did not answer within 5 s"));
    }
}

// Whatever a crash or a hand left where the lock file goes never stops the start: the window shows,
// and SIGTERM ends the run.
TEST_F(HostUnderX11, WhateverSitsAtTheLockFilesPathTheWindowShows) {
    PrivateSessionBus session(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const struct {
        const char* kind;
        std::function<bool(const QString& path)> make;
    } cases[] = {
        {"empty file", [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }},
        {"garbage", [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write("\x01\xff garbage") > 0;
         }},
        {"directory", [](const QString& path) { return QDir().mkpath(path); }},
        {"fifo", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"dangling link", [](const QString& path) { return QFile::link(QStringLiteral("/nonexistent/quarn.lock"), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Installation install(QUARN_REAL_APP);
        install.environment = sessionEnvironment(install, session);
        const QString folder = install.dir.filePath(QStringLiteral("data/io.quarn/Quarn"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.make(folder + QStringLiteral("/quarn.lock")));
        install.start({}, QString(), xvfb.display());
        expectWindowThenEndOnSigterm(install, xvfb.display(), 20000);
    }
}

} // namespace

} // namespace host_startup_test
