#include "platform/credentials/bus_close_guard.h"

#include "platform/credentials/gio_bus.h"
#include "platform/log/app_logger.h"

#include <atomic>

namespace BusCloseGuard {

namespace {

std::atomic<int> g_closed{0};

#ifdef QUARN_HAS_GIO
// Runs before the connection's own handling of "closed", which is where it would raise SIGTERM.
gboolean onClosed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count == 0 || !G_VALUE_HOLDS(&values[0], G_TYPE_DBUS_CONNECTION))
        return TRUE;
    auto* connection = G_DBUS_CONNECTION(g_value_get_object(&values[0]));
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    if (g_closed.fetch_add(1) == 0)
        AppLogger::warning(QStringLiteral("Bus"),
                           QStringLiteral("A D-Bus bus closed its connection; what needs it (the keyring) is "
                                          "not reached until the next start"));
    return TRUE; // stays for every later connection
}
#endif

} // namespace

void install() {
#ifdef QUARN_HAS_GIO
    static const bool installed = [] {
        // The class made first, so that its signal exists before any connection does.
        gpointer type = g_type_class_ref(G_TYPE_DBUS_CONNECTION);
        const guint closed = g_signal_lookup("closed", G_TYPE_DBUS_CONNECTION);
        if (closed != 0)
            g_signal_add_emission_hook(closed, 0, &onClosed, nullptr, nullptr);
        g_type_class_unref(type);
        return closed != 0;
    }();
    Q_UNUSED(installed);
#endif
}

int closedConnections() {
    return g_closed.load();
}

} // namespace BusCloseGuard
