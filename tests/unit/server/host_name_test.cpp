#include "server/host_name.h"
#include "server/service_request.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(HostName, OnlyABareNameOrAddressIsAccepted)
{
    const QString longLabel(63, QLatin1Char('a'));
    const QString name253 = QStringList(3, longLabel).join(QLatin1Char('.')) + QLatin1Char('.') + QString(61, QLatin1Char('b'));
    struct Case {
        QString host;
        bool accepted;
    } cases[] = {
        {"www.vantor-freight.example", true},
        {"LOCALHOST", true},
        {"a", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"fe80::1:2", true},
        {"1a.example", true},
        {longLabel + ".example", true},
        {name253, true},
        {"", false},
        {name253 + "b", false},  // 254
        {longLabel + "a.example", false},
        {"user@host.example", false},
        {"user:pw@host.example", false},
        {"host.example:8080", false},
        {"host.example/", false},
        {"host.example?x", false},
        {"host.example#x", false},
        {QString::fromUtf8("host\0.evil", 10), false},
        {QString::fromUtf8("::\0evil.example", 15), false},  // found by the fuzzer
        {"host .example", false},
        {"host..example", false},
        {".example", false},
        {"example.", false},
        {"host_name.example", false},
        {QString::fromUtf8("物流.example"), false},
        {"127.1", false},
        {"0x7f.0.0.1", false},
        {"1.2.3.4.5", false},
        {"::1]:80", false},
        {"[::1]", false},
        {"host\r\nX: y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableHost(c.host), c.accepted) << c.host.toStdString();

    EXPECT_EQ(StartPageUrl("::1"), "http://[::1]/80417fahuo/index.html");
    EXPECT_EQ(StartPageUrl("127.0.0.1"), "http://127.0.0.1/80417fahuo/index.html");
    EXPECT_EQ(StartPageUrl("www.vantor-freight.example"), "http://www.vantor-freight.example/80417fahuo/index.html");
}

TEST(HostName, ARequestToTextThatIsNoHostNeverLeavesTheMachine)
{
    const QString reply = SendServiceRequest("user@127.0.0.1", kHealthObject, QString(), "0");
    EXPECT_TRUE(reply.startsWith("{\"status\":\"500\"")) << reply.toStdString();
}
