#pragma once
#include "server/proxy.h"

#include <QString>
#include <chrono>
#include <cstddef>
#include <string>

// One HTTP/1.0 GET to a service host, with the reply as text. Failures never
// throw: they become {"status":"500","data":{"message":"<reason>"}}, so callers
// only compare texts.

class NameLookups;

// Start-up makes at most 11 health requests with 10 pauses of 500 ms. The
// host's name is looked up first, with a budget of its own (12 s, see
// name_lookup.h), and the look-ups of all hosts run at the same time; with
// these limits a network where every host and every name server stays silent
// still gets its answer within 12 s + 11 x 2.5 s + 5 s = 44.5 s.
struct ServiceRequestLimits {
    long port = 80;
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds totalTimeout{2500};
    std::size_t maxReplyBytes = 1024 * 1024;
    long maxRedirects = 5;
};

QString SendServiceRequest(const QString& host, const QString& object, const QString& body,
                           const QString& token);
// A user name and password the user typed for one proxy: sent to that proxy
// only, in place of what the proxy's address carries.
struct TypedProxyLogin {
    QString proxyHost;
    ProxyLogin login;
};

// The same with the look-ups of a whole start, which may have begun already.
QString SendServiceRequestWith(const ServiceRequestLimits& limits, NameLookups& lookups, const QString& host,
                               const QString& object, const QString& body, const TypedProxyLogin& typed = {});
// The host of the proxy a request to `host` goes through; empty when direct.
QString ProxyHostFor(const QString& host);
// Starts looking up the name a request to `host` will need: the host's own,
// or its proxy's when it goes through one.
void LookUpAheadFor(NameLookups& lookups, const QString& host);

// The reply text from the body's bytes: every CR and LF byte removed, the rest
// read up to the first NUL as UTF-8 and passed through the locale's character set.
QString DecodeReplyBody(const std::string& body);

// The error text for a failed request; the message is cut to 199 characters.
QString ServiceErrorText(const QString& message);

inline constexpr const char* kHealthObject = "/80417fahuo/estar/client/checkwebx.htm";
inline constexpr const char* kHealthReply = "TestOK";
// The error text's message when the proxy refused the request for want of
// its user name and password (407): not a server that is down.
inline constexpr const char* kProxyWantsLogin = "The proxy wants a user name and password (407)";
