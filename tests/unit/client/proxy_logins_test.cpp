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

}

using Do = ProxyLogins::Do;

TEST(ProxyLogins, TheKnownLoginGoesToItsProxyAFewTimesThenTheUserIsAskedAndACancelStopsAtOnce)
{
    ProxyLogins logins({"http://proxy.corp.example:3128", "http://clerk:s3cret@Proxy.Corp.Example:3128"});
    for (int i = 0; i < ProxyLogins::kTries; ++i) {
        const ProxyLogins::Answer a = logins.Challenge("proxy.corp.example");
        EXPECT_EQ(a.what, Do::Give);
        EXPECT_EQ(a.user, "clerk");
        EXPECT_EQ(a.password, "s3cret");
    }
    // Asked again: refused. The user is asked, told it was refused; what
    // they type is given once, and a further question asks them again.
    const ProxyLogins::Answer ask = logins.Challenge("PROXY.corp.example");
    EXPECT_EQ(ask.what, Do::AskUser);
    EXPECT_TRUE(ask.again);
    EXPECT_TRUE(ask.password.isEmpty());
    logins.Typed("proxy.corp.example", ProxyLogin{"clerk", "new"});
    const ProxyLogins::Answer typed = logins.Challenge("proxy.corp.example");
    EXPECT_EQ(typed.what, Do::Give);
    EXPECT_EQ(typed.password, "new");
    EXPECT_EQ(logins.Challenge("proxy.corp.example").what, Do::AskUser);
    // Cancelled: every later question is cancelled at once, and said so.
    logins.Typed("proxy.corp.example", std::nullopt);
    for (int i = 0; i < 2; ++i) {
        const ProxyLogins::Answer cancelled = logins.Challenge("proxy.corp.example");
        EXPECT_EQ(cancelled.what, Do::Cancel);
        EXPECT_TRUE(cancelled.why.contains("no user name and password was given")) << cancelled.why.toStdString();
    }

    // Another host asking (a proxy the engine found elsewhere, or a server
    // pretending to be one) never gets the configured login: the user is
    // asked, with the host named, as on the first question of a proxy the
    // configuration gave no login for.
    const ProxyLogins::Answer other = logins.Challenge("evil.example");
    EXPECT_EQ(other.what, Do::AskUser);
    EXPECT_FALSE(other.again);
    EXPECT_TRUE(other.user.isEmpty());

    // Boxes are few: after the last one the proxy's refusal stands.
    ProxyLogins none({});
    for (int i = 0; i < ProxyLogins::kTries; ++i) {
        const ProxyLogins::Answer a = none.Challenge("proxy.corp.example");
        EXPECT_EQ(a.what, Do::AskUser);
        EXPECT_EQ(a.again, i > 0);
        none.Typed("proxy.corp.example", ProxyLogin{"clerk", "wrong"});
        EXPECT_EQ(none.Challenge("proxy.corp.example").what, Do::Give);
    }
    const ProxyLogins::Answer refused = none.Challenge("proxy.corp.example");
    EXPECT_EQ(refused.what, Do::Cancel);
    EXPECT_TRUE(refused.why.contains("refused")) << refused.why.toStdString();

    // A login the user typed at the start, which the proxy took, is known
    // to the pages in place of the configured one it refused.
    ProxyLogins accepted({"http://clerk:old@proxy.corp.example:3128"});
    accepted.Accepted("Proxy.Corp.Example", ProxyLogin{"clerk", "typed"});
    const ProxyLogins::Answer a = accepted.Challenge("proxy.corp.example");
    EXPECT_EQ(a.what, Do::Give);
    EXPECT_EQ(a.password, "typed");
}
