#include "platform/process/termination_signal.h"

#include "platform/log/signal_stack.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
// Told of each signal as well, apart from the event loop.
int g_watch[2] = {-1, -1};

// Waits for the first signal, then for the end of the process; ends it when that does not come in time.
void watchTheEnd() {
    SignalStack::giveThisThread();
    char byte = 0;
    while (::read(g_watch[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const auto grace = std::chrono::duration_cast<std::chrono::seconds>(TerminationSignal::kEndWithin);
    timespec left{static_cast<time_t>(grace.count()), 0};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    // No stdio: the held thread may hold its lock.
    static const char kLine[] = "quarn: the process did not end in time after the request to end; ending it now\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::_exit(1);
}

std::function<void()>& handlerHolder() {
    static std::function<void()> handler;
    return handler;
}

// Only async-signal-safe work here: one byte down the pipe, read on the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    [[maybe_unused]] const auto told = ::write(g_watch[1], &byte, 1);
}

} // namespace

void TerminationSignal::install(std::function<void()> handler) {
    handlerHolder() = std::move(handler);
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    if (::pipe2(g_watch, O_CLOEXEC) == 0) {
        ::fcntl(g_watch[1], F_SETFL, ::fcntl(g_watch[1], F_GETFL) | O_NONBLOCK);
        std::thread(&watchTheEnd).detach();
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_pipe[0], &byte, 1);
        if (const std::function<void()> run = handlerHolder())
            run();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

#else

void TerminationSignal::install(std::function<void()>) {}

#endif
