/*
 * Sends real requests to small scripted servers on the loopback address and compares the text that
 * comes back. A server's answer is returned as its body, even for a 404, while a request that
 * fails comes back as a JSON error text, so the caller gets a string either way. Each server takes
 * its behaviour as a lambda and records what it received, which the tests read after the request.
 * The proxy tests work through environment variables, which belong to the whole process and so
 * have to be cleared again.
 */
#include "server/service_request.h"

#include "server/name_lookup.h"

#include "scripted_server.h"

#include <QCoreApplication>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// There is no Content-Length, so the body ends where the server closes the connection. A case that
// needs a body cut short has to write its own header.
std::string Http(const std::string& status, const std::string& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n\r\n" + body;
}

// Both limits are short so that the failure cases end quickly; the server behaviours below are
// timed against these 1.5 s.
ServiceRequestLimits TestLimits(int port)
{
    ServiceRequestLimits l;
    l.port = port;
    l.connectTimeout = 1500ms;
    l.totalTimeout = 1500ms;
    return l;
}

// Only the fixed start and end are compared, because the message between them differs with the
// kind of failure.
bool IsErrorText(const QString& reply)
{
    return reply.startsWith(R"({"status":"500","data":{"message":")") && reply.endsWith(R"("}})");
}

class ServiceRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy set in the developer's environment would take the requests meant for the
        // loopback server, so both spellings are removed before each test.
        std::setlocale(LC_ALL, "C.UTF-8");
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
    }
    // Shared by the requests of one test only, since each test gets a new fixture.
    NameLookups m_lookups;
};

}  // namespace

TEST_F(ServiceRequest, SendsTheExactRequestLineAndHeaderLines)
{
    ScriptedServer server([](int fd, const std::string&, int) { ScriptedServer::SendAll(fd, Http("200 OK", "TestOK")); });
    EXPECT_EQ(SendServiceRequestWith(TestLimits(server.port), m_lookups, "127.0.0.1", kHealthObject, ""), "TestOK");
    const std::string req = server.requests().at(0);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(req.rfind("GET /80417fahuo/estar/client/checkwebx.htm HTTP/1.0\r\n", 0), 0u) << req;
    // The line breaks on both sides make the match a whole header line, not part of a longer one.
    const size_t accept = req.find("\r\nAccept: */*\r\n");
    const size_t type = req.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n");
    EXPECT_NE(accept, std::string::npos) << req;
    EXPECT_NE(type, std::string::npos) << req;
    EXPECT_LT(accept, type);
    EXPECT_NE(req.find("\r\nUser-Agent: "), std::string::npos);
    EXPECT_EQ(req.find("Authorization"), std::string::npos);
}

TEST_F(ServiceRequest, ReplyIsTheBodyWithoutLineBreaksWhateverTheStatus)
{
    // Line breaks vanish without leaving a space, so "Test\r\nOK" becomes "TestOK". A trailing
    // space and a byte order mark stay, which matters to a caller that compares the reply with the
    // exact text.
    struct Case {
        const char* name;
        std::string response;
        QString expected;
    } cases[] = {
        {"plain", Http("200 OK", "TestOK"), "TestOK"},
        {"CR LF", Http("200 OK", "TestOK\r\n"), "TestOK"},
        {"LF", Http("200 OK", "TestOK\n"), "TestOK"},
        {"split word", Http("200 OK", "Test\r\nOK"), "TestOK"},
        {"empty", Http("200 OK", ""), ""},
        {"Chinese", Http("200 OK", "\xE8\xBF\x90\xE5\x8D\x95 OK"), QStringLiteral("运单 OK")},
        {"BOM", Http("200 OK", "\xEF\xBB\xBFTestOK"), QStringLiteral("\uFEFFTestOK")},
        {"404 page", Http("404 Not Found", "<h1>Not here</h1>\n"), "<h1>Not here</h1>"},
        {"trailing space", Http("200 OK", "TestOK "), "TestOK "},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](int fd, const std::string&, int) { ScriptedServer::SendAll(fd, c.response); });
        EXPECT_EQ(SendServiceRequestWith(TestLimits(server.port), m_lookups, "127.0.0.1", kHealthObject, ""), c.expected)
            << c.name;
    }
}

