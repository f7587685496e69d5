// Asking a Wayland compositor for the user's attention where Qt cannot (before
// 6.6): a token of the activation protocol for the window, without the serial
// of any input event, handed back at once. The compositor then lets the window
// take no focus but tells the user it wants them (GNOME: "… is ready").
#include "window/wayland_global_linux.h"
#include "window/window_manager.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include "xdg-activation-v1-client-protocol.h"

#include <string>

namespace {

void TokenDone(void* data, xdg_activation_token_v1*, const char* token)
{
    *static_cast<std::string*>(data) = token ? token : "";
}
const xdg_activation_token_v1_listener kTokenListener = {TokenDone};

}  // namespace

bool AskWaylandForAttention(QWindow* window)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || !window)
        return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    if (!display || !surface)
        return false;
    // A queue of our own: Qt's events stay where Qt reads them.
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* activation =
        reinterpret_cast<xdg_activation_v1*>(BindWaylandGlobal(display, queue, xdg_activation_v1_interface, 1));
    std::string token;
    if (activation) {
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
        xdg_activation_token_v1_add_listener(request, &kTokenListener, &token);
        xdg_activation_token_v1_set_app_id(request, "vantor");
        xdg_activation_token_v1_set_surface(request, surface);
        xdg_activation_token_v1_commit(request);
        // The compositor answers a commit at once; one that has not by the
        // end of a round trip gets no second wait.
        wl_display_roundtrip_queue(display, queue);
        if (!token.empty())
            xdg_activation_v1_activate(activation, token.c_str(), surface);
        xdg_activation_token_v1_destroy(request);
        xdg_activation_v1_destroy(activation);
    }
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
    return !token.empty();
}
