#include "server/proxy.h"

#include <gtest/gtest.h>

TEST(Proxy, ChosenAsTheDesktopsBrowserReadsTheVariables)
{
    const char* proxy = "http://127.0.0.1:3128";
    struct Case {
        const char* http;
        const char* all;
        const char* no;
        const char* host;
        const char* expected;
    } cases[] = {
        {proxy, "", "", "app1.vantor-cargo.example", "http://127.0.0.1:3128"},
        {"", "socks5://10.0.0.1", "", "app1.vantor-cargo.example", "socks5://10.0.0.1"},
        {proxy, "socks5://10.0.0.1", "", "app1.vantor-cargo.example", "http://127.0.0.1:3128"},
        {"", "", "", "app1.vantor-cargo.example", ""},
        // no_proxy: a name covers itself and its subdomains, never a look-alike.
        {proxy, "", "vantor-cargo.example", "app1.vantor-cargo.example", ""},
        {proxy, "", ".vantor-cargo.example", "vantor-cargo.example", ""},
        {proxy, "", "vantor-cargo.example", "app1.vantor-cargo.example.", ""},
        {proxy, "", "VANTOR-CARGO.example.", "app1.vantor-cargo.example", ""},
        {proxy, "", "cargo.example", "app1.vantor-cargo.example", "http://127.0.0.1:3128"},
        {proxy, "", "localhost, vantor-cargo.example", "app2.vantor-cargo.example", ""},
        {proxy, "", "localhost,,other.example", "app2.vantor-cargo.example", "http://127.0.0.1:3128"},
        {proxy, "", "*", "app1.vantor-cargo.example", ""},
        // "*.name" is the name and what is under it, as for the engine.
        {proxy, "", "*.vantor-cargo.example", "app1.vantor-cargo.example", ""},
        {proxy, "", "*.example", "app1.vantor-cargo.example", ""},
        {proxy, "", "*.other.example", "app1.vantor-cargo.example", "http://127.0.0.1:3128"},
        {proxy, "", "localhost vantor-cargo.example", "app1.vantor-cargo.example", ""},  // spaces
        // Addresses, and networks in CIDR form.
        {proxy, "", "10.1.2.3", "10.1.2.3", ""},
        {proxy, "", "10.0.0.0/8", "10.1.2.3", ""},
        {proxy, "", "10.0.0.0/16", "10.1.2.3", "http://127.0.0.1:3128"},
        {proxy, "", "[::1]", "::1", ""},
        {proxy, "", "10.1.2.3", "10.1.2.30", "http://127.0.0.1:3128"},
    };
    for (const Case& c : cases) {
        ProxyEnvironment env;
        env.httpProxy = QString::fromLatin1(c.http);
        env.allProxy = QString::fromLatin1(c.all);
        env.noProxy = QString::fromLatin1(c.no);
        EXPECT_EQ(ProxyFor(env, c.host), QString::fromLatin1(c.expected)) << c.host << " no_proxy=" << c.no;
    }

    EXPECT_EQ(ProxyAddressOf("http://proxy.corp.example:3128").host, "proxy.corp.example");
    EXPECT_EQ(ProxyAddressOf("http://proxy.corp.example:3128").port, 3128);
    EXPECT_EQ(ProxyAddressOf("proxy.corp.example").port, 1080);
    EXPECT_EQ(ProxyAddressOf("127.0.0.1:8080").host, "127.0.0.1");
    EXPECT_EQ(ProxyAddressOf("127.0.0.1:8080").port, 8080);
}

