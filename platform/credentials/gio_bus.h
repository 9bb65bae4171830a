#pragma once

// GLib's D-Bus, where the desktop uses it (not on Windows or macOS): QUARN_HAS_GIO says whether it is.
#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// GLib names a struct member `signals`, which Qt's keyword would turn into an access specifier.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#define QUARN_HAS_GIO 1
#endif
