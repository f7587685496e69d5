// Any text as a remembered host: an accepted one is a bare host that cannot
// carry a user, a port, a path or a control character into a URL.
#include "server/host_name.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString host = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!IsAcceptableHost(host))
        return 0;
    if (host.size() > 253)
        std::abort();
    for (QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                        u == '.' || u == ':';
        if (!ok)
            std::abort();
    }
    const QString inUrl = HostForUrl(host);
    if (host.contains(QLatin1Char(':')) != inUrl.startsWith(QLatin1Char('[')))
        std::abort();
    return 0;
}
