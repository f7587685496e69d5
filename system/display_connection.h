#pragma once
#include <QString>

// Whether a message of Qt's, or of GTK's display library (which Qt's GTK
// theme brings into the process on a GNOME desktop, with a connection of its
// own), says that the connection to the display is gone (the X server ended,
// the Wayland compositor died, the user logged out). Each says so just before
// it ends the process itself, without the client's close: the client ends
// it first, its own way, keeping the login.
bool SaysTheDisplayIsGone(const QString& message);
