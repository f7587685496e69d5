#include "server/reply_words.h"
#include "server/service_request.h"

#include <gtest/gtest.h>

TEST(ReplyWords, AReplyIsToldByItsGistNeverItsBytes)
{
    struct Case {
        QString reply;
        QString said;
    } cases[] = {
        {"TestOK", "answered"},
        {ServiceErrorText("Failed to connect to app1.vantor-cargo.example port 80 after 2 ms: Couldn't connect to server"),
         "refused"},
        {ServiceErrorText("Connection timed out after 3001 milliseconds"), "timed out"},
        {ServiceErrorText("Could not resolve host: app1.vantor-cargo.example"), "name not found"},
        {ServiceErrorText("Resolving timed out: host app1.vantor-cargo.example"), "name look-up timed out"},
        {ServiceErrorText("SSL certificate problem: self-signed certificate"), "TLS error"},
        {ServiceErrorText(kProxyWantsLogin), "the proxy wants a user name and password"},
        // The library's own words may quote the proxy's address, login and all.
        {ServiceErrorText("Unsupported proxy syntax in 'http://clerk:p@ss@proxy:3128'"), "failed"},
        // A captive portal: escape sequences (a title change, a colour, a
        // cursor move) and a hidden token never reach the terminal raw.
        {"<html>\x1b]0;pwned\x07\x1b[31mLogin\x1b[0m\x1b[2J<input type=hidden value=tok123456789></html>",
         "replied something else: <html>]0;pwned[31mLogin[0m[2J<input type=hidden value=tok123…"},
        {QString::fromUtf8("\u202eKO tseT\u202c\r\n\tTestOK"), "replied something else: KO tseT TestOK"},
        {"", "replied something else: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeHealthReply(c.reply).toStdString(), c.said.toStdString()) << c.reply.toStdString();
    EXPECT_EQ(PrintableExcerpt(QString(200, QLatin1Char('x')), 60).size(), 61);
}

TEST(ReplyWords, OnlyABareHostIsShown)
{
    for (const char* host : {"www.vantor-freight.example", "10.1.2.3", "2001:db8::7"})
        EXPECT_EQ(ShownHost(host), host);
    for (const char* host : {"alice:S3cretPw@own.example", "own.example/path", "own.example:8080", "own\x1b[2J.example", ""})
        EXPECT_EQ(ShownHost(host), "(not a bare host name: not shown)") << host;
}
