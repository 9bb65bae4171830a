/*
 * Writes a crash record from whichever hook runs first: the terminate handler, the Qt message
 * handler or, on Unix, a signal handler. The first two build a FatalErrorRecord and share
 * writeRecord(); the signal path formats the same text into a stack buffer, because allocating
 * there could deadlock or crash again. A shared flag lets the first writer win, and control then
 * passes to the handler that was replaced. The state is global because these callbacks carry no
 * user data. install() sets path and flag before the hooks go in.
 */
#include "services/telemetry/uncaught_error_handlers.h"

#include "platform/http/http_client.h"
#include "platform/log/fatal_trace.h"
#include "platform/log/app_logger.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#if defined(__GNUC__) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define QUARN_HAVE_CXXABI 1
#endif
#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define QUARN_HAVE_BACKTRACE 1
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMaxRecordText = 2000;
// On a deeper stack the outermost frames are lost and the innermost 64 kept.
constexpr int kMaxFrames = 64;

bool g_installed = false;
QString g_recordPath;
// Set by whichever hook writes first: the abort that follows a terminate or a fatal message
// must not overwrite the richer record with a bare signal one.
volatile std::sig_atomic_t g_recordWritten = 0;
std::terminate_handler g_previousTerminate = nullptr;
QtMessageHandler g_previousMessageHandler = nullptr;

void writeRecord(FatalErrorRecord record) {
    if (g_recordWritten || g_recordPath.isEmpty())
        return;
    // Claimed before the write, so a second failure during it, such as a segmentation fault, finds
    // the flag set and leaves the file alone. A failed write is not tried again.
    g_recordWritten = 1;
    try {
        record.section = FatalTrace::lastSection();
        record.action = FatalTrace::lastAction();
        record.writeToFile(g_recordPath);
    } catch (...) {
        // Nothing more can be done for a dying process.
    }
}

[[noreturn]] void onTerminate() {
    // Recorded first, since the previous handler is not expected to return.
    writeRecord(UncaughtErrorHandlers::recordForCurrentException());
    if (g_previousTerminate)
        g_previousTerminate();
    // Reached when there is no previous handler or it came back. The SIGABRT raised here finds the
    // record already claimed.
    std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        FatalErrorRecord record;
        record.kind = FatalErrorRecord::Kind::fatalMessage;
        record.message = Http::redactForLog(message, kMaxRecordText);
        // Skipping one frame leaves out this hook, so the trace begins at its caller.
        record.stackTrace = UncaughtErrorHandlers::currentStackTrace(1);
        record.unixTime = std::time(nullptr);
        writeRecord(record);
    }
    // Other message types go straight through to here. After a fatal one Qt aborts by itself once
    // the handler returns, so no abort is needed.
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

#ifdef Q_OS_UNIX

FatalTrace::PreviousActions g_previousActions;
// The path as bytes, prepared outside the handler: nothing may be allocated inside it.
char g_recordPathBytes[4096];

using FatalTrace::appendNumber;
using FatalTrace::appendText;

// Async-signal-safe from here to the end of onFatalSignal: no allocation, no locks, no stdio.
void writeSignalRecord(int signalNumber) {
    if (g_recordWritten || g_recordPathBytes[0] == '\0')
        return;
    g_recordWritten = 1;
    char buffer[512];
    const char* end = buffer + sizeof(buffer);
    // For signal 11 at time 1700000000 the buffer starts with the lines "kind: signal", "signal:
    // 11" and "time: 1700000000", which parse() reads back.
    char* p = appendText(buffer, end, "kind: signal\nsignal: ");
    p = appendNumber(p, end, signalNumber);
    p = appendText(p, end, "\ntime: ");
    p = appendNumber(p, end, static_cast<long long>(std::time(nullptr)));
    p = appendText(p, end, "\n");
    p = FatalTrace::appendBreadcrumbLines(p, end);
    // Overwrites in place, unlike writeToFile(), whose QSaveFile allocates. Mode 0600 gives a
    // newly created file to its owner alone.
    const int fd = ::open(g_recordPathBytes, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* data = buffer;
    while (data < p) {
        // write() may take fewer bytes than asked, so the loop goes on with the rest. An error
        // ends it and leaves what was written so far.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(p - data));
        if (written <= 0)
            break;
        data += written;
    }
    ::close(fd);
}

void onFatalSignal(int signalNumber, siginfo_t*, void*) {
    // open() and write() can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    writeSignalRecord(signalNumber);
    errno = savedErrno;
    // Handed to the handler we replaced.
    FatalTrace::handOn(signalNumber, g_previousActions);
}

void installSignalHandlers() {
    FatalTrace::installHandler(onFatalSignal, g_previousActions);
}

void uninstallSignalHandlers() {
    FatalTrace::restoreActions(g_previousActions);
}

void setSignalRecordPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    // One byte is kept for the terminator: 4095 bytes fit, 4096 do not. A path too long turns off
    // the signal record alone, as the other hooks use g_recordPath.
    if (bytes.size() >= static_cast<qsizetype>(sizeof(g_recordPathBytes))) {
        g_recordPathBytes[0] = '\0';
        return;
    }
    // The extra byte is the zero that QByteArray keeps behind its data. An empty path thus copies
    // just that zero, which turns the signal record off.
    std::memcpy(g_recordPathBytes, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
}

#else

// Without Unix signals the terminate and Qt message hooks still work, and install() needs no
// platform check.
void installSignalHandlers() {}
void uninstallSignalHandlers() {}
void setSignalRecordPath(const QString&) {}

#endif

} // namespace

