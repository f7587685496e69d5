#include "server/platform_sites.h"

#include "server/host_name.h"

#include <QUrl>
#include <libpsl.h>

namespace {

const psl_ctx_t* SuffixList()
{
    // The system's list, updated with the system, when it is newer than the
    // one built into the library; read once.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

}  // namespace

QString SiteKey(const QString& host)
{
    QString h = host.trimmed();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    if (IsIpAddress(h))
        return h.toLower();
    const QString ace = QString::fromLatin1(QUrl::toAce(h)).toLower();
    return IsAcceptableHost(ace) && !IsIpAddress(ace) ? ace : QString();
}

QString RegistrableDomain(const QString& key)
{
    if (key.isEmpty() || IsIpAddress(key))
        return {};
    const QByteArray name = key.toUtf8();
    const char* domain = psl_registrable_domain(SuffixList(), name.constData());
    return domain ? QString::fromUtf8(domain) : QString();
}

PlatformSites::PlatformSites(const SiteRules& rules) : m_openOthersInBrowser(rules.openOthersInBrowser)
{
    for (const QString& host : rules.platformHosts) {
        const QString key = SiteKey(host);
        if (key.isEmpty())
            continue;
        const QString domain = RegistrableDomain(key);
        if (domain.isEmpty())
            m_platformExact << key;
        else
            m_platformDomains << domain;
    }
    for (const QString& entry : rules.trusted) {
        const QString pattern = entry.trimmed();
        if (pattern.startsWith(QLatin1String("*."))) {
            // A pattern never reaches past a registrable domain: "*.com.cn"
            // would take in every site under that suffix.
            const QString key = SiteKey(pattern.mid(2));
            if (!key.isEmpty() && !IsIpAddress(key) && !RegistrableDomain(key).isEmpty())
                m_trustedDomains << key;
        } else if (const QString key = SiteKey(pattern); !key.isEmpty()) {
            m_trustedExact << key;
        }
    }
}

bool PlatformSites::Matches(const QString& key, const QStringList& exact, const QStringList& domains)
{
    if (key.isEmpty())
        return false;
    if (exact.contains(key))
        return true;
    if (IsIpAddress(key))
        return false;
    for (const QString& domain : domains) {
        if (key == domain || key.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

bool PlatformSites::IsPlatformHost(const QString& host) const
{
    return Matches(SiteKey(host), m_platformExact, m_platformDomains);
}

SiteAction PlatformSites::ForAddress(const QString& url) const
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return SiteAction::Show;
    // A blob: or filesystem: address belongs to the site that made it, whose
    // origin it carries ("blob:https://host/uuid"): it shows where that site
    // would. The desktop's browser could never open it (the data lives in
    // this engine), and one made by a page without a site ("blob:null/…")
    // has no site to show as.
    if (scheme == QLatin1String("blob") || scheme == QLatin1String("filesystem")) {
        const QUrl inner(address.path(QUrl::FullyEncoded));
        const QString innerScheme = inner.scheme().toLower();
        if (innerScheme != QLatin1String("http") && innerScheme != QLatin1String("https"))
            return SiteAction::Refuse;
        return ForAddress(inner.toString(QUrl::FullyEncoded)) == SiteAction::Show ? SiteAction::Show
                                                                                    : SiteAction::Refuse;
    }
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))
        return SiteAction::OpenOutside;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return SiteAction::Refuse;
    const QString key = SiteKey(address.host());
    if (key.isEmpty())
        return SiteAction::Refuse;
    if (!m_openOthersInBrowser || Matches(key, m_platformExact, m_platformDomains) ||
        Matches(key, m_trustedExact, m_trustedDomains))
        return SiteAction::Show;
    return SiteAction::OpenOutside;
}

SiteAction PlatformSites::ForFrame(const QString& url) const
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return SiteKey(address.host()).isEmpty() ? SiteAction::Refuse : SiteAction::Show;
    if (scheme == QLatin1String("blob") || scheme == QLatin1String("filesystem")) {
        // Any site's own data, in its own frame; never one without a site.
        const QString inner = QUrl(address.path(QUrl::FullyEncoded)).scheme().toLower();
        return inner == QLatin1String("http") || inner == QLatin1String("https") ? SiteAction::Show
                                                                                : SiteAction::Refuse;
    }
    return ForAddress(url);  // about:, data:, mail and telephone as in a window; nothing else
}
