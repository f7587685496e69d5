#pragma once
#include <QString>
#include <QStringList>

// Which sites are the platform's own. The distribution gives the browser
// engine no security fixes and supports it "only for use on trusted
// content", so only the platform's sites show in the client; any other site
// opens in the user's own browser, and only the platform's servers are
// reached whatever their certificates say.
//
// The platform's hosts are its candidate hosts and the host in use, each with
// everything under its registrable domain (app1.vantor-cargo.example brings
// anything under vantor-cargo.example; the public suffix list decides where a
// registrable domain starts, so a.example.com.cn brings example.com.cn, never
// com.cn). An IP address is only itself. An administrator may add hosts, or
// "*.domain" for a domain and everything under it, that stay in the client
// too; their certificates are checked as a browser does.
struct SiteRules {
    QStringList platformHosts;
    QStringList trusted;
    bool openOthersInBrowser = true;  // false shows every site in the client (unsafe)
};

enum class SiteAction {
    Show,           // in the client
    OpenOutside,    // in the desktop's browser, or its mail or telephone program
    Refuse,         // nowhere: an address no page of the platform needs opened
};

class PlatformSites {
public:
    PlatformSites() = default;  // nothing is the platform's
    explicit PlatformSites(const SiteRules& rules);

    // A certificate error on this host is forgiven.
    bool IsPlatformHost(const QString& host) const;
    // Where a navigation of a window's page, or a new window, to `url` goes.
    // Pages the client or the platform makes without a site (about:blank,
    // data: addresses) show; a blob: or filesystem: address goes where the
    // site inside it would show, and nowhere else.
    SiteAction ForAddress(const QString& url) const;
    // Where a frame inside a page goes: the page chooses the sites in its
    // frames (a map, a partner's form), but a frame hands nothing but mail
    // and telephone addresses to the desktop; any other scheme is refused.
    SiteAction ForFrame(const QString& url) const;

private:
    static bool Matches(const QString& key, const QStringList& exact, const QStringList& domains);

    QStringList m_platformExact;
    QStringList m_platformDomains;  // each with everything under it
    QStringList m_trustedExact;
    QStringList m_trustedDomains;
    bool m_openOthersInBrowser = true;
};

// The form hosts are compared in: lower case, internationalised names in
// their ASCII (punycode) form, without a trailing dot. Empty when `host` is
// no host name or IP address.
QString SiteKey(const QString& host);
// The registrable domain of a host in that form, by the public suffix list
// (the system's copy, or the library's own when that is older); empty for an
// IP address or a public suffix itself.
QString RegistrableDomain(const QString& key);
