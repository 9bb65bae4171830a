// One X11 probe of the foreground window, as the tracker makes every five seconds. Run it under an
// X server (`xvfb-run -a build/bench/quarn_probe_bench`). A browser's window costs an address read
// more; in a session without an accessibility bus that read must cost next to nothing, and with one
// the window's thread must not wait for it.
#include "bench/failure_noting_reporter.h"
#include "platform/probe/active_window.h"
#include "platform/probe/x11_foreground_probe.h"

#include "tests/fakes/accessibility_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <string>

namespace {

// A window of the given class, made the active one on $DISPLAY as a window manager would.
class ActiveWindow {
public:
    explicit ActiveWindow(const std::string& className) {
        if (!connect())
            return;
        const xcb_window_t window = xcb_generate_id(m_xcb);
        xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, m_ewmh.screens[m_screen]->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string wmClass = "probe" + std::string(1, '\0') + className + '\0';
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        xcb_ewmh_set_wm_name(&m_ewmh, window, 4, "Page");
        activate(window);
    }
    // Another program's window.
    explicit ActiveWindow(xcb_window_t window) {
        if (connect())
            activate(window);
    }
    ~ActiveWindow() {
        if (m_ready)
            xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_xcb);
    }
    bool ready() const { return m_ready; }

  private:
    bool connect() {
        m_xcb = xcb_connect(nullptr, &m_screen);
        m_ready = !xcb_connection_has_error(m_xcb) &&
                  xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_xcb, &m_ewmh), nullptr);
        return m_ready;
    }
    void activate(xcb_window_t window) {
        xcb_ewmh_set_active_window(&m_ewmh, m_screen, window);
        std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
    }

    xcb_connection_t* m_xcb = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    int m_screen = 0;
    bool m_ready = false;
};

void probeWindowOfClass(benchmark::State& state, const std::string& className) {
    ActiveWindow window(className);
    if (!window.ready()) {
        state.SkipWithError("no X server: run under xvfb-run");
        return;
    }
    // The session's bus is missing: the reader finds no accessibility bus at its first read.
    X11ForegroundProbe probe({}, nullptr, std::make_unique<AtspiAddressReader>("unix:path=/nonexistent/bus"));
    for (auto _ : state)
        benchmark::DoNotOptimize(readActiveWindow(probe));
}

BENCHMARK_CAPTURE(probeWindowOfClass, other_application, std::string("Editor"));
BENCHMARK_CAPTURE(probeWindowOfClass, browser_without_accessibility_bus, std::string("Fake Browser"));

// The stand-in browser in front, on a session with an accessibility bus, its address read a first time.
class BrowserInFront {
  public:
    BrowserInFront()
        : m_display(qEnvironmentVariable("DISPLAY")), m_bus(m_display, SessionKind::WithAccessibility),
          m_browser(QStringLiteral(QUARN_FAKE_BROWSER), m_display, m_bus, QStringLiteral("example.org/news")),
          m_front(m_browser.window()) {
        if (!m_bus.available()) {
            m_error = "dbus-daemon or at-spi-bus-launcher is not installed";
            return;
        }
        if (m_browser.window() == XCB_WINDOW_NONE || !m_front.ready()) {
            m_error = "the stand-in browser did not start: run under xvfb-run";
            return;
        }
        auto reader = std::make_unique<AtspiAddressReader>(m_bus.address().toStdString());
        m_reader = reader.get();
        m_probe = std::make_unique<X11ForegroundProbe>(std::string(), nullptr, std::move(reader));
        // The program publishes its widgets a moment after its window shows; on a busy machine, many
        // moments: the bound only ends a run whose browser never publishes them.
        for (QDeadlineTimer wait(std::chrono::minutes(5)); !wait.hasExpired(); QThread::msleep(20)) {
            const auto map = readActiveWindow(*m_probe);
            if (map && map->count("url"))
                return;
        }
        m_error = "the stand-in browser's address was never read";
    }
    const char* error() const { return m_error; }
    X11ForegroundProbe& probe() { return *m_probe; }
    AtspiAddressReader& reader() { return *m_reader; }

  private:
    QString m_display;
    PrivateSessionBus m_bus;
    FakeBrowser m_browser;
    ActiveWindow m_front;
    AtspiAddressReader* m_reader = nullptr;
    std::unique_ptr<X11ForegroundProbe> m_probe;
    const char* m_error = nullptr;
};

// One poll with a browser in front. Polls come seconds apart, so the worker has answered the one
// before: `window_thread` times what the poll costs the window's thread (the worker's read not
// timed); `until_the_worker_has_read` also the read it asks of the worker, which after the first
// read is only the address field's text.
void probeBrowserInFront(benchmark::State& state, bool timeTheWorker) {
    BrowserInFront browser;
    if (browser.error()) {
        state.SkipWithError(browser.error());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(readActiveWindow(browser.probe()));
        if (!timeTheWorker)
            state.PauseTiming();
        const bool answered = browser.reader().waitUntilAnswered(std::chrono::minutes(2));
        if (!timeTheWorker)
            state.ResumeTiming();
        if (!answered) {
            state.SkipWithError("the worker did not answer");
            return;
        }
    }
}
BENCHMARK_CAPTURE(probeBrowserInFront, window_thread, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probeBrowserInFront, until_the_worker_has_read, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv); // the D-Bus connections need one
    // An X server without -noreset starts afresh when its last client leaves, and refuses
    // clients meanwhile: one connection stays for the whole run.
    xcb_connection_t* keepServer = xcb_connect(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    FailureNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    xcb_disconnect(keepServer);
    return reporter.failed ? 1 : 0;
}
