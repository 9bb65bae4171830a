#pragma once

// Names the program as its Windows version block does (organisation, name and version): the desktop
// names the window after it, and the per-user data folders are named by it. Call once the
// application object exists.
void SetApplicationIdentity();
