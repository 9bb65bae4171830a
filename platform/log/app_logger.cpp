#include "platform/log/app_logger.h"

#include "quarn_build_config.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#if defined(__GNUC__) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QUARN_HAVE_CXXABI 1
#endif

namespace {

std::shared_ptr<CrashReportSink>& sinkHolder() {
    static std::shared_ptr<CrashReportSink> sink;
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
    static AppLogger::ConsoleWriter writer = defaultConsole;
    return writer;
}

void writeConsole(AppLogger::Level level, const QString& line) {
    if (auto& writer = consoleHolder())
        writer(level, line);
}

} // namespace

QString demangledName(const char* name) {
#ifdef QUARN_HAVE_CXXABI
    int status = 0;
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
    return ErrorInfo(demangledName(typeid(e).name()), QString::fromUtf8(e.what()));
}

ErrorInfo ErrorInfo::fromCurrentException() {
    try {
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
    if (auto sink = sinkHolder())
        sink->addBreadcrumb(line);
}

void AppLogger::warning(const QString& tag, const QString& message, const std::optional<ErrorInfo>& error) {
    const QString line = tagged(tag, message);
    writeConsole(Level::warning, error ? line + QStringLiteral("\n  ") + error->toString() : line);
    if (auto sink = sinkHolder())
        sink->addBreadcrumb(line);
}

void AppLogger::error(const QString& tag, const QString& message, const ErrorInfo& error,
                      const QString& stackTrace) {
    const QString line = tagged(tag, message);
    writeConsole(Level::error, line + QStringLiteral("\n  ") + error.toString());
    if (auto sink = sinkHolder())
        sink->recordError(error, stackTrace, line);
}

void AppLogger::setCrashReportSink(std::shared_ptr<CrashReportSink> sink) { sinkHolder() = std::move(sink); }

void AppLogger::setConsoleWriter(ConsoleWriter writer) { consoleHolder() = std::move(writer); }

void AppLogger::resetConsoleWriter() { consoleHolder() = defaultConsole; }
