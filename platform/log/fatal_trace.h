#pragma once

#include <QString>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

// The last words of a process that dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; an
// abort is one): one line in the log file naming the signal, the section last shown and the user's last
// action, written from the signal handler before the signal's own action ends the process. Works in every
// build, whether crash reports are sent or not.
//
// The line is "<local time> FATAL [Crash] Ended by SIGSEGV; section: Preferences; last action: Space on
// QComboBox themeMode". Everything the handler needs is prepared beforehand: the file is kept open, the
// breadcrumbs are copied into fixed buffers, so the handler only formats into a buffer of its own and
// writes it with write(2).
namespace FatalTrace {

// Opens `logPath` for appending (made if missing, the owner's alone) and installs the handlers once; a
// second call only changes the file. A handler that was there before is kept and called after the line
// is written, so the process still ends the way it would have.
void install(const QString& logPath);
// Puts the previous handlers back and closes the file (tests).
void uninstall();
bool isInstalled();

// The section shown now and the user's last action; each is kept to its first 120 bytes of UTF-8.
// Cheap: called at every section change and every key press or click.
void noteSection(const QString& section);
void noteAction(const QString& action);
QString lastSection();
QString lastAction();

#ifdef Q_OS_UNIX
// What every handler of the fatal signals shares (this one, and crash reporting's record of a crash).
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
inline constexpr int kFatalSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
using PreviousActions = struct sigaction[kFatalSignalCount];
// Installs `handler` (SA_SIGINFO) for each fatal signal; the actions it replaces go to `previous`. The
// handler runs on a stack of its own, given to the calling thread here and to every other thread the app
// starts as it starts (SignalStack), so a stack overflow on any of them still reaches it.
void installHandler(void (*handler)(int, siginfo_t*, void*), PreviousActions& previous);
void restoreActions(const PreviousActions& previous);
// The last step of such a handler: the action it replaced put back (the default one for an ignored
// signal, which would otherwise fault for ever) and the signal raised again, delivered once the handler
// returns (a fault also faults again by itself). Async-signal-safe.
void handOn(int signalNumber, const PreviousActions& previous);
#endif

// Async-signal-safe text for such a handler: `text`, or `value` in decimal with at least `width`
// digits, appended to [out, end); each answers the new end.
char* appendText(char* out, const char* end, const char* text);
char* appendNumber(char* out, const char* end, long long value, int width = 1);

// Appends "section: …\naction: …\n" (the parts that are set) to [out, end); for another signal
// handler, so async-signal-safe. Answers the new end.
char* appendBreadcrumbLines(char* out, const char* end);

} // namespace FatalTrace
