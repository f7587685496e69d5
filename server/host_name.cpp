#include "server/host_name.h"

#include <QStringList>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr qsizetype kMaxNameLength = 253;
constexpr qsizetype kMaxLabelLength = 63;

bool IsIpv6Address(const QString& host)
{
    // inet_pton reads up to the first NUL, so "::" followed by a NUL and
    // anything would pass: only address characters may reach it.
    for (QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':' || u == '.';
        if (!ok)
            return false;
    }
    in6_addr address;
    return host.contains(QLatin1Char(':')) && inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
}

bool IsDnsName(const QString& host)
{
    if (host.isEmpty() || host.size() > kMaxNameLength)
        return false;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > kMaxLabelLength)
            return false;
        for (QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
            if (!ok)
                return false;
        }
    }
    return true;
}

}  // namespace

bool IsAcceptableHost(const QString& host)
{
    if (IsIpv6Address(host))
        return true;
    if (!IsDnsName(host))
        return false;
    // A name whose last label starts with a digit is read as an IPv4 address by
    // both the request library and the engine, in forms such as "127.1" or
    // "0x7f.1" that point elsewhere than they seem: only the dotted quad passes.
    const QString last = host.section(QLatin1Char('.'), -1);
    if (last.front().isDigit()) {
        in_addr address;
        return inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1;
    }
    return true;
}

bool IsIpAddress(const QString& host)
{
    in_addr address;
    return IsIpv6Address(host) || inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1;
}

QString HostForUrl(const QString& host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

QString StartPageUrl(const QString& host)
{
    return QStringLiteral("http://") + HostForUrl(host) + QStringLiteral("/80417fahuo/index.html");
}
