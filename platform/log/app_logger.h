#pragma once

#include "platform/log/crash_report_sink.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The readable form of a mangled C++ name, a type's (e.g. "std::runtime_error") or a
// function's; the name as it is when it cannot be read.
QString demangledName(const char* name);

// The one logging facade: "[tag] message" to the console in development builds,
// breadcrumbs for info and warning, captured errors for error.
class AppLogger {
public:
    enum class Level { debug, info, warning, error };
    using ConsoleWriter = std::function<void(Level, const QString& line)>;

    static void debug(const QString& tag, const QString& message);
    static void info(const QString& tag, const QString& message);
    static void warning(const QString& tag, const QString& message,
                        const std::optional<ErrorInfo>& error = std::nullopt);
    static void error(const QString& tag, const QString& message, const ErrorInfo& error,
                      const QString& stackTrace = QString());

    static QString tagged(const QString& tag, const QString& message);

    // Crash reporting plugs in here; without a sink breadcrumbs and errors go nowhere.
    static void setCrashReportSink(std::shared_ptr<CrashReportSink> sink);
    // The console writer; the default writes to stderr in development builds only.
    static void setConsoleWriter(ConsoleWriter writer);
    static void resetConsoleWriter();

    // Warnings and errors also go to this file (none: empty), so that what went wrong can be found
    // afterwards in any build. Only the first line of a message and the error's short text are kept,
    // with credentials removed; the file is rotated at `kLogFileLimit` bytes, one older file kept.
    static void setLogFile(const QString& path);
    static QString logFile();
    // "quarn.log" in the user's state folder ($XDG_STATE_HOME/quarn, else ~/.local/state/quarn; the
    // local application data folder on Windows).
    static QString defaultLogFilePath();
    static constexpr qint64 kLogFileLimit = 512 * 1024;
};
