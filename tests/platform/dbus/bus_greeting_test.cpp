#include "platform/probe/accessibility_bus.h"
#include "platform/dbus/bus_greeting.h"

#include "fakes/accessibility_session.h"
#include "fakes/required_program.h"
#include "fakes/silent_name_owner.h"
#include "fakes/slow_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bus_greeting_test {

namespace {

using namespace std::chrono_literals;

// A bus counts only once it has gone through the whole round trip within the one bound; its bound
// is short here, the fake's delays measured against it.
TEST(BusGreeting, ABusThatStallsOrAnswersLateWithinTheBoundIsNotAnswering) {
    const struct {
        const char* what;
        SlowBus::Kind kind;
        std::chrono::milliseconds delay;
        bool answers;
    } cases[] = {
        {"greets, then says nothing", SlowBus::Kind::greetsThenStalls, 0ms, false},
        // Each answer in time by itself, not the two together.
        {"answers every message late", SlowBus::Kind::answersLate, 250ms, false},
        {"answers every message a little late", SlowBus::Kind::answersLate, 20ms, true},
        // Something arrives all the time, and the answer only after that: past the bound.
        {"keeps sending before it answers", SlowBus::Kind::keepsSending, 3000ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlowBus bus(c.kind, c.delay);
        ASSERT_TRUE(bus.listening());
        EXPECT_EQ(BusAnswers(bus.address().toStdString(), 400ms), c.answers);
    }
}

// What a desktop's accessibility launcher answers on the session bus.
class AccessibilityLauncherStandIn : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        return message.member() == QStringLiteral("GetAddress") &&
               connection.send(message.createReply(QStringLiteral("unix:path=/run/a11y-stand-in")));
    }
};

// Against a real bus: the round trip and the address call as its daemon reads them.
TEST(BusGreeting, ARealSessionBusAnswersAndSaysWhereItsAccessibilityBusIs) {
    PrivateSessionBus session(QString(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const std::string address = session.address().toStdString();
    BusRoundTrip none = TalkToBus(address, true, std::chrono::steady_clock::now() + 10s);
    EXPECT_TRUE(none.answered);
    EXPECT_TRUE(none.accessibilityAnswered); // no one owns the name: an error, at once
    EXPECT_FALSE(none.accessibilityAddress);

    const QString name = QStringLiteral("bus-greeting-launcher");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(session.address(), name);
        AccessibilityLauncherStandIn launcher;
        ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.a11y.Bus")));
        // Asked from another thread while this one answers.
        auto asked = std::async(std::launch::async,
                                [&] { return TalkToBus(address, true, std::chrono::steady_clock::now() + 10s); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.wait_for(0s) == std::future_status::ready; }, 20000));
        const BusRoundTrip trip = asked.get();
        EXPECT_TRUE(trip.answered);
        EXPECT_EQ(trip.accessibilityAddress, std::optional<std::string>("unix:path=/run/a11y-stand-in"));
        connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
    }
    QDBusConnection::disconnectFromBus(name);
}

// The start-up's check: every bus within one bound, each one the toolkit would use said apart.
TEST(BusGreeting, TheStartUpsCheckSaysWhichBusesAnsweredWithinOneBound) {
    PrivateSessionBus session(QString(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    SlowBus stalling(SlowBus::Kind::greetsThenStalls);
    ASSERT_TRUE(stalling.listening());

    AccessibilityBusPlaces silentSession;
    silentSession.sessionBus = stalling.address().toStdString();
    StartupBuses buses = CheckStartupBuses(silentSession, 300ms);
    EXPECT_FALSE(buses.sessionAnswered);
    EXPECT_FALSE(buses.accessibilitySilent()); // nothing names one

    AccessibilityBusPlaces silentAccessibility;
    silentAccessibility.sessionBus = session.address().toStdString() + ";unix:path=/dev/null/other";
    silentAccessibility.environment = stalling.address().toStdString();
    buses = CheckStartupBuses(silentAccessibility, 2s);
    EXPECT_TRUE(buses.sessionAnswered);
    EXPECT_EQ(buses.sessionEntry, session.address().toStdString()); // the entry alone that answered
    EXPECT_TRUE(buses.accessibilitySilent());
    EXPECT_FALSE(buses.answering());

    AccessibilityBusPlaces answering;
    answering.environment = session.address().toStdString(); // any bus that answers will do here
    buses = CheckStartupBuses(answering, 2s);
    EXPECT_FALSE(buses.accessibilitySilent());
    EXPECT_EQ(buses.answering(), answering.environment);
}

// The tray host's check: a name no one owns, one whose owner answers, one whose owner went silent, and
// a bus that says nothing: each told apart, none waited on past the deadline.
TEST(BusGreeting, APingToANameTellsASilentOwnerFromNoOwnerWithinTheDeadline) {
    PrivateSessionBus session(QString(), SessionKind::WithoutAccessibility);
    if (!session.available())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    const std::string address = session.address().toStdString();
    const auto ping = [](const std::string& on, const std::string& name) {
        // From another thread while this one answers for the owner that does.
        auto asked = std::async(std::launch::async, [&] {
            return PingBusName(on, name, std::chrono::steady_clock::now() + 1s);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.wait_for(0s) == std::future_status::ready; }, 20000));
        return asked.get();
    };
    EXPECT_EQ(ping(address, "org.example.Nobody"), NamePing::noOwner);

    const QString connectionName = QStringLiteral("bus-greeting-owner");
    {
        QDBusConnection connection = QDBusConnection::connectToBus(session.address(), connectionName);
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.example.Answers")));
        EXPECT_EQ(ping(address, "org.example.Answers"), NamePing::answered);
        const SilentOwner silent(session.address(), "org.example.Stopped");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.example.Stopped")); }, 20000));
        EXPECT_EQ(ping(address, "org.example.Stopped"), NamePing::silent);
    }
    QDBusConnection::disconnectFromBus(connectionName);

    SlowBus stalling(SlowBus::Kind::greetsThenStalls);
    ASSERT_TRUE(stalling.listening());
    EXPECT_EQ(ping(stalling.address().toStdString(), "org.example.Any"), NamePing::silent);
}

} // namespace

} // namespace bus_greeting_test
