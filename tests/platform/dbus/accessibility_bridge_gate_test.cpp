#include "fakes/accessibility_session.h"
#include "fakes/required_program.h"
#include "fakes/silent_name_owner.h"
#include "fakes/xvfb_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace accessibility_bridge_gate_test {

namespace {

constexpr int kBoundMs = 1000;

// The stand-in window (a program of its own: the bridge exists only on a real display), run on the
// test's display and session bus without any accessibility bus named to it.
class BridgeWindow {
  public:
    BridgeWindow(const XvfbServer& xvfb, const PrivateSessionBus& session, const char* outcome, bool alwaysOn) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.runtimeDir());
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        if (alwaysOn)
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUARN_BRIDGE_STALL_CHILD),
                        {QStringLiteral("gated"), QString::fromLatin1(outcome), QString::number(kBoundMs)});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        m_ready = m_process.readLine().startsWith("ready");
    }
    ~BridgeWindow() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool ready() const { return m_ready; }
    // Everything it printed after "ready", once it ended (within 90 s), and its exit code.
    QString finish(int& exitCode) {
        m_process.waitForFinished(90000);
        exitCode = m_process.state() == QProcess::NotRunning ? m_process.exitCode() : -1;
        return QString::fromLocal8Bit(m_process.readAllStandardOutput());
    }

  private:
    QProcess m_process;
    bool m_ready = false;
};

// Both on a display of their own; the session bus is each test's.
class AccessibilityBridgeGate : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xvfb.available())
            QUARN_MISSING_PROGRAM("Xvfb");
    }
    XvfbServer xvfb;
};

// A count the child printed ("passed 2"), or -1.
int countOf(const QString& output, const char* what) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("%1 (\\d+)").arg(QLatin1String(what))).match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The desktop's accessibility service appears while the window runs, and has stopped answering: the
// toolkit would read its state on the window's thread and wait 25 s for each property. None of what it
// was sent reaches it while the service is silent, so nothing of it can hold the window, and the log
// says once that it was left out.
TEST_F(AccessibilityBridgeGate, AStalledAccessibilityServiceAppearingMidRunNeverHoldsTheWindow) {
    PrivateSessionBus session(xvfb.display(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    BridgeWindow window(xvfb, session, "stalled", false);
    ASSERT_TRUE(window.ready());
    const SilentOwner service(session.address(), "org.a11y.Bus");
    int exitCode = 0;
    const QString output = window.finish(exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_EQ(countOf(output, "reached"), 0) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("left out:")), 1) << output.toStdString();
    EXPECT_EQ(countOf(output, "passed"), 0) << output.toStdString();
    EXPECT_EQ(countOf(output, "left out"), 1) << output.toStdString();
}

// A service that answers goes through the gate: the bridge connects to its bus and turns accessibility
// on, as without the gate. So it does when a check fails once (a bus slow to answer, a loaded machine):
// what was held is asked again and handed on then.
TEST_F(AccessibilityBridgeGate, AnAnsweringAccessibilityServiceAppearingMidRunIsTakenUp) {
    for (const char* outcome : {"answering", "late"}) {
        SCOPED_TRACE(outcome);
        PrivateSessionBus session(xvfb.display(), SessionKind::WithAccessibility);
        if (!session.available())
            QUARN_MISSING_PROGRAM("dbus-daemon and at-spi-bus-launcher");
        BridgeWindow window(xvfb, session, outcome, true);
        ASSERT_TRUE(window.ready());
        // Asking for the accessibility bus starts the desktop's service, as a screen reader starting does.
        const QString connectionName = QStringLiteral("bridge-gate-screen-reader");
        {
            QDBusConnection connection = QDBusConnection::connectToBus(session.address(), connectionName);
            const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")));
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            int exitCode = 0;
            const QString output = window.finish(exitCode);
            EXPECT_EQ(exitCode, 0) << output.toStdString();
            EXPECT_EQ(countOf(output, "active"), 1) << output.toStdString();
            EXPECT_GE(countOf(output, "passed"), 1) << output.toStdString();
            if (QLatin1String(outcome) == QLatin1String("late")) {
                EXPECT_GE(countOf(output, "left out"), 1) << output.toStdString();
            }
        }
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

} // namespace

} // namespace accessibility_bridge_gate_test
