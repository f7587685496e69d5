/*
 * Keeps one zoom level per host and moves it along a fixed table of percentages. ZoomHostKey turns
 * an address into the key PageZoomLevels looks up, first in memory and then in the profile file.
 * Stepping and storing both go through NearestStep, so a level written by Set is one that For
 * accepts later.
 */
#include "client/page_zoom.h"

#include "base/profile_file.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>

namespace {
const QString kSection = QStringLiteral("Zoom");
// Chromium's steps, in per cent.
constexpr std::array<int, 17> kSteps{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};
constexpr int kDefaultStep = 7;  // 100 %

int NearestStep(double factor)
{
    factor = std::clamp(factor, kSteps.front() / 100.0, kSteps.back() / 100.0);
    int best = kDefaultStep;
    for (int i = 0; i < int(kSteps.size()); ++i) {
        if (std::abs(kSteps[i] / 100.0 - factor) < std::abs(kSteps[best] / 100.0 - factor))
            best = i;
    }
    return best;
}
}  // namespace

double NextZoomFactor(double factor, int steps)
{
    if (steps == 0 || !std::isfinite(factor))
        return 1.0;
    // A factor between steps is snapped first, then moved: 1.2 with one step up is nearest 125 %
    // and gives 1.5. Stepping past either end stays at that end.
    const int step = std::clamp(NearestStep(factor) + steps, 0, int(kSteps.size()) - 1);
    return kSteps[step] / 100.0;
}

std::optional<int> NextZoomCheckMs(double pageRatio, double screenRatio, double factor, int tries)
{
    // Neighbouring steps are at least 10 % apart; a renderer rounds to a
    // float. Under load a level sent again can take a while to arrive.
    constexpr int kTries = 6;
    // The quotient is the zoom the page shows: 1.65 on a 1.5 screen is 1.1 and matches that
    // factor, while 1.5 gives 1.0, off by more than the 0.022 allowed.
    if (!std::isfinite(pageRatio) || !(screenRatio > 0) || tries >= kTries
        || std::abs(pageRatio / screenRatio - factor) <= 0.02 * factor)
        return std::nullopt;
    // Doubles from 100 ms at try 0 to 3200 ms at try 5.
    return 100 << tries;
}

QString ZoomHostKey(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // A host QUrl accepted has no '=', ';', '[' or line break that could
    // change the file's lines.
    return parsed.host().toLower();
}

PageZoomLevels::PageZoomLevels(QString path) : m_path(std::move(path)) {}

double PageZoomLevels::For(const QString& host)
{
    if (host.isEmpty())
        return 1.0;
    if (const auto it = m_levels.find(host); it != m_levels.end())
        return it->second;
    double factor = 1.0;
    if (!m_path.isEmpty()) {
        bool ok = false;
        const int percent = ReadProfileString(m_path, kSection, host, QString()).toInt(&ok);
        if (ok && std::find(kSteps.begin(), kSteps.end(), percent) != kSteps.end())
            factor = percent / 100.0;
    }
    // The default is remembered too, so the file is read at most once per host and later edits to
    // it go unseen.
    return m_levels[host] = factor;
}

void PageZoomLevels::Set(const QString& host, double factor)
{
    if (host.isEmpty())
        return;
    const int percent = kSteps[NearestStep(factor)];
    m_levels[host] = percent / 100.0;
    if (!m_path.isEmpty())
        WriteProfileString(m_path, kSection, host, QString::number(percent));
}
