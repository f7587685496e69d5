#pragma once
#include <QString>
#include <map>
#include <optional>

// Page zoom as in every Chromium: fixed steps from 25 % to 500 %, one level
// per host, kept in the user's data folder across runs.

// The step `steps` away from `factor` (a factor between two steps counts as
// the nearer one); 0 gives 100 %. Stays within 25 % and 500 %.
double NextZoomFactor(double factor, int steps);

// The key a page's level is kept under: the lowercased host of an http or
// https address; empty for anything else, which keeps the level it has.
QString ZoomHostKey(const QString& url);

// After a page has loaded, the client asks its renderer what it shows: the
// engine records a level set while the page's renderer or frame was being
// replaced and yet never sends it. `pageRatio` is the page's
// devicePixelRatio, the screen's ratio times the zoom it shows. Returns how
// long to wait before asking again, once the level has been sent again;
// nothing when the page shows `factor` or the tries are used up.
std::optional<int> NextZoomCheckMs(double pageRatio, double screenRatio, double factor, int tries);

class PageZoomLevels {
public:
    // `path` is the file the levels are kept in; empty keeps them for this run.
    explicit PageZoomLevels(QString path);

    // The host's level: a kept one, else 100 %. A kept value that is not one
    // of the steps counts as 100 %.
    double For(const QString& host);
    void Set(const QString& host, double factor);

private:
    QString m_path;
    std::map<QString, double> m_levels;
};
