#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>
#endif

// A stack of the fatal signals' handlers' own for the calling thread (see FatalTrace): a thread whose
// stack ran out (an endless recursion) has no room left for a handler, and the log's last line would
// never be written. Signal stacks belong to a thread, so every thread the app starts calls
// `SignalStack::giveThisThread()` first thing, whichever way it was started (std::thread, QThread, a
// thread pool's task). Header-only, so the libraries below the log's can call it too. Given once per
// thread, kept until the thread ends; a thread that already has one (a sanitizer's) keeps its own.
namespace SignalStack {

#ifdef Q_OS_UNIX
class ThreadStack {
  public:
    ThreadStack() {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
            return;
        const std::size_t size = std::max<std::size_t>(64 * 1024, std::size_t(SIGSTKSZ));
        stack_t stack{};
        stack.ss_sp = std::malloc(size);
        stack.ss_size = size;
        if (stack.ss_sp && ::sigaltstack(&stack, nullptr) == 0)
            m_memory = stack.ss_sp;
        else
            std::free(stack.ss_sp);
    }
    // The main thread keeps its stack to the process's very end (its statics end after this).
    ~ThreadStack() {
        if (!m_memory || ::syscall(SYS_gettid) == ::getpid())
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) == 0)
            std::free(m_memory);
    }
    ThreadStack(const ThreadStack&) = delete;
    ThreadStack& operator=(const ThreadStack&) = delete;

  private:
    void* m_memory = nullptr;
};
#endif

inline void giveThisThread() {
#ifdef Q_OS_UNIX
    thread_local ThreadStack stack;
    (void)stack;
#endif
}

} // namespace SignalStack
