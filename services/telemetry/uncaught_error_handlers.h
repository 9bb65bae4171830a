#pragma once

#include "services/telemetry/fatal_error_record.h"

#include <QString>

// Process-wide hooks that leave a FatalErrorRecord behind when the application dies of an
// uncaught failure: an exception that nobody catches (one thrown out of an event handler ends
// in std::terminate too), a Qt fatal message, or a fatal signal. The record is written to
// one file and reported at the next start; each hook then hands over to the one it replaced,
// so the process still ends the way it would have.
class UncaughtErrorHandlers {
public:
    // Installs the hooks once; a second call only changes the file.
    static void install(const QString& recordPath);
    // Puts the previous hooks back (tests).
    static void uninstall();
    static bool isInstalled();

    // The record the terminate hook writes for the exception in flight (none: "unknown").
    static FatalErrorRecord recordForCurrentException();
    // The current call stack, innermost first, without this function's own frame.
    static QString currentStackTrace(int skipFrames = 0);
};
