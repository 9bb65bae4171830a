#pragma once

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

// The test's own client of an X server: finds top-level windows, presses their close button
// (WM_DELETE_WINDOW, as a window manager does) and grabs what they show.
class X11TestClient {
public:
    explicit X11TestClient(const QString& display) {
        m_xcb = xcb_connect(display.toLatin1().constData(), &m_screen);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data->root;
    }
    ~X11TestClient() { xcb_disconnect(m_xcb); }

    // A mapped (viewable) child of the root whose _NET_WM_NAME is `title`.
    std::optional<xcb_window_t> findViewableWindow(const std::string& title) {
        const xcb_atom_t netWmName = atom("_NET_WM_NAME");
        auto* tree = xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, m_root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(m_xcb, xcb_get_window_attributes(m_xcb, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && textProperty(children[i], netWmName) == title)
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    void pressCloseButton(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_xcb, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_xcb);
    }

    // What a window manager does when a window gains focus.
    void setActiveWindow(xcb_window_t window) {
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_flush(m_xcb);
    }

    // A text property of the root window, as a desktop's session services set one.
    void setRootText(const char* name, const std::string& text) {
        xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, m_root, atom(name), XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(text.size()), text.data());
        // A round trip: the server has set it before any program started next reads it.
        std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
    }

    QImage grab(xcb_window_t window) {
        auto* geometry = xcb_get_geometry_reply(m_xcb, xcb_get_geometry(m_xcb, window), nullptr);
        if (!geometry)
            return {};
        const int width = geometry->width;
        const int height = geometry->height;
        std::free(geometry);
        auto* image = xcb_get_image_reply(
            m_xcb, xcb_get_image(m_xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
        if (!image)
            return {};
        QImage result(xcb_get_image_data(image), width, height, QImage::Format_RGB32);
        result = result.copy();
        std::free(image);
        return result;
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(m_xcb, xcb_intern_atom(m_xcb, 0, static_cast<uint16_t>(strlen(name)), name),
                                            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    std::string textProperty(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            m_xcb, xcb_get_property(m_xcb, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string text;
        if (reply && reply->format == 8)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }

    xcb_connection_t* m_xcb = nullptr;
    xcb_window_t m_root = 0;
    int m_screen = 0;
};
