/*
 * Holds one process-wide crash-report client and connects it to the logger, to the record left by
 * a crashed run and to the hooks for uncaught failures. Log lines arrive through a sink that calls
 * back into the static functions here, so the client can be replaced or dropped without the logger
 * knowing. start() deals with the old record before it installs the hooks, because both use the
 * same path. Without a client the reporting calls fall through and do nothing.
 */
#include "services/telemetry/crash_reporter.h"

#include "platform/files/private_files.h"
#include "platform/log/app_logger.h"
#include "services/telemetry/uncaught_error_handlers.h"

#include "quarn_build_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A function-local static is built at first use, so a call during static initialization finds it
// ready. The reference lets start() and shutdown() replace what it holds.
std::shared_ptr<CrashReportClient>& clientHolder() {
    static std::shared_ptr<CrashReportClient> client;
    return client;
}

// What the logging facade talks to; it always reaches the current client.
class LoggerSink final : public CrashReportSink {
public:
    void addBreadcrumb(const QString& message) override { CrashReporter::logBreadcrumb(message); }
    void recordError(const ErrorInfo& error, const QString& stackTrace, const QString& reason) override {
        CrashReporter::recordError(error, stackTrace, reason);
    }
};

} // namespace

QCoro::Task<void> CrashReporter::initialize(const QString& environment) {
    // The held client is the marker for "already started", so after shutdown() this would run
    // again.
    if (clientHolder())
        co_return;
    CrashReportClient::Options options;
    options.dsn = QStringLiteral(QUARN_CRASH_REPORT_DSN);
    options.environment = environment;
    auto client = std::make_shared<CrashReportClient>(std::move(options), std::make_shared<HttpClient>(),
                                                      SystemClock::shared());
    start(std::move(client), defaultFatalRecordPath(), true);
}

void CrashReporter::start(std::shared_ptr<CrashReportClient> client, const QString& fatalRecordPath,
                          bool installUncaughtHandlers) {
    clientHolder() = std::move(client);
    AppLogger::setCrashReportSink(std::make_shared<LoggerSink>());
    const auto& current = clientHolder();
    // A disabled client leaves the pending record on disk untouched and installs no hooks.
    if (!current || !current->isEnabled())
        return;
    if (auto record = FatalErrorRecord::readFromFile(fatalRecordPath)) {
        // A fresh crash has attempts 0. Five starts raise it to 1, 2, 3, 4 and 5, and the sixth
        // finds 5 and deletes the file unsent.
        if (record->attempts >= kMaxFatalAttempts) {
            QFile::remove(fatalRecordPath);
        } else {
            // Counted before sending: a run that dies while sending still uses up a try.
            FatalErrorRecord counted = *record;
            ++counted.attempts;
            counted.writeToFile(fatalRecordPath);
            // Path and record are captured by value, so the callback does not depend on locals of
            // start(). The file now says one attempt more than `sent`, which sameCrash() ignores.
            current->captureFatal(*record, [path = fatalRecordPath, sent = *record] {
                // A newer crash written over it in the meantime stays.
                const auto onDisk = FatalErrorRecord::readFromFile(path);
                if (onDisk && onDisk->sameCrash(sent))
                    QFile::remove(path);
            });
        }
    }
    if (installUncaughtHandlers) {
        // The folder must exist beforehand, as the signal handler can open a file but does not
        // create folders.
        PrivateFiles::makeFolder(QFileInfo(fatalRecordPath).absolutePath());
        UncaughtErrorHandlers::install(fatalRecordPath);
    }
}

void CrashReporter::shutdown() {
    AppLogger::setCrashReportSink(nullptr);
    UncaughtErrorHandlers::uninstall();
    clientHolder().reset();
}

QCoro::Task<void> CrashReporter::flush() {
    // The copy keeps the client alive across the suspension even if shutdown() empties the holder
    // meanwhile.
    if (const std::shared_ptr<CrashReportClient> client = clientHolder())
        co_await client->flush();
}

void CrashReporter::recordError(const ErrorInfo& error, const QString& stackTrace, const QString& message) {
    if (const auto& client = clientHolder())
        client->captureError(error, stackTrace, message);
}

void CrashReporter::logBreadcrumb(const QString& message) {
    if (const auto& client = clientHolder())
        client->addBreadcrumb(message);
}

void CrashReporter::setUser(const QString& userId) {
    if (const auto& client = clientHolder())
        client->setUser(userId);
}

void CrashReporter::clearUser() {
    if (const auto& client = clientHolder())
        client->clearUser();
}

QString CrashReporter::defaultFatalRecordPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/quarn_crash_pending.txt");
}
