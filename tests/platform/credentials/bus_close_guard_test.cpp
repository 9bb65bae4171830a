#include "platform/credentials/bus_close_guard.h"
#include "platform/log/app_logger.h"

#include "fakes/accessibility_session.h"
#include "fakes/child_log.h"
#include "fakes/required_program.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace bus_close_guard_test {

namespace {

// The shared session connection as the keyring's client gets it, to a bus that then goes away; what
// GLib does when it hears of the close runs on this thread's main context, as in the app.
void loseTheSessionBus(const QString& logPath) {
    AppLogger::setLogFile(logPath);
    BusCloseGuard::install();
    auto bus = std::make_unique<PrivateSessionBus>(QString(), SessionKind::WithoutAccessibility);
    if (!bus->available())
        std::exit(3);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toLocal8Bit().constData(), 1);
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection || !g_dbus_connection_get_exit_on_close(connection))
        std::exit(4);
    bool heard = false;
    g_signal_connect_after(connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer heard) {
                               *static_cast<bool*>(heard) = true;
                           }),
                           &heard);
    bus.reset(); // the daemon ends
    while (!heard)
        g_main_context_iteration(nullptr, TRUE);
    // A call on the lost bus fails, and the process goes on.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    std::fprintf(stderr, "%s\n", reply ? "answered" : "failed");
    std::exit(BusCloseGuard::closedConnections() == 1 ? 0 : 5);
}

TEST(BusCloseGuard, ABusThatClosesEndsNothingAndIsLoggedOnce) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QUARN_MISSING_PROGRAM("dbus-daemon");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString log = childLogPath(QStringLiteral("quarn_bus_close_guard.log"));
    EXPECT_EXIT(loseTheSessionBus(log), ::testing::ExitedWithCode(0), "failed");
    expectOneLoggedLine(log, "A D-Bus bus closed its connection");
}

} // namespace

} // namespace bus_close_guard_test