TEST(Proxy, TheDesktopsSettingsAndTheEnginesSwitchesMakeOneDecision)
{
    DesktopProxySettings manual;
    manual.mode = "manual";
    manual.httpHost = "proxy.corp.example";
    manual.httpPort = 3128;
    manual.ignoreHosts = {"localhost", "127.0.0.0/8", "*.intranet.example", "::1"};
    const ProxyEnvironment fromManual = ProxyEnvironmentFrom(manual);
    EXPECT_EQ(fromManual.httpProxy, "http://proxy.corp.example:3128");
    EXPECT_EQ(fromManual.source, "GNOME settings");
    EXPECT_EQ(ProxyFor(fromManual, "www.vantor-freight.example"), "http://proxy.corp.example:3128");
    EXPECT_EQ(ProxyFor(fromManual, "wiki.intranet.example"), "");
    EXPECT_EQ(EngineProxySwitches(fromManual),
              "--proxy-server=http=http://proxy.corp.example:3128 --proxy-bypass-list=localhost;*.localhost;"
              "127.0.0.0/8;intranet.example;*.intranet.example;::1");

    // The desktop's login for the proxy goes with it, never into a switch.
    manual.httpUser = "clerk";
    manual.httpPassword = "p@ss word";
    const ProxyEnvironment withLogin = ProxyEnvironmentFrom(manual);
    EXPECT_EQ(ProxyLoginOf(withLogin.httpProxy).password, "p@ss word");
    EXPECT_FALSE(EngineProxySwitches(withLogin).contains("clerk"));
    EXPECT_EQ(ProxiesOf(withLogin), QStringList{withLogin.httpProxy});

    DesktopProxySettings automatic;
    automatic.mode = "auto";
    automatic.autoconfigUrl = "http://wpad.corp.example/proxy.pac";
    EXPECT_EQ(EngineProxySwitches(ProxyEnvironmentFrom(automatic)), "--proxy-pac-url=http://wpad.corp.example/proxy.pac");

    struct Case {
        const char* what;
        DesktopProxySettings desktop;
        const char* source;
    } none[] = {
        {"no proxy", {"none", "proxy.corp.example", 3128, {}, {}, {}, 0, {}, 0, {}, {}}, ""},
        {"no host", {"manual", "", 3128, {}, {}, {}, 0, {}, 0, {}, {}}, ""},
        {"a host that is a switch", {"manual", "x --no-sandbox", 3128, {}, {}, {}, 0, {}, 0, {}, {}}, ""},
        {"no port", {"manual", "proxy.corp.example", 0, {}, {}, {}, 0, {}, 0, {}, {}}, ""},
        {"an odd script address", {"auto", {}, 0, {}, {}, {}, 0, {}, 0, {}, "javascript:alert(1)"}, ""},
    };
    for (const Case& c : none) {
        const ProxyEnvironment env = ProxyEnvironmentFrom(c.desktop);
        EXPECT_EQ(env.source, c.source) << c.what;
        EXPECT_TRUE(EngineProxySwitches(env).isEmpty()) << c.what;
    }

    // From the variables: each scheme its own, all_proxy for the rest, and
    // no_proxy in the engine's words; "*" is no proxy at all.
    ProxyEnvironment vars;
    vars.httpProxy = "http://clerk:secret@proxy.corp.example:3128";
    vars.allProxy = "socks5://10.0.0.1:1080";
    vars.noProxy = ".vantor-cargo.example 10.0.0.0/8";
    EXPECT_EQ(EngineProxySwitches(vars), "--proxy-server=http=http://proxy.corp.example:3128;https=socks5://10.0.0.1:1080"
                                         " --proxy-bypass-list=vantor-cargo.example;*.vantor-cargo.example;10.0.0.0/8");
    vars.noProxy = "*";
    EXPECT_EQ(EngineProxySwitches(vars), "--no-proxy-server");
    vars.noProxy = "\"quoted --flag";
    EXPECT_EQ(EngineProxySwitches(vars), "--proxy-server=http=http://proxy.corp.example:3128;https=socks5://10.0.0.1:1080"
                                         " --proxy-bypass-list=--flag;*.--flag");
    EXPECT_TRUE(EngineProxySwitches({}).isEmpty());

    // KDE's settings as its dialog and its users write them.
    struct Kde {
        KdeProxySettings kde;
        const char* switches;
    } kdeCases[] = {
        {{1, "http://proxy.corp.example 3128", {}, {}, "localhost,.intranet.example", {}},
         "--proxy-server=http=http://proxy.corp.example:3128 --proxy-bypass-list=localhost;*.localhost;"
         "intranet.example;*.intranet.example"},
        {{1, "proxy.corp.example:3128", "http://10.0.0.1:8080", {}, {}, {}},
         "--proxy-server=http=http://proxy.corp.example:3128;https=http://10.0.0.1:8080"},
        {{1, "http://proxy.corp.example", {}, {}, {}, {}}, "--proxy-server=http=http://proxy.corp.example:80"},
        {{2, {}, {}, {}, {}, "http://wpad.corp.example/proxy.pac"}, "--proxy-pac-url=http://wpad.corp.example/proxy.pac"},
        {{0, "http://proxy.corp.example 3128", {}, {}, {}, {}}, ""},
        {{3, "http://proxy.corp.example 3128", {}, {}, {}, {}}, ""},
        {{4, "HTTP_PROXY", {}, {}, {}, {}}, ""},
        {{1, "http://clerk:pw@proxy.corp.example 3128", {}, {}, {}, {}}, ""},
        {{1, "x --no-sandbox 3128", {}, {}, {}, {}}, ""},
    };
    for (const Kde& c : kdeCases) {
        const ProxyEnvironment env = ProxyEnvironmentFrom(DesktopProxySettingsFrom(c.kde));
        EXPECT_EQ(EngineProxySwitches(env), c.switches) << c.kde.proxyType << " " << c.kde.httpProxy.toStdString();
    }
    EXPECT_TRUE(UsesKdeProxySettings("KDE"));
    EXPECT_FALSE(UsesKdeProxySettings("ubuntu:GNOME"));

    EXPECT_TRUE(UsesGnomeProxySettings("ubuntu:GNOME"));
    EXPECT_TRUE(UsesGnomeProxySettings("X-Cinnamon"));
    EXPECT_FALSE(UsesGnomeProxySettings("KDE"));
    EXPECT_FALSE(UsesGnomeProxySettings(""));
}
