#include "base/profile_file.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>
#include <QSaveFile>
#include <optional>
#include <vector>

namespace {

struct Line {
    qsizetype begin;    // offset of the line's first byte
    qsizetype end;      // offset just past its text (before CR/LF)
    qsizetype next;     // offset of the following line
    QByteArray text;    // without the line break
};

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Offset of the next line break (CR LF, LF or a lone CR) at or after pos, or -1.
qsizetype NextBreak(const QByteArray& contents, qsizetype pos)
{
    for (qsizetype i = pos; i < contents.size(); ++i) {
        if (contents[i] == '\n' || contents[i] == '\r')
            return i;
    }
    return -1;
}

qsizetype BreakLength(const QByteArray& contents, qsizetype at)
{
    return (contents[at] == '\r' && at + 1 < contents.size() && contents[at + 1] == '\n') ? 2 : 1;
}

// A leading UTF-8 byte order mark (editors on Windows write one) belongs to no
// line: it stays in the file but never hides the first section.
std::vector<Line> SplitLines(const QByteArray& contents)
{
    std::vector<Line> lines;
    qsizetype pos = contents.startsWith(kUtf8Bom) ? qsizetype(sizeof kUtf8Bom - 1) : 0;
    while (pos < contents.size()) {
        const qsizetype br = NextBreak(contents, pos);
        const qsizetype end = br < 0 ? contents.size() : br;
        const qsizetype next = br < 0 ? contents.size() : br + BreakLength(contents, br);
        lines.push_back({pos, end, next, contents.mid(pos, end - pos)});
        pos = next;
    }
    return lines;
}

bool SameName(const QByteArray& raw, const QString& name)
{
    return QString::fromUtf8(raw.trimmed()).compare(name.trimmed(), Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QByteArray> SectionName(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    return close < 0 ? t.mid(1) : t.mid(1, close - 1);
}

bool IsComment(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

struct Located {
    std::optional<size_t> sectionLine;   // index of the "[section]" line
    std::optional<size_t> keyLine;       // index of the "key=" line inside it
    size_t lastContentLine = 0;          // last non-blank line of the section
};

Located Locate(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    Located found;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& text = lines[i].text;
        if (auto name = SectionName(text)) {
            if (inside)
                break;
            if (SameName(*name, section)) {
                inside = true;
                found.sectionLine = i;
                found.lastContentLine = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!text.trimmed().isEmpty())
            found.lastContentLine = i;
        if (IsComment(text))
            continue;
        const qsizetype eq = text.indexOf('=');
        if (eq >= 0 && SameName(text.left(eq), key)) {
            found.keyLine = i;
            break;
        }
    }
    return found;
}

// New lines follow the file's first line break.
QByteArray LineBreakOf(const QByteArray& contents)
{
    const qsizetype at = NextBreak(contents, 0);
    if (at < 0)
        return "\r\n";  // a new file gets the same bytes the Windows client writes
    return contents.mid(at, BreakLength(contents, at));
}

}  // namespace

QString ProfileLookup(const QByteArray& contents, const QString& section, const QString& key,
                      const QString& defaultValue, qsizetype readLimit)
{
    const std::vector<Line> lines = SplitLines(contents);
    const Located at = Locate(lines, section, key);
    QString value = defaultValue;
    if (at.keyLine) {
        const QByteArray& text = lines[*at.keyLine].text;
        value = QString::fromUtf8(text.mid(text.indexOf('=') + 1).trimmed());
    }
    return value.left(readLimit);
}

QByteArray ProfileUpdate(const QByteArray& contents, const QString& section, const QString& key,
                         const QString& value)
{
    const std::vector<Line> lines = SplitLines(contents);
    const Located at = Locate(lines, section, key);
    const QByteArray br = LineBreakOf(contents);
    const QByteArray entry = key.trimmed().toUtf8() + '=' + value.toUtf8();

    QByteArray out = contents;
    if (at.keyLine) {
        const Line& l = lines[*at.keyLine];
        out.replace(l.begin, l.end - l.begin, entry);
    } else if (at.sectionLine) {
        const Line& l = lines[at.lastContentLine];
        if (l.next == l.end)  // the section's last line has no line break yet
            out.insert(l.end, br + entry + br);
        else
            out.insert(l.next, entry + br);
    } else {
        if (!lines.empty() && lines.back().next == lines.back().end)
            out += br;
        out += '[' + section.trimmed().toUtf8() + ']' + br + entry + br;
    }
    return out;
}

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue)
{
    const ProfileFileBytes file = ReadProfileFileBytes(path);
    if (file.state != ProfileFileState::Read)
        return defaultValue.left(kProfileReadLimit);
    return ProfileLookup(file.contents, section, key, defaultValue);
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value)
{
    if (path.isEmpty())
        return false;  // nowhere to keep it (no home for the user's own file)
    // Several clients may start at once; each changes only its own key, so the
    // read-modify-write must not interleave, or one would drop another's line.
    // QLockFile's own wait doubles its pauses up to seconds, which starves a
    // writer behind a busy queue; short even pauses keep the queue moving.
    QLockFile lock(path + QStringLiteral(".lock"));
    QDeadlineTimer deadline(kProfileLockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }

    const ProfileFileBytes file = ReadProfileFileBytes(path);
    if (file.state == ProfileFileState::Unusable)
        return false;  // whatever sits there is not ours to replace
    const QByteArray updated = ProfileUpdate(file.contents, section, key, value);
    if (file.state == ProfileFileState::Read && updated == file.contents)
        return true;
    if (updated.size() > kProfileMaxBytes)
        return false;  // a file that could not be read back must not replace one that can
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target only when everything was written; it keeps the permissions.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(updated) != updated.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
