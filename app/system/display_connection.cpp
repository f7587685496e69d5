#include "app/system/display_connection.h"

bool SaysTheDisplayIsGone(const QString& qtMessage)
{
    // What Qt's X11 plug-in (its event loop, and Xlib's I/O error handler)
    // and its Wayland plug-in say before they end the process.
    return qtMessage.startsWith(QLatin1String("The X11 connection broke")) ||
           qtMessage.startsWith(QLatin1String("The Wayland connection broke")) ||
           qtMessage.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}
