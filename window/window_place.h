#pragma once
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// Where the user last left the main window: the monitor, by the name the
// window system gives it, and whether the window was maximised. It is kept
// per user in the data folder, and the next start opens there where the
// desktop lets a program place its window (X11); a Wayland compositor places
// windows itself.
struct WindowPlace {
    QString screen;
    bool maximised = false;

    bool operator==(const WindowPlace&) const = default;
};

// A place as kept, and back; none for text that is not one (a file edited by
// hand): the window then opens on the primary monitor.
QString WindowPlaceText(const WindowPlace& place);
std::optional<WindowPlace> WindowPlaceFrom(const QString& text);

// The index in `screens` of the monitor the window opens on: the one it was
// left on while that one is still connected, else `primary`.
int ScreenToOpenOn(const std::optional<WindowPlace>& kept, const QStringList& screens, int primary);

// The size of an un-maximised window's own area where the desktop tells no
// work area (Wayland) and the window draws its own frame: the maximised
// window's frame size is the work area. A window whose frame (`frameSize`,
// with `frame` its part) would not fit in `workArea` is made to fit; one that
// fits keeps its size (none).
std::optional<QSize> FittedSize(const QSize& frameSize, const QSize& workArea, const QMargins& frame);
