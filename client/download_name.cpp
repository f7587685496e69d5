#include "client/download_name.h"

#include <QList>

namespace {

constexpr int kMaxExtensionChars = 32;  // longer "extensions" are part of the name

bool IsUnsafe(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '/' || c == '\\';
}

// The longest prefix of text whose UTF-8 form fits in maxBytes, never
// splitting a character.
QString CutToBytes(const QString& text, qsizetype maxBytes)
{
    QString out;
    qsizetype bytes = 0;
    for (char32_t c : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        const qsizetype n = ch.toUtf8().size();
        if (bytes + n > maxBytes)
            break;
        out += ch;
        bytes += n;
    }
    return out;
}

}  // namespace

QString SafeDownloadName(const QString& suggested)
{
    // Only the last part of a path counts; what remains of a folder never does.
    QString name = suggested.section(QLatin1Char('/'), -1);
    QString cleaned;
    for (char32_t c : name.toUcs4())
        cleaned += IsUnsafe(c) ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
    qsizetype start = 0;
    while (start < cleaned.size() && (cleaned[start] == QLatin1Char('.') || cleaned[start].isSpace()))
        ++start;
    name = cleaned.mid(start);
    if (name.isEmpty())
        return QStringLiteral("download");
    if (name.toUtf8().size() <= kMaxFileNameBytes)
        return name;

    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= kMaxExtensionChars ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    return CutToBytes(stem, kMaxFileNameBytes - extension.toUtf8().size()) + extension;
}

bool IsPartialFileNameOf(const QString& target, const QString& name)
{
    const QString suffix = QStringLiteral(".download");
    if (!name.startsWith(target) || !name.endsWith(suffix))
        return false;
    const QString middle = name.mid(target.size(), name.size() - target.size() - suffix.size());
    if (middle.isEmpty())
        return true;
    // " (N)" with N a number
    if (!middle.startsWith(QLatin1String(" (")) || !middle.endsWith(QLatin1Char(')')) || middle.size() < 4)
        return false;
    for (QChar c : middle.mid(2, middle.size() - 3)) {
        if (!c.isDigit())
            return false;
    }
    return true;
}
