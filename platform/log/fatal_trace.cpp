/*
 * Keeps the section and the last action in fixed buffers and, on a fatal signal, joins them with
 * the time and the signal's name into one line for a log file already open. `install` does
 * beforehand what a handler cannot: it takes the UTC offset, opens the file and only then
 * registers `onFatalSignal`. That handler calls `writeLine`, then `handOn`, which puts the earlier
 * action back and raises the signal again. The breadcrumbs, the descriptor and the once-only flag
 * are shared through atomics, since a handler can interrupt a thread anywhere. `uninstall` undoes
 * it all and lets a later install write again.
 */
#include "platform/log/fatal_trace.h"

#include "platform/files/private_files.h"
#include "platform/log/signal_stack.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using FatalTrace::appendNumber;
using FatalTrace::appendText;

// Bytes of UTF-8, without the terminator. Two full breadcrumbs with the time, SIGSEGV and the
// fixed words make 321 bytes, so they fit the 512 of `writeLine`.
constexpr std::size_t kCrumbBytes = 120;

// A breadcrumb written on the window's thread and read by a handler on any thread: two slots, the one
// being written is never the one `shown` names.
struct Crumb {
    // Zeroed, so `get` answers an empty text before the first `set`.
    char texts[2][kCrumbBytes + 1] = {};
    std::atomic<int> shown{0};

    // For one writing thread: two calls at once would pick the same hidden slot.
    void set(QString text) {
        // One line in the log, one value in a crash record.
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray bytes = text.toUtf8();
        // With 130 bytes n starts at 120; if byte 120 is the second of a two-byte character, n
        // falls to 119 and the whole character is left out.
        std::size_t n = std::min<std::size_t>(std::size_t(bytes.size()), kCrumbBytes);
        // Not cut inside a character: continuation bytes are 10xxxxxx.
        while (n > 0 && n < std::size_t(bytes.size()) && (static_cast<unsigned char>(bytes[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
        const int next = 1 - shown.load(std::memory_order_relaxed);
        std::memcpy(texts[next], bytes.constData(), n);
        texts[next][n] = '\0';
        // Release pairs with the acquire in `get`: whoever sees the new index also sees the bytes
        // and the terminator. Stored any earlier, it would show a half-written text.
        shown.store(next, std::memory_order_release);
    }
    // The slot is written again by the second `set` after this call, so the text is to be used at
    // once, not kept.
    const char* get() const { return texts[shown.load(std::memory_order_acquire)]; }
};

Crumb g_section;
Crumb g_action;
// The local time's distance from UTC, taken outside the handler (a time-zone look-up is not safe there).
std::atomic<long> g_utcOffsetSeconds{0};

// Runs at install and at every section change, so a clock change for summer time reaches the log
// with the next section.
void takeUtcOffset() {
    g_utcOffsetSeconds.store(QDateTime::currentDateTime().offsetFromUtc(), std::memory_order_relaxed);
}

#ifdef Q_OS_UNIX

// "2026-03-02T09:15:04.120", the log's own form of a local time.
char* appendLocalTime(char* out, const char* end) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long rest = local % 86400;
    // Division rounds towards zero, so a time before 1970 leaves a negative rest: second -1 gives
    // day 0 and rest -1, corrected to day -1 and 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
    days += 719468;
    // An era is 400 years of 146097 days, and the year begins on 1 March so that the leap day
    // comes last. For 1970-01-01 days is 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence
    // day 1, month 1, year 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 is March and 9 is December; 10 and 11 are January and February, which belong to the
    // next calendar year.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out = appendNumber(out, end, year, 4);
    out = appendText(out, end, "-");
    out = appendNumber(out, end, month, 2);
    out = appendText(out, end, "-");
    out = appendNumber(out, end, day, 2);
    out = appendText(out, end, "T");
    out = appendNumber(out, end, rest / 3600, 2);
    out = appendText(out, end, ":");
    out = appendNumber(out, end, rest / 60 % 60, 2);
    out = appendText(out, end, ":");
    out = appendNumber(out, end, rest % 60, 2);
    out = appendText(out, end, ".");
    return appendNumber(out, end, now.tv_nsec / 1000000, 3);
}

const char* signalText(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
#ifdef SIGBUS
    case SIGBUS:
        return "SIGBUS";
#endif
    default:
        return nullptr;
    }
}

FatalTrace::PreviousActions g_previous;
// Keeps a second install from saving `onFatalSignal` itself in `g_previous`; `handOn` would then
// call it again without end.
bool g_installed = false;
// -1 means no file: the handler writes nothing but still hands the signal on.
std::atomic<int> g_fd{-1};
// One line per process: a second fault while the first is handled, or the abort after it, adds none.
std::atomic_flag g_written = ATOMIC_FLAG_INIT;

void writeLine(int signalNumber) {
    const int fd = g_fd.load(std::memory_order_acquire);
    // The descriptor is tested first, so a signal without a file does not use up the one line.
    if (fd < 0 || g_written.test_and_set())
        return;
    // Static, to take no room on the signal stack; `g_written` lets one call at a time in.
    static char line[512];
    // One byte is held back, so the line break fits even when the text was cut.
    const char* end = line + sizeof(line) - 1;
    char* p = appendLocalTime(line, end);
    p = appendText(p, end, " FATAL [Crash] Ended by ");
    if (const char* name = signalText(signalNumber)) {
        p = appendText(p, end, name);
    } else {
        p = appendText(p, end, "signal ");
        p = appendNumber(p, end, signalNumber, 1);
    }
    p = appendText(p, end, "; section: ");
    const char* section = g_section.get();
    p = appendText(p, end, *section ? section : "none");
    p = appendText(p, end, "; last action: ");
    const char* action = g_action.get();
    p = appendText(p, end, *action ? action : "none");
    *p++ = '\n';
    const char* data = line;
    // A write may take only part of the line or be interrupted; any other failure ends the
    // attempt.
    while (data < p) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(p - data));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
    }
}

