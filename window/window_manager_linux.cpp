#include "window/window_manager.h"

#include <QDeadlineTimer>
#include <QApplication>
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

void SendToRoot(xcb_connection_t* c, xcb_window_t root, const xcb_client_message_event_t& message, uint32_t mask)
{
    xcb_send_event(c, 0, root, mask, reinterpret_cast<const char*>(&message));
}

// Tells the launcher that the start it announced is over (its busy cursor
// goes): the startup notification's "remove" message, in pieces of 20 bytes.
void EndStartupNotification(xcb_connection_t* c, xcb_window_t window, xcb_window_t root, const QByteArray& startupId)
{
    QByteArray quoted;
    for (const char ch : startupId) {
        if (ch == '"' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    const QByteArray text = "remove: ID=\"" + quoted + "\"";
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    // The text's closing zero byte is part of the message.
    for (qsizetype at = 0; at <= text.size(); at += 20) {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = at == 0 ? begin : more;
        const QByteArray piece = text.mid(at, 20);
        std::memcpy(message.data.data8, piece.constData(), size_t(piece.size()));
        SendToRoot(c, root, message, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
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
    SendToRoot(c, root, message, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_flush(c);
}

void AskForAttention(QWidget* window)
{
#ifdef VANTOR_OWN_WAYLAND_ATTENTION
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        AskWaylandForAttention(window->windowHandle());
        return;
    }
#endif
    QApplication::alert(window);
}

quint32 StartupIdTime(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

void BringToFront(QWidget* window, const QByteArray& activationToken, const QByteArray& startupId)
{
    MoveToCurrentDesktop(window);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    xcb_connection_t* c = Connection();
    if (!c) {
        // Qt hands the compositor the token it finds in this variable as it
        // activates a window (Wayland's activation), and removes it then.
        if (!activationToken.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", activationToken);
        window->activateWindow();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return;
    }
    const quint32 time = StartupIdTime(startupId);
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = RootOf(c, id);
    if (time == 0 || root == XCB_WINDOW_NONE) {
        window->activateWindow();
    } else {
        // Activated at the time of the user's click in the launcher, so that
        // a window manager that keeps windows from taking the focus unasked
        // (GNOME's) sees that the user asked for it.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = Atom(c, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 1;  // an application, on the user's behalf
        message.data.data32[1] = time;
        SendToRoot(c, root, message, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    }
    if (!startupId.isEmpty() && root != XCB_WINDOW_NONE)
        EndStartupNotification(c, id, root, startupId);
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
