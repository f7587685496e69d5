#pragma once
#include <QString>

// Whether one of Qt's messages says that the connection to the display is
// gone (the X server ended, the Wayland compositor died, the user logged
// out). Qt says so just before it ends the process on its own, without the
// client's close: the client ends it first, its own way, keeping the login.
bool SaysTheDisplayIsGone(const QString& qtMessage);
