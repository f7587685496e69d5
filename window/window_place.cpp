/*
 * Converts a window place to text and back, and settles which monitor and size to use from values
 * passed in, without touching a window or file. Reading is strict: text that fails a check gives
 * no place, and the monitor choice then falls back to `primary`.
 */
#include "window/window_place.h"

namespace {
constexpr int kMostNameLength = 64;

// A monitor's name as window systems give them ("HDMI-1", "DP-2-1",
// "Virtual-1"): printable, no separator of ours.
bool IsScreenName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMostNameLength)
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char(';'))
            return false;
    }
    return true;
}
}  // namespace

QString WindowPlaceText(const WindowPlace& place)
{
    return place.screen + (place.maximised ? QStringLiteral(";maximised") : QStringLiteral(";normal"));
}

std::optional<WindowPlace> WindowPlaceFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    // "HDMI-1;maximised" gives two parts; a further semicolon gives three and is refused.
    if (parts.size() != 2 || !IsScreenName(parts[0]))
        return std::nullopt;
    if (parts[1] != QLatin1String("maximised") && parts[1] != QLatin1String("normal"))
        return std::nullopt;
    return WindowPlace{parts[0], parts[1] == QLatin1String("maximised")};
}

int ScreenToOpenOn(const std::optional<WindowPlace>& kept, const QStringList& screens, int primary)
{
    if (kept) {
        const int at = screens.indexOf(kept->screen);
        if (at >= 0)
            return at;
    }
    return primary;
}

std::optional<QSize> FittedSize(const QSize& frameSize, const QSize& workArea, const QMargins& frame)
{
    if (workArea.isEmpty() || (frameSize.width() <= workArea.width() && frameSize.height() <= workArea.height()))
        return std::nullopt;
    // The limit applies to the frame, which is then taken off: 2000x900 in a 1920x1080 work area
    // with 10-pixel margins becomes 1920x900, then 1900x880.
    const QSize fitted = frameSize.boundedTo(workArea).shrunkBy(frame);
    if (fitted.isEmpty())
        return std::nullopt;  // a frame larger than the work area: nothing sensible fits
    return fitted;
}
