/*
 * Sends each log line to up to three places: a console writer, a log file and a crash report sink.
 * Debug lines go to the console alone, info lines also leave a breadcrumb in the sink, and
 * warnings and errors are written to the file as well. The targets sit in process-wide holders
 * that the setters replace, and a target left empty is skipped. Exceptions are first turned into
 * ErrorInfo, which carries a readable type name and the message.
 */
#include "platform/log/app_logger.h"

#include "quarn_build_config.h"

#include "platform/files/private_files.h"
#include "platform/http/http_client.h"
#include "utils/user_facing_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#if defined(__GNUC__) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QUARN_HAVE_CXXABI 1
#endif

namespace {

// The holders are never destroyed: a thread of a library (a bus closing) may log while the process
// exits and its statics go.
std::shared_ptr<CrashReportSink>& sinkHolder() {
    static auto& sink = *new std::shared_ptr<CrashReportSink>;
    return sink;
}

const char* levelName(AppLogger::Level level) {
    switch (level) {
    case AppLogger::Level::debug:
        return "DEBUG";
    case AppLogger::Level::info:
        return "INFO";
    case AppLogger::Level::warning:
        return "WARN";
    case AppLogger::Level::error:
        return "ERROR";
    }
    return "";
}

// Prints in development builds only; in others, lines of every level are dropped here, while the
// file and the sink still get theirs.
void defaultConsole(AppLogger::Level level, const QString& line) {
#if QUARN_DEVELOPMENT_BUILD
    const QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    std::fprintf(stderr, "%s %-5s %s\n", time.constData(), levelName(level), line.toUtf8().constData());
#else
    Q_UNUSED(level);
    Q_UNUSED(line);
    Q_UNUSED(levelName);
#endif
}

AppLogger::ConsoleWriter& consoleHolder() {
    static auto& writer = *new AppLogger::ConsoleWriter(defaultConsole);
    return writer;
}

void writeConsole(AppLogger::Level level, const QString& line) {
    // An empty writer turns console output off.
    if (auto& writer = consoleHolder())
        writer(level, line);
}

QString& logFileHolder() {
    static auto& path = *new QString;
    return path;
}

// One line per warning or error. Messages may carry a response body or record text on later lines
// (a backend's error answer): only the first line is kept, and the error's text is cut short.
void writeLogFile(AppLogger::Level level, const QString& line, const std::optional<ErrorInfo>& error) {
    // An empty path, the state before setLogFile(), means that no file is written.
    const QString& path = logFileHolder();
    if (path.isEmpty())
        return;
    QString entry = line.section(QLatin1Char('\n'), 0, 0);
    if (error)
        entry += QStringLiteral(" | ") + error->type + QStringLiteral(": ") +
                 error->message.section(QLatin1Char('\n'), 0, 0);
    // Redaction runs on the joined entry, so it covers the message and the error text alike. The
    // 600 characters do not include the time and level put in front.
    entry = Http::redactForLog(entry, 600);
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    QFile file(path);
    // The size is tested before writing, so a file may pass the limit by one entry. A missing file
    // has size 0 and is not rotated.
    if (file.size() >= AppLogger::kLogFileLimit) {
        const QString older = path + QStringLiteral(".1");
        // QFile::rename() does not overwrite, so the older file has to go first. One earlier file
        // is kept.
        QFile::remove(older);
        QFile::rename(path, older);
    }
    PrivateFiles::createIfMissing(path); // window titles and addresses reach the log: the owner's alone
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return; // a log that cannot be written must not stop what is being logged
    file.write((stamp + QLatin1Char(' ') + QLatin1String(levelName(level)) + QLatin1Char(' ') + entry +
                QLatin1Char('\n'))
                   .toUtf8());
}

} // namespace

