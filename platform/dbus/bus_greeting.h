#pragma once

#include <chrono>
#include <optional>
#include <string>

// A D-Bus bus checked before anything of the process connects to it. libdbus waits for a bus's
// greeting and for the answer to its Hello without a bound that helps (and with it every other
// connection of the process's D-Bus thread): a bus is handed on only once it has gone through a
// whole round trip here, on non-blocking sockets and within one deadline for everything.

// What a bus did before the deadline.
struct BusRoundTrip {
    // It authenticated this user and answered Hello.
    bool answered = false;
    // The entry of the address that answered ("unix:path=…"), as it can be handed on alone.
    std::string entry;
    // When asked for: the accessibility bus's address the session bus's org.a11y.Bus gave; none
    // when nothing was asked, nothing answered in time, or no one owns the name.
    std::optional<std::string> accessibilityAddress;
    // The address call was answered (with an address or an error), as opposed to not in time.
    bool accessibilityAnswered = false;
};

// Connects to `address` (the form of DBUS_SESSION_BUS_ADDRESS: entries separated by ';', the first
// that connects used), authenticates (EXTERNAL, as this user), says Hello and, when
// `askAccessibilityAddress`, asks org.a11y.Bus for its address, all before `deadline`. Only unix
// socket entries can be checked; others never count as answering.
BusRoundTrip TalkToBus(const std::string& address, bool askAccessibilityAddress,
                       std::chrono::steady_clock::time_point deadline);

// Whether the bus at `address` goes through a whole round trip (authentication and Hello) within
// `timeout`.
bool BusAnswers(const std::string& address, std::chrono::milliseconds timeout);

// What became of a ping to a name on a bus.
enum class NamePing {
    answered, // its owner answered
    noOwner,  // the bus said no one owns it, or there is no bus to ask
    silent,   // the bus or the owner did not answer before the deadline
};

// Pings (org.freedesktop.DBus.Peer.Ping, without starting a service for it) the owner of `name` on
// the bus at `address`, everything before `deadline`: a name whose owner stopped answering is told
// apart from one no one owns without waiting longer than that.
NamePing PingBusName(const std::string& address, const std::string& name,
                     std::chrono::steady_clock::time_point deadline);
