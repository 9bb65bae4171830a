#pragma once

#include <functional>

// Turns the system's polite request to end the process (SIGTERM: a shutdown, a logout, `kill`) into
// a call on the event loop, where the application can stop its work as it does when its window is
// closed. The handler runs once per signal; installing again replaces it. Does nothing where the
// system has no such signal.
namespace TerminationSignal {

void install(std::function<void()> handler);

} // namespace TerminationSignal
