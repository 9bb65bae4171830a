#pragma once

#include "platform/probe/accessibility_bus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <string>

// The toolkit's accessibility bridge answers what comes from the buses on the window's thread, and
// some of it with calls that wait there for up to 25 s each: when the desktop's accessibility service
// appears on the session bus it reads the service's Status properties and connects to its bus, and
// when a screen reader adds or drops what it listens to, it asks the registry for the whole list.
// A service or bus that has stopped answering would hold the window that long.
//
// So every such delivery to the bridge is held here, and the buses are first checked off the window's
// thread within one bound (the session bus, the accessibility service's address answer, the
// accessibility bus and its registry). Only when they all answered is the bridge told what it was
// held from; when they did not, it is dropped with one log line, and the next such delivery is
// checked again. What stays unbounded: a service or bus that answers the check and stalls just after.
class AccessibilityBridgeGate final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        // The check's one bound: how long a delivery is held at most.
        std::chrono::milliseconds bound{1000};
        // Where the buses are; the process's own places by default.
        AccessibilityBusPlaces places = AccessibilityBusPlaces::ofThisProcess();
        // Told once for each check that found a bus silent, with what was left out.
        std::function<void(const QString&)> onLeftOut;
    };

    // Watches every event of the application from now on.
    explicit AccessibilityBridgeGate(Options options);
    ~AccessibilityBridgeGate() override;

    // Whether a check is underway (tests).
    bool checking() const { return m_checking; }

  signals:
    // A check ended: what was held was handed on (`passed`) or dropped.
    void settled(bool passed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Outcome {
        bool passed = false;
        std::string address; // the accessibility bus to connect to, when one answered
    };
    static Outcome check(const AccessibilityBusPlaces& places, std::chrono::milliseconds bound);
    void startCheck();
    void finishCheck(const Outcome& outcome);

    Options m_options;
    // Checks run here, one at a time; the destructor waits for the one underway (within its bound).
    QThreadPool m_pool;
    bool m_checking = false;
    // What was held since the last check began, and whom to tell.
    QPointer<QObject> m_connection;   // the bridge's bus connection
    QPointer<QObject> m_adaptor;      // the bridge's object on the accessibility bus
    bool m_heldRegistration = false;  // the accessibility service appeared, or its state changed
    bool m_heldAddress = false;       // the accessibility service answered where its bus is
    bool m_heldListeners = false;     // a screen reader added or dropped what it listens to
};