void UncaughtErrorHandlers::install(const QString& recordPath) {
    // Set ahead of the early return, so a repeated call redirects the record and allows a new one
    // to be written.
    g_recordPath = recordPath;
    setSignalRecordPath(recordPath);
    g_recordWritten = 0;
    // Installing twice would save our own hooks as the previous ones, and onTerminate() would then
    // call itself without end.
    if (g_installed)
        return;
    g_installed = true;
#ifdef QUARN_HAVE_BACKTRACE
    // The first backtrace loads the unwinder; do it now rather than inside a dying process.
    void* frames[1];
    backtrace(frames, 1);
#endif
    g_previousTerminate = std::set_terminate(onTerminate);
    g_previousMessageHandler = qInstallMessageHandler(onQtMessage);
    installSignalHandlers();
}

void UncaughtErrorHandlers::uninstall() {
    if (!g_installed)
        return;
    uninstallSignalHandlers();
    qInstallMessageHandler(g_previousMessageHandler);
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
    g_previousMessageHandler = nullptr;
    g_installed = false;
    // Cleared after the hooks are off, so a failure during the removal still has a path to write
    // to.
    g_recordPath.clear();
    setSignalRecordPath(QString());
}

bool UncaughtErrorHandlers::isInstalled() { return g_installed; }

FatalErrorRecord UncaughtErrorHandlers::recordForCurrentException() {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::exception;
    record.unixTime = std::time(nullptr);
    record.stackTrace = currentStackTrace(1);
    const std::exception_ptr current = std::current_exception();
    // Empty when std::terminate() was called without a throw, for instance by destroying a
    // joinable std::thread.
    if (!current) {
        record.message = QStringLiteral("terminate called without an active exception");
        return record;
    }
#ifdef QUARN_HAVE_CXXABI
    // The runtime knows the type even of something not derived from std::exception: a thrown int
    // gets a type here, though its message is "unknown exception".
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        record.type = demangledName(type->name());
#endif
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again and caught on the
        // spot.
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        record.message = Http::redactForLog(QString::fromUtf8(e.what()), kMaxRecordText);
    } catch (...) {
        record.message = QStringLiteral("unknown exception");
    }
    return record;
}

// Frame 0 is this function and frame 1 its caller, so skipFrames 1 starts at frame 2. The result
// is empty where backtraces are unavailable or the symbols cannot be allocated.
QString UncaughtErrorHandlers::currentStackTrace(int skipFrames) {
#ifdef QUARN_HAVE_BACKTRACE
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    // Skips this function itself as well.
    for (int i = 1 + skipFrames; i < count; ++i) {
        QString line = QString::fromLocal8Bit(symbols[i]);
        // "binary(mangled+0x12) [0x…]": make the function readable.
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype plus = line.indexOf(QLatin1Char('+'), open);
        // In "app(_Z3foov+0x12)" open is 3 and plus is 11, so the 7 characters "_Z3foov" are
        // replaced. "app(+0x12)" has no name between the two and stays as it is.
        if (open >= 0 && plus > open + 1) {
            const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLatin1();
            line = line.left(open + 1) + demangledName(mangled.constData()) + line.mid(plus);
        }
        lines << line;
    }
    // backtrace_symbols() returns the pointers and strings in one block, so a single free releases
    // all of it.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skipFrames);
    return QString();
#endif
}
