#pragma once

#include "services/telemetry/crash_report_client.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The application's facade over crash reporting. `initialize` builds the one client from the
// build's DSN, plugs it into the logging facade (info and warning lines become breadcrumbs,
// error lines captured errors), reports what a crashed earlier run left behind and installs
// the hooks for uncaught failures. The other operations never wait and never throw; before
// `initialize`, and without a DSN, they do nothing.
class CrashReporter {
public:
    // Once per process; a later call does nothing. Throws std::invalid_argument for a
    // malformed DSN, which ends the start-up.
    static QCoro::Task<void> initialize(const QString& environment);

    // A crash record is tried at this many starts at most, then given up.
    static constexpr int kMaxFatalAttempts = 5;

    // The seam under `initialize`: takes the given client and, when it has a DSN, sends the
    // record at `fatalRecordPath` (removed once the service has taken it) and (if asked) installs
    // the uncaught-failure hooks writing there.
    static void start(std::shared_ptr<CrashReportClient> client, const QString& fatalRecordPath,
                      bool installUncaughtHandlers);
    // Detaches from the logging facade and removes the hooks (tests).
    static void shutdown();
    // Completes once the reports queued so far were posted or given up.
    static QCoro::Task<void> flush();

    // Captured at level error; the message is the tagged log line, the stack may be empty.
    static void recordError(const ErrorInfo& error, const QString& stackTrace, const QString& message);
    static void logBreadcrumb(const QString& message);
    // Only the id goes with later reports.
    static void setUser(const QString& userId);
    static void clearUser();

    // Beside the other per-user application files.
    static QString defaultFatalRecordPath();
};
