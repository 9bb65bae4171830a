// A window on the X11 desktop with the toolkit's accessibility bridge, for the accessibility gate's
// test: it prints "ready" once the bridge watches the session bus, then turns its event loop until
// the desktop's accessibility service has appeared and been dealt with, and prints its longest turn.
//   argv[1]: "gated" (the gate watches the bridge, bound argv[3] ms) or "bare" (the toolkit alone)
//   argv[2]: "stalled" (the service that appears never answers: done once the bridge has taken the
//            service's appearance, and the gate, if any, has settled), "answering" (done once
//            accessibility is on) or "late" (as "answering", but the gate's first check fails as if a bus
//            had been slow, and its retries follow at once)
// It prints how many of the bridge's deliveries reached it on the window's thread ("reached"), how
// many checks passed and failed, and whether accessibility is on.
// Exit 0 when done; 4 when it did not come within a minute.
#include "platform/dbus/accessibility_bridge_gate.h"

#include "bench/gui_stall_probe.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Sees the bridge's deliveries before anything else does (the last filter installed is asked first),
// and marks the first turn after one was taken: a bridge that waits in it delays that turn.
class DeliveryWatch : public QObject {
  public:
    bool takenAndPast() const { return m_past; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall && watched->parent() &&
            std::strcmp(watched->parent()->metaObject()->className(), "DBusConnection") == 0 && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(this, [this] { m_past = true; }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    bool m_seen = false;
    bool m_past = false;
};

// Asked after the gate (the first filter installed is asked last): counts the bridge's deliveries that
// went past it to the bridge, where one could wait on a silent bus.
class PastTheGate : public QObject {
  public:
    int reached = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MetaCall)
            return false;
        const auto isConnection = [](const QObject* o) {
            return o && std::strcmp(o->metaObject()->className(), "DBusConnection") == 0;
        };
        if (isConnection(watched) || isConnection(watched->parent()))
            ++reached;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const bool gated = std::strcmp(argv[1], "gated") == 0;
    const bool stalled = std::strcmp(argv[2], "stalled") == 0;
    const bool late = std::strcmp(argv[2], "late") == 0;
    QApplication app(argc, argv);
    PastTheGate past;
    app.installEventFilter(&past);

    int settledPassed = 0;
    int settledLeftOut = 0;
    std::unique_ptr<AccessibilityBridgeGate> gate;
    if (gated) {
        AccessibilityBridgeGate::Options options;
        options.bound = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 1000);
        options.onLeftOut = [](const QString& text) { std::printf("left out: %s\n", qPrintable(text)); };
        if (late) {
            auto checks = std::make_shared<std::atomic<int>>(0);
            options.silenceCheck = [checks] { return checks->fetch_add(1) == 0; };
            options.retryPauses = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        }
        gate = std::make_unique<AccessibilityBridgeGate>(options);
        QObject::connect(gate.get(), &AccessibilityBridgeGate::settled,
                         [&](bool passed) { ++(passed ? settledPassed : settledLeftOut); });
    }
    DeliveryWatch watch;
    app.installEventFilter(&watch);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bridge stall child"));
    window.show();
    // Asking makes the bridge, which then watches the session bus for the accessibility service.
    const bool activeAtStart = QAccessible::isActive();

    GuiStallProbe probe;
    probe.start();
    std::printf("ready %d\n", int(activeAtStart));
    std::fflush(stdout);
    try {
        probe.turnUntil([&] {
            if (!stalled)
                return QAccessible::isActive();
            return watch.takenAndPast() && (!gate || (!gate->checking() && settledLeftOut + settledPassed > 0));
        });
    } catch (const std::runtime_error&) {
        std::printf("not done in time\n");
        return 4;
    }
    std::printf("longest %.0f ms, reached %d, passed %d, left out %d, active %d\n", probe.stop(), past.reached,
                settledPassed, settledLeftOut, int(QAccessible::isActive()));
    std::fflush(stdout);
    return 0;
}
