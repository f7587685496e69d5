// Any name a server suggests: the proposal is a plain, visible file name of at
// most 255 bytes, and the same for a name that is already safe.
#include "client/download_name.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString suggested = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = SafeDownloadName(suggested);
    if (name.isEmpty() || name.toUtf8().size() > kMaxFileNameBytes)
        std::abort();
    if (name.startsWith(QLatin1Char('.')) || name.front().isSpace())
        std::abort();
    for (char32_t c : name.toUcs4()) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            std::abort();
    }
    if (SafeDownloadName(name) != name)
        std::abort();
    IsPartialFileNameOf(name, suggested);
    return 0;
}
