#pragma once

// A desktop session's buses and a stand-in browser on them, for the X11 address probe's tests and
// benchmark. Header-only: the benchmark uses it without the test doubles' library.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/types.h>

// A private session bus. With an accessibility bus, asking for it starts one (at-spi-bus-launcher),
// as a desktop's session bus does. One that never answers lets no reply through to its clients.
enum class SessionKind { WithAccessibility, WithoutAccessibility, NeverAnswering };
class PrivateSessionBus {
  public:
    PrivateSessionBus(const QString& display, SessionKind kind) {
        const bool accessibility = kind == SessionKind::WithAccessibility;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString launcher = QStandardPaths::findExecutable(
            QStringLiteral("at-spi-bus-launcher"),
            {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
        if (!m_dir.isValid() || daemon.isEmpty() || (accessibility && launcher.isEmpty()))
            return;
        const QString services = m_dir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (accessibility) {
            QFile service(services + QStringLiteral("/org.a11y.Bus.service"));
            if (!service.open(QIODevice::WriteOnly))
                return;
            service.write("[D-BUS Service]\nName=org.a11y.Bus\nExec=" + launcher.toLocal8Bit() + "\n");
        }
        QFile config(m_dir.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            "<busconfig><type>session</type><listen>unix:dir=" + m_dir.path().toLocal8Bit() +
            "</listen><servicedir>" + services.toLocal8Bit() +
            "</servicedir><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>" +
            (kind == SessionKind::NeverAnswering ? "" : "<allow eavesdrop=\"true\"/>") +
            "<allow own=\"*\"/></policy></busconfig>");
        config.close();
        // What it starts (the launcher) puts its bus under this runtime folder and on this display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        m_process.setProcessEnvironment(environment);
        m_process.start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        m_address = QString::fromLocal8Bit(out.trimmed());
    }
    ~PrivateSessionBus() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool available() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

// The stand-in browser (`program`), run on a display and session bus; its address field is set
// through stdin.
class FakeBrowser {
  public:
    FakeBrowser(const QString& program, const QString& display, const PrivateSessionBus& bus,
                const QString& address) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), bus.runtimeDir());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {address});
        const QByteArray line = readLine();
        if (line.startsWith("window "))
            m_window = static_cast<xcb_window_t>(line.mid(7).toULongLong());
    }
    ~FakeBrowser() {
        resume();
        m_process.closeWriteChannel(); // the program quits at the end of its input
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    xcb_window_t window() const { return m_window; }
    bool setAddress(const QByteArray& address) { return command(address); }
    // The address field is replaced by a new one holding `address`: the old one is gone from the bus.
    bool renewAddressField(const QByteArray& address) { return command("!renew " + address); }
    // The page changes its title, as a page loaded or a tab switched to does.
    bool setTitle(const QByteArray& title) { return command("!title " + title); }
    // A browser that answers nothing, as one busy with a heavy page, until resumed.
    void pause() {
        if (m_process.processId() > 0 && !m_paused)
            m_paused = ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP) == 0;
    }
    void resume() {
        if (m_paused)
            ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
        m_paused = false;
    }

  private:
    bool command(const QByteArray& line) {
        m_process.write(line + '\n');
        return readLine() == "set";
    }
    QByteArray readLine() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    bool m_paused = false;
};
