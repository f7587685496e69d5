#pragma once
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a pop-up opens and how large. `requested` is what the page asked
// for in window.open's features: width and height are its content's size,
// left and top where its window goes (all 0 when not given). The size is
// the page's, else `fallback`; never below what a browser allows, never more
// than the work area holds with the window's frame around it. The window
// goes where the page said, else over the middle of its opener's window
// (`opener`, frame included), and is moved until all of it is on the work
// area of the opener's screen: never on another monitor than the window the
// user works in.
struct PopupPlacement {
    QSize size;      // the content's
    QPoint position; // the frame's top-left
};

inline constexpr QSize kPopupFallbackSize{1024, 768};
inline constexpr QSize kPopupMinimumSize{100, 100};

PopupPlacement PlacePopup(const QRect& requested, const QRect& opener, const QRect& workArea, const QMargins& frame,
                          QSize fallback = kPopupFallbackSize);
