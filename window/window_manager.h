#pragma once
#include <QByteArray>
#include <QMargins>
#include <Qt>
#include <optional>

class QWidget;
class QWindow;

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

// Brings a shown top-level window to the front as it is: on the user's
// desktop, un-minimised, never un-maximised, and active with the launcher's
// token where one came (a Wayland activation token, an X11 startup id), so
// that the desktop lets it take the focus; without one the desktop may ask
// for the user's attention instead.
void BringToFront(QWidget* window, const QByteArray& activationToken, const QByteArray& startupId);

// The time an X11 startup id carries ("..._TIME<timestamp>"), 0 when none.
quint32 StartupIdTime(const QByteArray& startupId);

// Asks the desktop to draw the user's attention to a window without giving it
// the focus (X11: demands attention; Wayland: the activation protocol, which
// GNOME shows as "… is ready").
void AskForAttention(QWidget* window);
bool AskWaylandForAttention(QWindow* window);  // Qt before 6.6 on Wayland

// Asks a Wayland compositor to centre a shown box over its parent window, as
// it does a dialog that window waits on, without Qt blocking that window.
// False where the compositor offers no way to say so (it places the box
// itself).
bool AskWaylandToCentreOnParent(QWindow* box);
