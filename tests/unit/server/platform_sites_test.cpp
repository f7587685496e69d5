#include "server/host_name.h"
#include "server/platform_sites.h"

#include <gtest/gtest.h>

namespace {

SiteRules Platform(QStringList trusted = {}, bool openOthers = true)
{
    return {{"www.vantor-freight.example", "app1.vantor-cargo.example", "app2.vantor-cargo.example",
             "10.1.2.3", "erp.shipper.example.com.cn", "localhost", "2001:db8::7"},
            std::move(trusted),
            openOthers};
}

}  // namespace

TEST(PlatformSites, WhichHostsAreThePlatforms)
{
    const PlatformSites sites(Platform());
    struct Case {
        const char* host;
        bool platform;
    } cases[] = {
        {"www.vantor-freight.example", true},
        {"vantor-freight.example", true},              // the registrable domain itself
        {"img.cdn.vantor-cargo.example", true},        // anything under it
        {"APP1.Vantor-Cargo.Example", true},           // case
        {"app1.vantor-cargo.example.", true},          // a trailing dot
        {"other.shipper.example.com.cn", true},        // a multi-label public suffix:
        {"example.com.cn", true},                       // the domain is example.com.cn,
        {"evil.com.cn", false},                         // never com.cn
        {"shipper-example.com.cn", false},
        {"com.cn", false},
        {"10.1.2.3", true},                             // an address is only itself
        {"10.1.2.4", false},
        {"2001:db8::7", true},
        {"[2001:DB8::7]", true},
        {"localhost", true},                            // a public suffix: only itself
        {"sub.localhost", false},
        {"vantor-cargo.example.evil.test", false},      // look-alikes
        {"evilvantor-cargo.example", false},
        {"vantor-cargo.example-evil.test", false},
        {"xn--vantor-cargo-example.test", false},
        {"", false},
        {"user@vantor-cargo.example", false},
        {"vantor-cargo.example:8080", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sites.IsPlatformHost(QString::fromUtf8(c.host)), c.platform) << c.host;

    // An internationalised name is compared in its ASCII form, however written.
    const PlatformSites idn(SiteRules{{QString::fromUtf8("门户.物流.中国")}, {}, true});
    EXPECT_EQ(SiteKey(QString::fromUtf8("门户.物流.中国")), QStringLiteral("xn--zoup46i.xn--qzwx3i.xn--fiqs8s"));
    EXPECT_EQ(RegistrableDomain(QStringLiteral("xn--zoup46i.xn--qzwx3i.xn--fiqs8s")), QStringLiteral("xn--qzwx3i.xn--fiqs8s"));
    EXPECT_TRUE(idn.IsPlatformHost(QStringLiteral("xn--qzwx3i.xn--fiqs8s")));
    EXPECT_TRUE(idn.IsPlatformHost(QString::fromUtf8("另一个.物流.中国")));
    EXPECT_FALSE(idn.IsPlatformHost(QStringLiteral("xn--fiqs8s")));
    EXPECT_FALSE(PlatformSites().IsPlatformHost(QStringLiteral("www.vantor-freight.example")));
}

TEST(PlatformSites, WhereAnAddressGoes)
{
    const PlatformSites sites(Platform({"sso.partner.example", "*.portal.example.net", "*.com.cn", "*.10.1.2.3",
                                        "bad host", "*.", "192.168.5.5"}));
    struct Case {
        const char* url;
        SiteAction action;
    } cases[] = {
        {"http://www.vantor-freight.example/80417fahuo/index.html", SiteAction::Show},
        {"https://files.vantor-cargo.example/a.pdf", SiteAction::Show},
        {"http://10.1.2.3:8080/x", SiteAction::Show},
        {"https://partner.example/login", SiteAction::OpenOutside},
        {"http://vantor-cargo.example.evil.test/", SiteAction::OpenOutside},
        {"http://10.1.2.4/", SiteAction::OpenOutside},
        // The administrator's sites: a host is only itself, "*.d" is d and
        // everything under it, never a whole public suffix or an address.
        {"https://sso.partner.example/auth", SiteAction::Show},
        {"https://www.partner.example/", SiteAction::OpenOutside},
        {"https://portal.example.net/", SiteAction::Show},
        {"https://a.b.portal.example.net/", SiteAction::Show},
        {"https://portal.example.net.evil.test/", SiteAction::OpenOutside},
        {"https://any.com.cn/", SiteAction::OpenOutside},
        {"http://192.168.5.5/", SiteAction::Show},
        // Pages without a site stay; mail and telephone go to their programs.
        {"about:blank", SiteAction::Show},
        {"data:text/html,hello", SiteAction::Show},
        // A blob: address is its maker's site: the platform's shows, another
        // site's (a frame's script's) shows nowhere, nor one of no site.
        {"blob:http://www.vantor-freight.example/6e0c", SiteAction::Show},
        {"blob:https://files.vantor-cargo.example/6e0c", SiteAction::Show},
        {"blob:https://sso.partner.example/6e0c", SiteAction::Show},
        {"blob:https://partner.example/6e0c", SiteAction::Refuse},
        {"BLOB:https://evil.test/6e0c", SiteAction::Refuse},
        {"blob:null/6e0c", SiteAction::Refuse},
        {"blob:blob:https://www.vantor-freight.example/6e0c", SiteAction::Refuse},
        {"filesystem:http://www.vantor-freight.example/temporary/a.csv", SiteAction::Show},
        {"filesystem:https://partner.example/temporary/a.csv", SiteAction::Refuse},
        {"mailto:ops@partner.example", SiteAction::OpenOutside},
        {"TEL:+864000000000", SiteAction::OpenOutside},
        // Anything else is no address a platform page needs.
        {"file:///etc/passwd", SiteAction::Refuse},
        {"ftp://www.vantor-freight.example/", SiteAction::Refuse},
        {"javascript:alert(1)", SiteAction::Refuse},
        {"vbscript:x", SiteAction::Refuse},
        {"http:///nohost", SiteAction::Refuse},
        {"", SiteAction::Refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sites.ForAddress(QString::fromUtf8(c.url)), c.action) << c.url;

    // The administrator's unsafe choice: every site shows, mail still goes out.
    const PlatformSites everything(Platform({}, false));
    EXPECT_EQ(everything.ForAddress("https://partner.example/"), SiteAction::Show);
    EXPECT_EQ(everything.ForAddress("mailto:a@b.example"), SiteAction::OpenOutside);
    EXPECT_EQ(everything.ForAddress("file:///etc/passwd"), SiteAction::Refuse);
    EXPECT_FALSE(everything.IsPlatformHost("partner.example"));
}