void onFatalSignal(int signalNumber, siginfo_t*, void*) {
    const int savedErrno = errno;
    writeLine(signalNumber);
    errno = savedErrno;
    FatalTrace::handOn(signalNumber, g_previous);
}

// Answers -1 on failure, which `install` stores as no file. O_APPEND puts each write at the file's
// end, whoever else has written to it since, and O_CLOEXEC keeps the descriptor from programs
// started later.
int openLog(const QString& path) {
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    PrivateFiles::createIfMissing(path);
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

#endif

} // namespace

namespace FatalTrace {

// Async-signal-safe: no allocation, no locks, no stdio.
char* appendText(char* out, const char* end, const char* text) {
    // Text that does not fit is cut at `end`. No terminator is written; callers go by the returned
    // pointer.
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

// Digits are gathered lowest first and written backwards: 7 with width 3 is stored as 7, 0, 0 and
// comes out as "007". The sign is not counted in `width`.
char* appendNumber(char* out, const char* end, long long value, int width) {
    char digits[24];
    int n = 0;
    // Negated as unsigned, because the smallest long long has no positive counterpart.
    unsigned long long v =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    while (n < width && n < 23)
        digits[n++] = '0';
    if (value < 0 && out < end)
        *out++ = '-';
    while (n > 0 && out < end)
        *out++ = digits[--n];
    return out;
}

#ifdef Q_OS_UNIX
void installHandler(void (*handler)(int, siginfo_t*, void*), PreviousActions& previous) {
    // Before the handlers, so that SA_ONSTACK finds a stack on this thread.
    SignalStack::giveThisThread();
    for (int i = 0; i < kFatalSignalCount; ++i) {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, &previous[i]);
    }
}

void restoreActions(const PreviousActions& previous) {
    for (int i = 0; i < kFatalSignalCount; ++i)
        ::sigaction(kFatalSignals[i], &previous[i], nullptr);
}

void handOn(int signalNumber, const PreviousActions& previous) {
    for (int i = 0; i < kFatalSignalCount; ++i) {
        if (kFatalSignals[i] != signalNumber)
            continue;
        // `sa_handler` is read only without SA_SIGINFO, since it may share its storage with
        // `sa_sigaction`.
        struct sigaction action = previous[i];
        if (!(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN)
            action.sa_handler = SIG_DFL;
        ::sigaction(signalNumber, &action, nullptr);
    }
    ::raise(signalNumber);
}
#endif

void install(const QString& logPath) {
    takeUtcOffset();
#ifdef Q_OS_UNIX
    const int fd = logPath.isEmpty() ? -1 : openLog(logPath);
    // Exchanged before the old descriptor is closed, so `g_fd` never names a closed one.
    const int old = g_fd.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0)
        ::close(old);
    if (g_installed)
        return;
    g_installed = true;
    installHandler(onFatalSignal, g_previous);
#else
    Q_UNUSED(logPath);
#endif
}

void uninstall() {
#ifdef Q_OS_UNIX
    // Handlers go first, the file after them.
    if (g_installed)
        restoreActions(g_previous);
    g_installed = false;
    const int old = g_fd.exchange(-1, std::memory_order_acq_rel);
    if (old >= 0)
        ::close(old);
    g_written.clear();
#endif
}

bool isInstalled() {
#ifdef Q_OS_UNIX
    return g_installed;
#else
    return false;
#endif
}

void noteSection(const QString& section) {
    g_section.set(section);
    takeUtcOffset();
}

void noteAction(const QString& action) {
    g_action.set(action);
}

QString lastSection() {
    return QString::fromUtf8(g_section.get());
}

QString lastAction() {
    return QString::fromUtf8(g_action.get());
}

// A breadcrumb not set gives no line here, where `writeLine` says "none".
char* appendBreadcrumbLines(char* out, const char* end) {
    if (const char* section = g_section.get(); *section) {
        out = appendText(out, end, "section: ");
        out = appendText(out, end, section);
        out = appendText(out, end, "\n");
    }
    if (const char* action = g_action.get(); *action) {
        out = appendText(out, end, "action: ");
        out = appendText(out, end, action);
        out = appendText(out, end, "\n");
    }
    return out;
}

} // namespace FatalTrace
