#pragma once

#include "bench/bench_scale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// A timer that asks the event loop for a turn every 5 ms, as a probe pinging the window would: the
// longest wait between two of its turns is the longest stretch the window could not answer (never less
// than 5 ms). Times are from `start`, in milliseconds.
// With QUARN_BENCH_STALLS set, each wait over 50 ms goes to stderr with what the window's thread did in it,
// from the kernel's account of the thread (/proc/thread-self/schedstat): on a core, queued for one, and
// the rest (asleep: a lock, a file, the event loop's own wait). The kernel does not count as queued a
// thread woken before it had fully left its core's queue; a scheduler trace (perf sched timehist) tells
// those apart.
class GuiStallProbe {
  public:
    ~GuiStallProbe() {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    GuiStallProbe(const GuiStallProbe&) = delete;
    GuiStallProbe& operator=(const GuiStallProbe&) = delete;
    GuiStallProbe() {
        if (std::getenv("QUARN_BENCH_STALLS"))
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    // The CPU time this thread (the window's) has spent, in ms: beside the wall times, which a busy
    // machine stretches.
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    void start() {
        m_longest = 0;
        m_over50 = 0;
        m_lastBusy = 0;
        m_clock.start();
        m_last = 0;
        m_lastSched = sched();
        m_timer.start();
    }
    double stop() {
        tick();
        m_timer.stop();
        return m_longest;
    }
    // Leaves the benchmark's own bookkeeping on this thread out of the waits: the wait until `pause` counts,
    // and the next one is measured from `resume`.
    void pause() { tick(); }
    void resume() {
        m_last = elapsed();
        m_lastSched = sched();
    }
    double elapsed() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    double longest() const { return m_longest; }
    // How many waits were longer than 50 ms (stalls a user feels).
    int over50() const { return m_over50; }
    // When the loop last made the timer wait longer than `busy` ms (the end of that stretch).
    double lastBusy() const { return m_lastBusy; }

    // Turns the event loop (waiting for events, so the timer's turns come) until `done`; the widgets given
    // up meanwhile are deleted as the application's running loop would. What has not come in `limitMs`
    // (a minute) never comes: that throws, so the benchmark ends instead of hanging.
    void turnUntil(const std::function<bool()>& done, double limitMs = 60000) {
        const double deadline = elapsed() + limitMs;
        while (!done()) {
            if (elapsed() > deadline)
                throw std::runtime_error("what the benchmark waits for did not come in time");
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Turns it for `ms` more milliseconds (shortened in the smoke run: bench_scale.h).
    void turnFor(double ms) {
        const double until = elapsed() + benchMs(ms);
        turnUntil([&] { return elapsed() >= until; });
    }

  private:
    static constexpr double kBusy = 8;

    // The thread's time on a core and waiting for one, in ms (zero unless asked for).
    struct Sched {
        double onCore = 0, waiting = 0;
    };
    Sched sched() const {
        char text[128] = {};
        if (m_schedstat < 0 || ::pread(m_schedstat, text, sizeof text - 1, 0) <= 0)
            return {};
        unsigned long long run = 0, wait = 0;
        if (std::sscanf(text, "%llu %llu", &run, &wait) != 2)
            return {};
        return {double(run) / 1e6, double(wait) / 1e6};
    }

    void tick() {
        const double now = elapsed();
        const double gap = now - m_last;
        if (m_schedstat >= 0) {
            const Sched then = std::exchange(m_lastSched, sched());
            if (gap > 50) {
                const double onCore = m_lastSched.onCore - then.onCore;
                const double waiting = m_lastSched.waiting - then.waiting;
                std::fprintf(stderr,
                             "window block %.1f ms ending at %.3f s: on a core %.1f ms, queued for a core %.1f ms, "
                             "the rest %.1f ms\n",
                             gap, now / 1e3, onCore, waiting, std::max(0.0, gap - onCore - waiting));
            }
        }
        m_longest = std::max(m_longest, gap);
        m_over50 += gap > 50;
        if (gap > kBusy)
            m_lastBusy = now;
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    int m_over50 = 0;
    double m_lastBusy = 0;
    int m_schedstat = -1;
    Sched m_lastSched;
};

// Whether a window has painted itself since this was made: the frame the user sees, drawn by the window's
// own repaint on an event-loop turn (a grab would paint it a second time, into a pixmap the application
// never makes). Watch it for the first frame only: every event of the application passes by here.
class WindowPaintWatch : public QObject {
  public:
    explicit WindowPaintWatch(const QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~WindowPaintWatch() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == m_window)
            m_painted = true;
        return false;
    }

  private:
    const QWidget* m_window;
    bool m_painted = false;
};
