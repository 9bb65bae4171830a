#pragma once

// GLib's shared bus connections (the Secret Service client's among them) end the process when their
// bus closes: each is made to raise SIGTERM at its own process then. Nothing outside may end the app,
// so once installed no GLib bus connection of the process does that: a bus that closes is a lost
// bus (what was asked of it fails), said once in the log, and the app goes on.
namespace BusCloseGuard {

// Idempotent; nothing happens where GLib's D-Bus is not used (Windows).
void install();
// How many bus connections closed under the guard in this run.
int closedConnections();

} // namespace BusCloseGuard
