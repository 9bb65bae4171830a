#pragma once

#include <chrono>
#include <functional>

// Turns the system's polite request to end the process (SIGTERM: a shutdown, a logout, `kill`) into
// a call on the event loop, where the application can stop its work as it does when its window is
// closed. The handler runs once per signal; installing again replaces it. Does nothing where the
// system has no such signal.
// The request always ends the process: when the event loop does not get to it (something holds the
// window's thread), or the stop takes longer than `kEndWithin`, the process ends then all the same.
namespace TerminationSignal {

inline constexpr std::chrono::milliseconds kEndWithin{20000};

void install(std::function<void()> handler);

} // namespace TerminationSignal