TEST_F(ServiceRequest, FailuresBecomeTheErrorTextWithinTheTimeLimit)
{
    // Twice the 1 MiB that a reply may have.
    const std::string big = Http("200 OK", std::string(2 * 1024 * 1024, 'x'));
    struct Case {
        const char* name;
        ScriptedServer::Behaviour behave;
    } cases[] = {
        {"never answers", [](int, const std::string&, int) { std::this_thread::sleep_for(2500ms); }},
        {"trickles a byte a second",
         [](int fd, const std::string&, int) {
             // Sends H, waits a second, sends T, waits again and stops. The bytes keep the
             // connection active, so what has to end the request is the limit on its total time,
             // at 1.5 s.
             for (char c : Http("200 OK", "TestOK")) {
                 ScriptedServer::SendAll(fd, std::string(1, c));
                 std::this_thread::sleep_for(1000ms);
                 if (c == 'T')
                     break;
             }
         }},
        {"body over 1 MiB", [&](int fd, const std::string&, int) { ScriptedServer::SendAll(fd, big); }},
        {"reset mid-body",
         [](int fd, const std::string&, int) {
             // Promises 100 bytes and sends 4, so the client can tell that the body is incomplete.
             // The pause gives it time to read them before the reset.
             ScriptedServer::SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nTest");
             std::this_thread::sleep_for(100ms);
             ScriptedServer::Reset(fd);
         }},
        {"closes before answering", [](int, const std::string&, int) {}},
        {"garbage instead of HTTP",
         [](int fd, const std::string&, int) { ScriptedServer::SendAll(fd, "\x16\x03\x01 garbage\r\n\r\nTestOK"); }},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.behave);
        const auto start = std::chrono::steady_clock::now();
        const QString reply = SendServiceRequestWith(TestLimits(server.port), m_lookups, "127.0.0.1", kHealthObject, "");
        // Taken before the server goes out of scope, so that the time its teardown needs does not
        // count.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(IsErrorText(reply)) << c.name << ": " << reply.toStdString();
        // The text around the message is 38 characters and the message at most 199, so the longest
        // reply is 237, within this bound of 244.
        EXPECT_LE(reply.size(), 45 + 199);
        EXPECT_LT(took, 3500ms) << c.name;  // limit 1.5 s, with room for a busy machine
    }
}

TEST_F(ServiceRequest, RefusedPortAndUnresolvableName)
{
    // The port comes from a server that is gone when the block ends, so it was usable a moment ago
    // and now has no listener.
    int port = 0;
    {
        ScriptedServer closed([](int, const std::string&, int) {});
        port = closed.port;
    }
    EXPECT_TRUE(IsErrorText(SendServiceRequestWith(TestLimits(port), m_lookups, "127.0.0.1", kHealthObject, "")));
    // The .invalid domain is reserved and never resolves, so the request fails at the name and
    // port 80 is not contacted.
    const QString reply = SendServiceRequestWith(TestLimits(80), m_lookups, "no-such-host.invalid", kHealthObject, "");
    EXPECT_TRUE(IsErrorText(reply)) << reply.toStdString();
}

TEST_F(ServiceRequest, GoesThroughTheSystemProxyAndFollowsRedirects)
{
    // A proxy gets the full URL in the request line, which is how one server can play both hosts.
    // Neither name has to resolve.
    ScriptedServer proxy([](int fd, const std::string& request, int) {
        if (request.find(" http://first.vantor.example/") != std::string::npos)
            ScriptedServer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: http://second.vantor.example/ok\r\n\r\n");
        else
            ScriptedServer::SendAll(fd, Http("200 OK", "TestOK"));
    });
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    EXPECT_EQ(SendServiceRequest("first.vantor.example", kHealthObject, "", "0"), "TestOK");
    // Cleared before the assertions: a failed ASSERT leaves the test at once and would leave the
    // variable set for later tests.
    unsetenv("http_proxy");
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET http://first.vantor.example/80417fahuo/estar/client/checkwebx.htm HTTP/1.0\r\n", 0), 0u)
        << requests[0];
    EXPECT_EQ(requests[1].rfind("GET http://second.vantor.example/ok HTTP/1.0\r\n", 0), 0u) << requests[1];
}

TEST_F(ServiceRequest, FollowsARedirectToHttpsAsABrowserWould)
{
    // The proxy sees the https leg as a CONNECT; refusing it ends the request,
    // but the redirect itself was followed, not refused as a protocol.
    ScriptedServer proxy([](int fd, const std::string& request, int) {
        if (request.rfind("CONNECT", 0) == 0)
            ScriptedServer::SendAll(fd, "HTTP/1.0 403 Forbidden\r\n\r\n");
        else
            ScriptedServer::SendAll(fd, "HTTP/1.0 301 Moved\r\nLocation: https://second.vantor.example/ok\r\n\r\n");
    });
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port);
    setenv("http_proxy", address.c_str(), 1);
    // The https leg takes its proxy from this variable; with http_proxy alone it would not reach
    // the scripted server.
    setenv("https_proxy", address.c_str(), 1);
    const QString reply = SendServiceRequest("first.vantor.example", kHealthObject, "", "0");
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    EXPECT_FALSE(reply.contains("not supported")) << reply.toStdString();
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("CONNECT second.vantor.example:443", 0), 0u) << requests[1];
}

TEST(ServiceErrorText, FormatAndLength)
{
    EXPECT_EQ(ServiceErrorText("Could not resolve host: x"),
              R"({"status":"500","data":{"message":"Could not resolve host: x"}})");
    // A message of 500 characters is cut to 199. The rest of the length is measured on an empty
    // message: 38 + 199 = 237.
    EXPECT_EQ(ServiceErrorText(QString(500, 'm')).size(), QString(R"({"status":"500","data":{"message":""}})").size() + 199);
}
