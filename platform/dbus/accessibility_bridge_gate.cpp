#include "platform/dbus/accessibility_bridge_gate.h"

#include "platform/dbus/bus_greeting.h"
#include "platform/log/signal_stack.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The bridge's own objects, by the names the toolkit gives them: its connection to the buses (which
// watches the accessibility service on the session bus), and its object on the accessibility bus.
bool isBridgeConnection(const QObject* object) {
    const char* name = object->metaObject()->className();
    return std::strcmp(name, "DBusConnection") == 0 || std::strcmp(name, "QAtSpiDBusConnection") == 0;
}

bool isBridgeAdaptor(const QObject* object) {
    return std::strcmp(object->metaObject()->className(), "AtSpiAdaptor") == 0;
}

// A signal or an answer from a bus, handed to its receiver, as opposed to a method call a screen reader
// makes on the bridge's object: those are only answered, never waited on, and pass.
bool isBusDelivery(const QEvent* event) {
    return std::strstr(typeid(*event).name(), "QDBusCallDeliveryEvent") != nullptr;
}

// Tells the bridge's connection to look at the accessibility service again, by the slot its version has.
void lookAgain(QObject* connection) {
    for (const char* slot : {"serviceRegistered", "checkEnabledState"})
        if (connection->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0) {
            QMetaObject::invokeMethod(connection, slot, Qt::DirectConnection);
            return;
        }
}

} // namespace

std::vector<std::chrono::milliseconds> AccessibilityBridgeGate::defaultRetryPauses() {
    using std::chrono::seconds;
    return {seconds(1),  seconds(2),  seconds(4),  seconds(8),  seconds(16), seconds(32), seconds(60),
            seconds(60), seconds(60), seconds(60), seconds(60), seconds(60), seconds(60), seconds(60)};
}

AccessibilityBridgeGate::AccessibilityBridgeGate(Options options) : m_options(std::move(options)) {
    m_pool.setMaxThreadCount(1);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (!m_checking && holdsAny())
            startCheck();
    });
    QCoreApplication::instance()->installEventFilter(this);
}

AccessibilityBridgeGate::~AccessibilityBridgeGate() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_pool.waitForDone();
}

bool AccessibilityBridgeGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MetaCall || !watched)
        return false;
    if (isBridgeConnection(watched)) {
        // The answer to where the accessibility bus is (or its error): connecting waits on that bus.
        m_connection = watched;
        m_heldAddress = true;
    } else if (QObject* parent = watched->parent(); parent && isBridgeConnection(parent)) {
        // The service watcher (or the Status properties' change): reading its state waits on the service.
        m_connection = parent;
        m_heldRegistration = true;
    } else if (isBridgeAdaptor(watched) && isBusDelivery(event)) {
        m_adaptor = watched;
        m_heldListeners = true;
    } else {
        return false;
    }
    if (!m_checking) {
        m_retry.stop(); // checked now, not after the pause
        startCheck();
    }
    return true;
}

AccessibilityBridgeGate::Outcome AccessibilityBridgeGate::check(const AccessibilityBusPlaces& places,
                                                               std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::vector<std::string> addresses = AccessibilityBusAddresses(places, bound);
    Outcome outcome;
    for (const std::string& address : addresses) {
        if (address.empty())
            return outcome; // the session bus or the service's answer did not come in time
        // The bus, and on it the registry the bridge registers with and asks for listeners.
        if (PingBusName(address, "org.a11y.atspi.Registry", deadline) == NamePing::silent)
            return outcome;
    }
    outcome.passed = true;
    if (!addresses.empty())
        outcome.address = addresses.front();
    return outcome;
}

void AccessibilityBridgeGate::startCheck() {
    m_checking = true;
    m_pool.start([this, places = m_options.places, bound = m_options.bound, silence = m_options.silenceCheck] {
        SignalStack::giveThisThread();
        const Outcome outcome = silence && silence() ? Outcome{} : check(places, bound);
        // The destructor waits for this task: the gate is still there to be posted to.
        QMetaObject::invokeMethod(this, [this, outcome] { finishCheck(outcome); }, Qt::QueuedConnection);
    });
}

void AccessibilityBridgeGate::finishCheck(const Outcome& outcome) {
    m_checking = false;
    if (!outcome.passed) {
        // What was held stays held: the deliveries were one-shot, and nothing else would bring them again.
        if (m_options.onLeftOut && !std::exchange(m_toldLeftOut, true))
            m_options.onLeftOut(
                QStringLiteral("The accessibility service or its bus did not answer within %1 ms; what it "
                               "asked of the window is held and asked again later")
                    .arg(m_options.bound.count()));
        if (m_retries < m_options.retryPauses.size())
            m_retry.start(m_options.retryPauses[m_retries++]);
        emit settled(false);
        return;
    }
    m_retries = 0;
    m_toldLeftOut = false;
    const bool registration = std::exchange(m_heldRegistration, false);
    const bool address = std::exchange(m_heldAddress, false);
    const bool listeners = std::exchange(m_heldListeners, false);
    // Handed on as the bridge would have taken them; each may wait, but on buses that just answered.
    if (registration && m_connection)
        lookAgain(m_connection);
    if (address && m_connection && !outcome.address.empty())
        QMetaObject::invokeMethod(m_connection, "connectA11yBus", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromStdString(outcome.address)));
    if (listeners && m_adaptor)
        QMetaObject::invokeMethod(m_adaptor, "eventListenerRegistered", Qt::DirectConnection,
                                  Q_ARG(QString, QString()), Q_ARG(QString, QString()));
    emit settled(true);
}
