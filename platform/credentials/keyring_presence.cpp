#include "platform/credentials/keyring_presence.h"

#include "platform/credentials/gio_bus.h"
#include "platform/credentials/keyring_answer.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

namespace KeyringPresence {

namespace {

#ifdef QUARN_HAS_GIO
// What GLib's callbacks hold: the ping, which the asking coroutine may have let go meanwhile.
struct Asked {
    QPointer<KeyringAnswer> ping;
    int timeoutMs;
};

void told(Asked* asked, bool answered) {
    if (asked->ping) {
        KeyringOutcome outcome;
        outcome.failed = !answered;
        asked->ping->tell(std::move(outcome));
    }
    delete asked;
}

void onPinged(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply)
        g_variant_unref(reply);
    told(static_cast<Asked*>(data), reply != nullptr);
}

void onBus(GObject*, GAsyncResult* result, gpointer data) {
    auto* asked = static_cast<Asked*>(data);
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus || g_dbus_connection_is_closed(bus)) {
        if (bus)
            g_object_unref(bus);
        told(asked, false);
        return;
    }
    // Every D-Bus peer answers Peer.Ping itself, whatever it serves.
    g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
                           "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, asked->timeoutMs, nullptr,
                           &onPinged, asked);
    g_object_unref(bus);
}
#endif

} // namespace

QCoro::Task<bool> answers(std::chrono::milliseconds bound) {
#ifdef QUARN_HAS_GIO
    auto ping = std::make_unique<KeyringAnswer>();
    // The session connection is the shared one the keyring's client uses; getting it waits on nothing here.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &onBus, new Asked{ping.get(), static_cast<int>(bound.count())});
    if (!ping->isDone())
        co_await qCoro(ping.get(), &KeyringAnswer::finished, bound);
    co_return ping->isDone() && !ping->outcome().failed;
#else
    Q_UNUSED(bound);
    co_return false;
#endif
}

} // namespace KeyringPresence
