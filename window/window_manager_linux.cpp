#include "window/window_manager.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A window manager's frame is a few dozen pixels; anything larger is no
// frame we would place a window by.
constexpr uint32_t kMaxFrameSide = 1000;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted)
{
    // _NET_SUPPORTED lists a few hundred atoms at most.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == wanted)
            return true;
    }
    return false;
}

std::optional<QMargins> ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < 4; ++i) {
        if (v[i] > kMaxFrameSide)
            return std::nullopt;
    }
    // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootOf(xcb_connection_t* c, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace

void MoveToCurrentDesktop(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window->windowHandle())
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = RootOf(c, id);
    if (root == XCB_WINDOW_NONE)
        return;
    const Reply<xcb_get_property_reply_t> current(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!current || current->format != 32 || xcb_get_property_value_length(current.get()) != 4)
        return;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = Atom(c, "_NET_WM_DESKTOP");
    message.data.data32[0] = *static_cast<const uint32_t*>(xcb_get_property_value(current.get()));
    message.data.data32[1] = 2;  // asked for by the user (their second start)
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

std::optional<QMargins> RequestFrameExtents(Qt::WindowFlags flags, int timeoutMs)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return std::nullopt;
    // Made, asked about and dropped without ever being mapped: the window to
    // be placed is made only when it is shown, at its final geometry.
    QWindow probe;
    probe.setFlags(flags);
    probe.create();
    const auto id = xcb_window_t(probe.winId());
    const xcb_window_t root = RootOf(c, id);
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE
        || !Supports(c, root, request))
        return std::nullopt;

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // The window manager sets the property on the window in answer.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (const std::optional<QMargins> frame = ReadExtents(c, id, extents))
            return frame;
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return std::nullopt;
}