QString demangledName(const char* name) {
#ifdef QUARN_HAVE_CXXABI
    int status = 0;
    // The returned buffer comes from malloc and is the caller's to free. "St13runtime_error", for
    // example, becomes "std::runtime_error"; a name that cannot be decoded is returned as it is.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        QString out = QString::fromUtf8(readable);
        std::free(readable);
        return out;
    }
    std::free(readable);
#endif
    return QString::fromUtf8(name);
}

ErrorInfo ErrorInfo::fromException(const std::exception& e) {
    // typeid on a reference to a polymorphic class gives the type actually thrown, so an
    // HttpTransportError caught as std::exception keeps its own name.
    ErrorInfo info(demangledName(typeid(e).name()), QString::fromUtf8(e.what()));
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&e))
        info.userMessage = shown->userMessage();
    return info;
}

ErrorInfo ErrorInfo::fromCurrentException() {
    try {
        // Rethrows the exception being handled to find its type. Call this only inside a catch
        // block: with no exception in flight, a bare throw ends the process.
        throw;
    } catch (const std::exception& e) {
        return fromException(e);
    } catch (...) {
        return ErrorInfo(QStringLiteral("unknown"), QStringLiteral("unknown error"));
    }
}

QString AppLogger::tagged(const QString& tag, const QString& message) {
    return QLatin1Char('[') + tag + QStringLiteral("] ") + message;
}

void AppLogger::debug(const QString& tag, const QString& message) {
    // Debug lines never reach crash reporting; the default console drops them in release builds.
    writeConsole(Level::debug, tagged(tag, message));
}

void AppLogger::info(const QString& tag, const QString& message) {
    const QString line = tagged(tag, message);
    writeConsole(Level::info, line);
    // This copy of the pointer keeps the sink alive through the call, even if setCrashReportSink()
    // replaces it meanwhile.
    if (auto sink = sinkHolder())
        sink->addBreadcrumb(line);
}

void AppLogger::warning(const QString& tag, const QString& message, const std::optional<ErrorInfo>& error) {
    const QString line = tagged(tag, message);
    // The error goes on a second, indented console line; the breadcrumb below gets the line
    // without it.
    writeConsole(Level::warning, error ? line + QStringLiteral("\n  ") + error->toString() : line);
    writeLogFile(Level::warning, line, error);
    if (auto sink = sinkHolder())
        sink->addBreadcrumb(line);
}

void AppLogger::error(const QString& tag, const QString& message, const ErrorInfo& error,
                      const QString& stackTrace) {
    const QString line = tagged(tag, message);
    writeConsole(Level::error, line + QStringLiteral("\n  ") + error.toString());
    writeLogFile(Level::error, line, error);
    // The stack trace goes to the sink alone; neither the console nor the file shows it.
    if (auto sink = sinkHolder())
        sink->recordError(error, stackTrace, line);
}

// A null sink turns crash reporting off.
void AppLogger::setCrashReportSink(std::shared_ptr<CrashReportSink> sink) { sinkHolder() = std::move(sink); }

void AppLogger::setConsoleWriter(ConsoleWriter writer) { consoleHolder() = std::move(writer); }

void AppLogger::resetConsoleWriter() { consoleHolder() = defaultConsole; }

void AppLogger::setLogFile(const QString& path) {
    if (!path.isEmpty()) {
        PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
        // The rotated file is covered too, since it holds the same kind of entries. The path is
        // set last, so no entry is written through it before the folder is prepared.
        for (const QString& file : {path, path + QStringLiteral(".1")})
            PrivateFiles::restrict(file);
    }
    logFileHolder() = path;
}

QString AppLogger::logFile() { return logFileHolder(); }

QString AppLogger::defaultLogFilePath() {
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored, as the XDG rules ask. With "/data/state" the result is
    // "/data/state/quarn/quarn.log". The path is only computed here; setLogFile() makes the
    // folder.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = state + QStringLiteral("/quarn");
#endif
    return QDir(folder).filePath(QStringLiteral("quarn.log"));
}
