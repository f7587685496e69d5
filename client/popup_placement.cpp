#include "client/popup_placement.h"

#include <algorithm>

PopupPlacement PlacePopup(const QRect& requested, const QRect& opener, const QRect& workArea, const QMargins& frame,
                          QSize fallback)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    // The width and height are each the page's when it gave them.
    QSize size(requested.width() > 0 ? requested.width() : fallback.width(),
               requested.height() > 0 ? requested.height() : fallback.height());
    const QSize room(std::max(kPopupMinimumSize.width(), workArea.width() - frameWidth),
                     std::max(kPopupMinimumSize.height(), workArea.height() - frameHeight));
    size = size.expandedTo(kPopupMinimumSize).boundedTo(room);

    const QSize outer(size.width() + frameWidth, size.height() + frameHeight);
    const bool placedByPage = requested.x() != 0 || requested.y() != 0;
    QPoint at = placedByPage ? requested.topLeft()
                             : opener.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // All of it on the work area: the far edges first, so that a window
    // larger than the area still shows its title bar.
    at.setX(std::max(workArea.left(), std::min(at.x(), workArea.left() + workArea.width() - outer.width())));
    at.setY(std::max(workArea.top(), std::min(at.y(), workArea.top() + workArea.height() - outer.height())));
    return {size, at};
}
