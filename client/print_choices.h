#pragma once
#include <QString>
#include <map>
#include <optional>

// The printer and paper a site's pages were last printed on, one choice per
// host, kept in the user's data folder across runs: a label desk prints
// hundreds of waybills a day on the same printer and paper, and the print
// dialog offers them again instead of the desk's default.
struct PrintChoice {
    QString printer;          // the print queue's name
    double widthMm = 0;       // the paper, upright
    double heightMm = 0;
    bool landscape = false;
    double leftMm = 0, topMm = 0, rightMm = 0, bottomMm = 0;  // margins

    bool operator==(const PrintChoice&) const = default;
};

// A choice as kept, and back; none for text that is not one (a file edited by
// hand, or written by a later version): the dialog then offers its defaults.
QString PrintChoiceText(const PrintChoice& choice);
std::optional<PrintChoice> PrintChoiceFrom(const QString& text);

class PrintChoices {
public:
    // `path` is the file the choices are kept in; empty keeps them for this run.
    explicit PrintChoices(QString path);

    // `host` as ZoomHostKey gives it; empty keeps nothing.
    std::optional<PrintChoice> For(const QString& host);
    void Remember(const QString& host, const PrintChoice& choice);

private:
    QString m_path;
    std::map<QString, std::optional<PrintChoice>> m_choices;
};
