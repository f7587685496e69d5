#pragma once
#include <QString>
#include <map>

// Page zoom as in every Chromium: fixed steps from 25 % to 500 %, one level
// per host, kept in the user's data folder across runs.

// The step `steps` away from `factor` (a factor between two steps counts as
// the nearer one); 0 gives 100 %. Stays within 25 % and 500 %.
double NextZoomFactor(double factor, int steps);

// The key a page's level is kept under: the lowercased host of an http or
// https address; empty for anything else, which keeps the level it has.
QString ZoomHostKey(const QString& url);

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
