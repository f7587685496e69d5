#pragma once
#include <QMargins>
#include <Qt>
#include <optional>

class QWidget;

// What the client asks of the desktop's window manager, beyond what Qt says.

// The frame the window manager puts around a window with these flags, asked
// before any such window is shown (the window system's "request frame
// extents", for a window of the same kind that is never shown), so a window
// can be placed once, frame included, before its first map. Nothing when the
// window manager does not offer it or does not answer within `timeoutMs`.
std::optional<QMargins> RequestFrameExtents(Qt::WindowFlags flags, int timeoutMs);

// Moves a shown top-level window to the desktop (workspace) the user is on,
// so that bringing it to the front does not take the user to another one.
void MoveToCurrentDesktop(QWidget* window);
