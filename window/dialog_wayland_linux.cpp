// Telling GNOME's compositor that a box is a dialog its window waits on: it
// centres only those over their window, and put any other box at the top
// left of the screen. Qt says so only of a box that blocks its window, which
// would also block that window's own close. The compositor's shell protocol
// says it without Qt's blocking: the box stays what it is to the program.
#include "window/window_manager.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include "gtk-shell-dialogs-client-protocol.h"

#include <cstring>

namespace {

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, gtk_shell1_interface.name) == 0)
        *static_cast<gtk_shell1**>(data) =
            static_cast<gtk_shell1*>(wl_registry_bind(registry, name, &gtk_shell1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The compositor's shell, looked for once on Qt's connection (there is one
// for the program's life): none where the compositor offers none.
gtk_shell1* Shell(wl_display* display)
{
    static gtk_shell1* const shell = [display] {
        // A queue of our own for the look: Qt's events stay where Qt reads them.
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
        wl_registry* registry = wl_display_get_registry(wrapped);
        gtk_shell1* found = nullptr;
        wl_registry_add_listener(registry, &kRegistryListener, &found);
        wl_display_roundtrip_queue(display, queue);
        // Its events, which nothing here reads, go with Qt's and are dropped.
        if (found)
            wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found), nullptr);
        wl_registry_destroy(registry);
        wl_proxy_wrapper_destroy(wrapped);
        wl_event_queue_destroy(queue);
        return found;
    }();
    return shell;
}

}  // namespace

bool AskWaylandToCentreOnParent(QWindow* box)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native || !box)
        return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", box));
    if (!display || !surface)
        return false;
    gtk_shell1* shell = Shell(display);
    if (!shell)
        return false;
    // Before the box's first frame, which is when the compositor places it.
    gtk_surface1* dialog = gtk_shell1_get_gtk_surface(shell, surface);
    gtk_surface1_set_modal(dialog);
    wl_display_flush(display);
    // The shell's surface goes with the box's (version 1 has no request to
    // end it); only our side of it is left to free.
    QObject::connect(box, &QObject::destroyed, [dialog] { gtk_surface1_destroy(dialog); });
    return true;
}
