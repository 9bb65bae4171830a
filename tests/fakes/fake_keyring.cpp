/*
 * Serves three Secret Service methods over D-Bus from one background thread that runs its own GLib
 * loop. The constructor starts the thread and waits until serve has either asked for the bus name
 * or failed, so serving() is settled when it returns. Method calls reach State::call through the
 * loop; a search is answered at once or, while held, parked in a list that release() empties.
 * Other threads read the state through the atomics and the mutex-guarded fields.
 */
#include "fakes/fake_keyring.h"

#include "platform/credentials/gio_bus.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// GDBus checks incoming calls against this description, so call() sees only these methods with
// these argument types. A method added here needs its own branch there, because the last branch
// answers whatever is left.
constexpr char kInterface[] = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr char kItem[] = "/org/freedesktop/secrets/collection/login/1";
constexpr char kSession[] = "/org/freedesktop/secrets/session/1";

} // namespace

struct FakeKeyring::State {
    QByteArray secret;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = nullptr;
    std::thread thread;
    std::atomic<bool> serving{false};
    std::atomic<int> pings{0};
    std::mutex mutex; // the fields below
    bool held = false;
    std::vector<GDBusMethodInvocation*> searches;

    static void answerSearch(GDBusMethodInvocation* invocation) {
        // The ^ao format reads null-terminated arrays, so a lone nullptr makes the empty list of
        // locked items.
        const gchar* unlocked[] = {kItem, nullptr};
        const gchar* locked[] = {nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^ao^ao)", unlocked, locked));
    }

    void call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (g_strcmp0(method, "OpenSession") == 0) {
            const gchar* algorithm = nullptr;
            g_variant_get_child(parameters, 0, "&s", &algorithm);
            if (g_strcmp0(algorithm, "plain") != 0) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                           "plain sessions only");
                return;
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@vo)", g_variant_new_variant(g_variant_new_string("")), kSession));
        } else if (g_strcmp0(method, "SearchItems") == 0) {
            {
                // Testing held and parking the search share one lock, so release() either finds
                // the search in the list or has already cleared held. Otherwise a search parked
                // just after the swap would wait for the next release.
                const std::lock_guard lock(mutex);
                if (held) {
                    // Returning without a reply keeps the caller waiting. The invocation stays
                    // ours until a g_dbus_method_invocation_return function consumes it, so the
                    // stored pointer remains valid.
                    searches.push_back(invocation);
                    return;
                }
            }
            answerSearch(invocation);
        } else {
            // GetSecrets is the only method left. Its arguments are not read: whichever items and
            // session are named, the reply holds the one item.
            GVariantBuilder secrets;
            g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
            g_variant_builder_add(
                &secrets, "{o(o@ay@ays)}", kItem, kSession,
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.constData(), gsize(secret.size()), 1),
                "text/plain");
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{o(oayays)})", &secrets));
        }
    }

    // Pings are answered by GDBus itself, on its own thread: only counted here.
    static GDBusMessage* heard(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        if (incoming && g_strcmp0(g_dbus_message_get_interface(message), "org.freedesktop.DBus.Peer") == 0 &&
            g_strcmp0(g_dbus_message_get_member(message), "Ping") == 0)
            ++static_cast<State*>(data)->pings;
        // Handing the message back lets GDBus go on to process it; a null here would drop it and
        // the ping would go unanswered.
        return message;
    }

    void serve(const QByteArray& address, std::promise<void>& started) {
        // Must come before the object is registered: GDBus delivers method calls to the context
        // that is the thread default at registration, and this thread runs that one.
        g_main_context_push_thread_default(context);
        connection = g_dbus_connection_new_for_address_sync(
            address.constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            g_dbus_connection_add_filter(connection, &heard, this, nullptr);
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                    static_cast<State*>(data)->call(method, parameters, invocation);
                },
                nullptr, nullptr, {}};
            // Registered before the name is requested, so a client that sees the name can already
            // call the object.
            g_dbus_connection_register_object(connection, "/org/freedesktop/secrets", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                10000, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // No connection, a failed request or any result other than 1 leaves serving false.
                serving = result == 1;
                g_variant_unref(reply);
            }
        }
        // Set on failure too, or the constructor would wait forever. The promise is a local of the
        // constructor, so it must not be used after this line.
        started.set_value();
        g_main_loop_run(loop);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }
};

FakeKeyring::FakeKeyring(const QByteArray& busAddress, QByteArray secret) : m_state(std::make_shared<State>()) {
    m_state->secret = std::move(secret);
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    m_state->thread = std::thread([state = m_state.get(), busAddress, &started] { state->serve(busAddress, started); });
    ready.wait();
}

FakeKeyring::~FakeKeyring() {
    release();
    // Quitting makes g_main_loop_run return, serve then closes the connection, and join can
    // finish. Loop and context are released last because the thread uses them until then.
    g_main_loop_quit(m_state->loop);
    m_state->thread.join();
    g_main_loop_unref(m_state->loop);
    g_main_context_unref(m_state->context);
}

bool FakeKeyring::serving() const {
    return m_state->serving;
}

int FakeKeyring::pings() const {
    return m_state->pings;
}

int FakeKeyring::holding() const {
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->searches.size());
}

void FakeKeyring::hold() {
    const std::lock_guard lock(m_state->mutex);
    m_state->held = true;
}

void FakeKeyring::release() {
    std::vector<GDBusMethodInvocation*> held;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->held = false;
        held.swap(m_state->searches);
    }
    // Answered on the keyring's own thread, as every other call.
    for (GDBusMethodInvocation* invocation : held)
        g_main_context_invoke(m_state->context, [](gpointer data) {
            State::answerSearch(static_cast<GDBusMethodInvocation*>(data));
            // Runs once only, as an invocation takes a single answer.
            return G_SOURCE_REMOVE;
        }, invocation);
}
