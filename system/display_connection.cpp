#include "system/display_connection.h"

bool SaysTheDisplayIsGone(const QString& message)
{
    // What Qt's X11 plug-in (its event loop, and Xlib's I/O error handler),
    // its Wayland plug-in and GTK's display library (on Wayland and on X11)
    // say before they end the process.
    static const char* const lastWords[] = {
        "The X11 connection broke",
        "The Wayland connection broke",
        "The Wayland connection experienced a fatal error",
        "Error reading events from display",
        "Error flushing display",
    };
    for (const char* words : lastWords) {
        if (message.startsWith(QLatin1String(words)))
            return true;
    }
    // GTK on X11: "The application '<name>' lost its connection to the
    // display :0;" or "<name>: Fatal IO error 11 (…) on X server :0."
    return (message.startsWith(QLatin1String("The application '")) &&
            message.contains(QLatin1String("' lost its connection to the display"))) ||
           (message.contains(QLatin1String(": Fatal IO error ")) && message.contains(QLatin1String(" on X server ")));
}
