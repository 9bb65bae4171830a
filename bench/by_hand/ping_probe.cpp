// Measures how long a window's event loop keeps from answering: every 100 ms (while no ping is out) it
// sends the window a _NET_WM_PING, which Qt answers on its window thread by sending the message back to
// the root window, and times the round trip. A stall of the window's thread shows as a long round trip.
// Usage: quarn_ping_probe <window id>; it runs until SIGTERM or SIGINT, printing each round trip of
// 20 ms or more as it happens ("<epoch seconds> <milliseconds>"), then the count, the longest and the
// 99th percentile.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>

namespace {

volatile std::sig_atomic_t stopped = 0;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn_ping_probe <window id>\n");
        return 2;
    }
    const xcb_window_t window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "quarn_ping_probe: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // The answer goes to the root window for the clients that select structure notifications there (or
    // the substructure redirect, which the window manager holds): this one selects both notifications.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");
    xcb_flush(c);
    std::signal(SIGTERM, [](int) { stopped = 1; });
    std::signal(SIGINT, [](int) { stopped = 1; });

    const auto begin = std::chrono::steady_clock::now();
    std::vector<double> trips;
    std::uint32_t sequence = 0;
    bool outstanding = false;
    auto sentAt = begin;
    auto nextAt = begin;
    while (!stopped) {
        if (!outstanding && std::chrono::steady_clock::now() >= nextAt) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = ++sequence; // the "time stamp", sent back as it is
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
            sentAt = std::chrono::steady_clock::now();
            nextAt = sentAt + std::chrono::milliseconds(100);
            outstanding = true;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, 10);
        while (xcb_generic_event_t* generic = xcb_poll_for_event(c)) {
            if ((generic->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(generic);
                if (outstanding && answer->data.data32[0] == ping && answer->data.data32[1] == sequence) {
                    const double trip = millisecondsSince(sentAt);
                    trips.push_back(trip);
                    outstanding = false;
                    if (trip >= 20) { // with the wall-clock time it was answered at, for the phases of a run
                        const auto wall = std::chrono::system_clock::now().time_since_epoch();
                        std::printf("%.3f %.0f\n", std::chrono::duration<double>(wall).count(), trip);
                        std::fflush(stdout);
                    }
                }
            }
            std::free(generic);
        }
        if (xcb_connection_has_error(c))
            break;
    }
    if (outstanding) // the window still had not answered: that wait counts too
        std::printf("unanswered at the end: %.0f ms\n", millisecondsSince(sentAt));
    std::sort(trips.begin(), trips.end());
    const double longest = trips.empty() ? 0 : trips.back();
    const double p99 = trips.empty() ? 0 : trips[std::size_t(double(trips.size() - 1) * 0.99)];
    std::printf("pings answered %zu over %.0f s; longest round trip %.0f ms; 99th percentile %.0f ms\n", trips.size(),
                millisecondsSince(begin) / 1000.0, longest, p99);
    xcb_disconnect(c);
    return trips.empty() ? 1 : 0;
}
