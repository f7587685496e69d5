// Telling GNOME's compositor that a box is a dialog its window waits on: it
// centres only those over their window, and put any other box at the top
// left of the screen. Qt says so only of a box that blocks its window, which
// would also block that window's own close. The compositor's shell protocol
// says it without Qt's blocking: the box stays what it is to the program.
#include "window/wayland_global_linux.h"
#include "window/window_manager.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include "gtk-shell-dialogs-client-protocol.h"

namespace {

// The compositor's shell, looked for once on Qt's connection (there is one
// for the program's life): none where the compositor offers none.
gtk_shell1* Shell(wl_display* display)
{
    static gtk_shell1* const shell = [display] {
        wl_event_queue* queue = wl_display_create_queue(display);
        auto* found =
            reinterpret_cast<gtk_shell1*>(BindWaylandGlobal(display, queue, gtk_shell1_interface, 1));
        // Its events, which nothing here reads, go with Qt's and are dropped.
        if (found)
            wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(found), nullptr);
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
