// A small X client for the end-to-end tests.
//   watch [--lifetime S]      prints the geometry of every top-level (framed)
//                             window as it is mapped and each time it changes,
//                             one JSON line per event, with its time; a map
//                             also has the title the window shows as it appears
//   dock top|left SIZE [--lifetime S]
//                             holds a panel at that edge that reserves SIZE
//                             pixels, as a desktop's panel does
// It prints "ready" once it is in place and ends by itself after the lifetime.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The window's _NET_WM_NAME, or that of the first of its children (a
// frame's client) that has one.
std::string RawName(xcb_connection_t* c, xcb_window_t w, int depth)
{
    static const xcb_atom_t name = Atom(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    std::string found;
    if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 1024), nullptr)) {
        found.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        std::free(r);
    }
    if (found.empty() && depth > 0) {
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found.empty(); ++i)
                found = RawName(c, children[i], depth - 1);
            std::free(tree);
        }
    }
    return found;
}

// As a JSON string.
std::string Name(xcb_connection_t* c, xcb_window_t w)
{
    std::string json = "\"";
    for (const char ch : RawName(c, w, 2)) {
        if (ch == '"' || ch == '\\')
            json += '\\';
        if (static_cast<unsigned char>(ch) >= 0x20)
            json += ch;
    }
    return json + "\"";
}

void Print(const char* event, xcb_window_t w, int x, int y, int width, int height, const std::string& name = "\"\"")
{
    // Wall-clock seconds, comparable with other processes' timestamps.
    const double t = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("{\"event\": \"%s\", \"window\": %u, \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d, \"t\": %.6f, "
                "\"name\": %s}\n",
                event, w, x, y, width, height, t, name.c_str());
    std::fflush(stdout);
}

int Watch(xcb_connection_t* c, xcb_screen_t* screen, double lifetime)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::puts("ready");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (std::chrono::steady_clock::now() < end) {
        poll(&fd, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == screen->root) {
                    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr);
                    if (g)
                        Print("map", m->window, g->x, g->y, g->width, g->height, Name(c, m->window));
                    std::free(g);
                }
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                if (n->event == screen->root)
                    Print("configure", n->window, n->x, n->y, n->width, n->height);
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c))
            return 1;
    }
    return 0;
}

int Dock(xcb_connection_t* c, xcb_screen_t* screen, const std::string& edge, int size, double lifetime)
{
    const bool top = edge == "top";
    const int w = top ? screen->width_in_pixels : size;
    const int h = top ? size : screen->height_in_pixels;
    const xcb_window_t win = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // WM_NORMAL_HINTS: the position is the user's (and the program's), so the
    // window manager keeps the panel at its edge.
    uint32_t hints[18] = {};
    hints[0] = 1 | 4;  // USPosition | PPosition
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // WM_HINTS: takes no input, starts in the normal state.
    const uint32_t wmHints[9] = {1 | 2, 0, 1, 0, 0, 0, 0, 0, 0};  // InputHint | StateHint, NormalState
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    const char wmClass[] = "panel\0Panel";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, win, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, win);
    xcb_flush(c);
    // The space is reserved once the window manager has the panel: a window
    // manager may skip a reservation it reads while mapping the window.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (bool mapped = false; !mapped;) {
        if (std::chrono::steady_clock::now() >= end || xcb_connection_has_error(c))
            return 1;
        poll(&fd, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            mapped = mapped || (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(e);
        }
    }
    // left, right, top, bottom, then the start and end of each edge's part.
    uint32_t strut[12] = {};
    if (top) {
        strut[2] = uint32_t(size);
        strut[9] = uint32_t(w - 1);
    } else {
        strut[0] = uint32_t(size);
        strut[5] = uint32_t(h - 1);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, Atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, Atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_flush(c);
    std::puts("ready");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < end && !xcb_connection_has_error(c)) {
        poll(&fd, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    double lifetime = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lifetime") == 0)
            lifetime = std::atof(argv[i + 1]);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("no display\n", stderr);
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    int rc = 2;
    if (argc >= 2 && std::strcmp(argv[1], "watch") == 0)
        rc = Watch(c, screen, lifetime);
    else if (argc >= 4 && std::strcmp(argv[1], "dock") == 0)
        rc = Dock(c, screen, argv[2], std::atoi(argv[3]), lifetime);
    else
        std::fputs("usage: x11_probe watch | dock top|left SIZE [--lifetime S]\n", stderr);
    xcb_disconnect(c);
    return rc;
}
