#pragma once
#include <QMargins>
#include <Qt>
#include <optional>

// The frame the window manager puts around a window with these flags, asked
// before any such window is shown (the window system's "request frame
// extents", for a window of the same kind that is never shown), so a window
// can be placed once, frame included, before its first map. Nothing when the
// window manager does not offer it or does not answer within `timeoutMs`.
std::optional<QMargins> RequestFrameExtents(Qt::WindowFlags flags, int timeoutMs);
