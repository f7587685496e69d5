/*
 * Turns a print choice into one line of text and back, and keeps one per host in memory and in the
 * profile file. PrintChoiceFrom is the single gate: For passes the file's text through it, and
 * Remember tries its own text on it before storing, so both apply the same limits. Text that fails
 * in one field gives no choice at all rather than a partial one.
 */
#include "client/print_choices.h"

#include "base/profile_file.h"

#include <QStringList>
#include <cmath>

namespace {
const QString kSection = QStringLiteral("Print");
// Paper from a stamp to a roll's longest sheet; margins up to a third of a sheet.
constexpr double kLeastPaperMm = 10;
constexpr double kMostPaperMm = 2000;
constexpr double kMostMarginMm = 200;
constexpr int kMostNameLength = 127;

// A queue's name as the print system allows it: printable, no space, no '/'
// or '#', and nothing that could change the file's lines.
bool IsQueueName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMostNameLength)
        return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('#') ||
            c == QLatin1Char(';') || c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return false;
    }
    return true;
}

bool InRange(double value, double least, double most)
{
    return std::isfinite(value) && value >= least && value <= most;
}
}  // namespace

QString PrintChoiceText(const PrintChoice& c)
{
    // One decimal, so a size read back can differ by up to 0.05 mm. The whole text looks like
    // desk;100.0;150.0;portrait;2.0;2.0;2.0;2.0, in the field order PrintChoiceFrom expects.
    const auto mm = [](double v) { return QString::number(v, 'f', 1); };
    return QStringList{c.printer, mm(c.widthMm), mm(c.heightMm), c.landscape ? QStringLiteral("landscape")
                                                                             : QStringLiteral("portrait"),
                       mm(c.leftMm), mm(c.topMm), mm(c.rightMm), mm(c.bottomMm)}
        .join(QLatin1Char(';'));
}

std::optional<PrintChoice> PrintChoiceFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 8 || !IsQueueName(parts[0]))
        return std::nullopt;
    PrintChoice c;
    c.printer = parts[0];
    bool ok[6] = {};
    double* numbers[6] = {&c.widthMm, &c.heightMm, &c.leftMm, &c.topMm, &c.rightMm, &c.bottomMm};
    // The field each number comes from, in step with the pointers above; field 3 is the
    // orientation word and is left out.
    const int at[6] = {1, 2, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i)
        *numbers[i] = parts[at[i]].toDouble(&ok[i]);
    for (bool b : ok) {
        if (!b)
            return std::nullopt;
    }
    if (parts[3] != QLatin1String("portrait") && parts[3] != QLatin1String("landscape"))
        return std::nullopt;
    c.landscape = parts[3] == QLatin1String("landscape");
    if (!InRange(c.widthMm, kLeastPaperMm, kMostPaperMm) || !InRange(c.heightMm, kLeastPaperMm, kMostPaperMm))
        return std::nullopt;
    for (double margin : {c.leftMm, c.topMm, c.rightMm, c.bottomMm}) {
        if (!InRange(margin, 0, kMostMarginMm))
            return std::nullopt;
    }
    return c;
}

PrintChoices::PrintChoices(QString path) : m_path(std::move(path)) {}

std::optional<PrintChoice> PrintChoices::For(const QString& host)
{
    if (host.isEmpty())
        return std::nullopt;
    if (const auto it = m_choices.find(host); it != m_choices.end())
        return it->second;
    std::optional<PrintChoice> kept;
    if (!m_path.isEmpty())
        kept = PrintChoiceFrom(ReadProfileString(m_path, kSection, host, QString()));
    // None is remembered as well, so a host without a usable choice does not have the file read
    // again.
    return m_choices[host] = kept;
}

void PrintChoices::Remember(const QString& host, const PrintChoice& choice)
{
    // The limits are checked on the rounded text: a width of 9.96 becomes 10.0 and passes.
    const QString text = PrintChoiceText(choice);
    // Only what would be read back is kept.
    if (host.isEmpty() || !PrintChoiceFrom(text))
        return;
    // Memory holds the choice unrounded, the file its rounded text.
    m_choices[host] = choice;
    if (!m_path.isEmpty())
        WriteProfileString(m_path, kSection, host, text);
}
