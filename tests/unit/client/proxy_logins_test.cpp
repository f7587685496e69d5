#include "client/proxy_logins.h"
#include "server/proxy.h"

#include <gtest/gtest.h>

TEST(ProxyLogins, TheAddressesOwnLoginGoesToThatProxyOnlyAndAFewTimesAtMost)
{
    // Decoded as written: a password may hold '@', ':', '/' or '#' escaped.
    struct Case {
        const char* proxy;
        const char* user;
        const char* password;
    } logins[] = {
        {"http://clerk:s3cret@proxy.corp.example:3128", "clerk", "s3cret"},
        {"http://clerk:p%40ss%3Aw%2Fo%23rd@proxy.corp.example:3128", "clerk", "p@ss:w/o#rd"},
        {"clerk:x@proxy.corp.example:3128", "clerk", "x"},
        {"http://CORP%5Cclerk:x@proxy.corp.example", "CORP\\clerk", "x"},
        {"http://proxy.corp.example:3128", "", ""},
        // Written as typed, unescaped: everything up to the last '@'.
        {"http://clerk:p@ss#w/rd@proxy.corp.example:3128", "clerk", "p@ss#w/rd"},
        {"http://clerk@proxy.corp.example:3128/", "clerk", ""},
    };
    for (const Case& c : logins) {
        EXPECT_EQ(ProxyLoginOf(c.proxy).user, c.user) << c.proxy;
        EXPECT_EQ(ProxyLoginOf(c.proxy).password, c.password) << c.proxy;
        EXPECT_EQ(ProxyAddressOf(c.proxy).host, "proxy.corp.example") << c.proxy;
        EXPECT_FALSE(ProxyWithoutLogin(c.proxy).contains("clerk")) << c.proxy;
        EXPECT_TRUE(ProxyWithoutLogin(c.proxy).startsWith("http://proxy.corp.example")) << c.proxy;
    }
    EXPECT_EQ(ProxyAddressOf("http://clerk:p@ss#w/rd@proxy.corp.example:3128").port, 3128);
    EXPECT_EQ(ProxyWithoutLogin(""), "");

    ProxyLogins logins2({"http://proxy.corp.example:3128", "http://clerk:s3cret@Proxy.Corp.Example:3128"});
    for (int i = 0; i < ProxyLogins::kTries; ++i) {
        const ProxyLogins::Answer a = logins2.Challenge("proxy.corp.example");
        EXPECT_TRUE(a.give);
        EXPECT_EQ(a.user, "clerk");
        EXPECT_EQ(a.password, "s3cret");
    }
    // Asked again: refused. Cancelled from now on, and said so.
    const ProxyLogins::Answer refused = logins2.Challenge("PROXY.corp.example");
    EXPECT_FALSE(refused.give);
    EXPECT_TRUE(refused.password.isEmpty());
    EXPECT_TRUE(refused.why.contains("refused")) << refused.why.toStdString();
    EXPECT_FALSE(logins2.Challenge("proxy.corp.example").give);

    // Another host asking (a proxy the engine found elsewhere, or a server
    // pretending to be one) never gets the login.
    const ProxyLogins::Answer other = logins2.Challenge("evil.example");
    EXPECT_FALSE(other.give);
    EXPECT_TRUE(other.user.isEmpty());
    EXPECT_TRUE(other.why.contains("needs a user name and password")) << other.why.toStdString();
    EXPECT_FALSE(ProxyLogins({}).Challenge("proxy.corp.example").give);
}
