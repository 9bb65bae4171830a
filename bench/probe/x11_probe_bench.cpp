// One X11 probe of the foreground window, as the tracker makes every five seconds. Run it under an
// X server (`xvfb-run -a build/bench/quarn_probe_bench`). A browser's window costs an address read
// more; in a session without an accessibility bus that read must cost next to nothing.
#include "platform/probe/active_window.h"
#include "platform/probe/x11_foreground_probe.h"

#include <QCoreApplication>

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
        m_xcb = xcb_connect(nullptr, &m_screen);
        if (xcb_connection_has_error(m_xcb) ||
            !xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(m_xcb, &m_ewmh), nullptr))
            return;
        m_ready = true;
        const xcb_window_t window = xcb_generate_id(m_xcb);
        xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, m_ewmh.screens[m_screen]->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string wmClass = "probe" + std::string(1, '\0') + className + '\0';
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        xcb_ewmh_set_wm_name(&m_ewmh, window, 4, "Page");
        xcb_ewmh_set_active_window(&m_ewmh, m_screen, window);
        std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
    }
    ~ActiveWindow() {
        if (m_ready)
            xcb_ewmh_connection_wipe(&m_ewmh);
        xcb_disconnect(m_xcb);
    }
    bool ready() const { return m_ready; }

private:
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv); // the D-Bus connections need one
    // An X server without -noreset starts afresh when its last client leaves, and refuses
    // clients meanwhile: one connection stays for the whole run.
    xcb_connection_t* keepServer = xcb_connect(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xcb_disconnect(keepServer);
    return 0;
}
