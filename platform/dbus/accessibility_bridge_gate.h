#pragma once

#include "platform/probe/accessibility_bus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The toolkit's accessibility bridge answers what comes from the buses on the window's thread, and
// some of it with calls that wait there for up to 25 s each: when the desktop's accessibility service
// appears on the session bus it reads the service's Status properties and connects to its bus, and
// when a screen reader adds or drops what it listens to, it asks the registry for the whole list.
// A service or bus that has stopped answering would hold the window that long.
//
// So every such delivery to the bridge is held here, and the buses are first checked off the window's
// thread within one bound (the session bus, the accessibility service's address answer, the
// accessibility bus and its registry). Only when they all answered is the bridge told what it was
// held from. When they did not, it stays held and the check is tried again after a pause that grows
// (a bus slow once, a screen reader that comes late: the bridge must still get the app), until the
// pauses are spent; one log line tells of the first failure. A new delivery is checked again too.
// What stays unbounded: a service or bus that answers the check and stalls just after.
class AccessibilityBridgeGate final : public QObject {
    Q_OBJECT
  public:
    struct Options {
        // The check's one bound: how long a delivery is held at most.
        std::chrono::milliseconds bound{1000};
        // Where the buses are; the process's own places by default.
        AccessibilityBusPlaces places = AccessibilityBusPlaces::ofThisProcess();
        // Told once when a check found a bus silent, with what was left out (not again for its retries).
        std::function<void(const QString&)> onLeftOut;
        // The pauses before each new try of a check that failed while something is held; after the last,
        // only a new delivery checks again.
        std::vector<std::chrono::milliseconds> retryPauses = defaultRetryPauses();
        // Tests: told on the check's thread before each check; true makes it fail as a silent bus does.
        std::function<bool()> silenceCheck;
    };
    // 1 s doubling up to a minute, then a minute, for about ten minutes in all.
    static std::vector<std::chrono::milliseconds> defaultRetryPauses();

    // Watches every event of the application from now on.
    explicit AccessibilityBridgeGate(Options options);
    ~AccessibilityBridgeGate() override;

    // Whether a check is underway (tests).
    bool checking() const { return m_checking; }
    // Whether a failed check waits to be tried again.
    bool retryPending() const { return m_retry.isActive(); }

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
    bool holdsAny() const { return m_heldRegistration || m_heldAddress || m_heldListeners; }

    Options m_options;
    // Checks run here, one at a time; the destructor waits for the one underway (within its bound).
    QThreadPool m_pool;
    bool m_checking = false;
    // The next try of a failed check, and how many of the pauses were taken since the last pass.
    QTimer m_retry;
    std::size_t m_retries = 0;
    bool m_toldLeftOut = false;
    // What was held since the last check began, and whom to tell.
    QPointer<QObject> m_connection;   // the bridge's bus connection
    QPointer<QObject> m_adaptor;      // the bridge's object on the accessibility bus
    bool m_heldRegistration = false;  // the accessibility service appeared, or its state changed
    bool m_heldAddress = false;       // the accessibility service answered where its bus is
    bool m_heldListeners = false;     // a screen reader added or dropped what it listens to
};
