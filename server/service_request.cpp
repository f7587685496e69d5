/*
 * Sends one GET through libcurl and returns either the decoded body or an error text in JSON form.
 * SendServiceRequestWith checks the host, lets RouteFor choose between the host and its proxy, and
 * has LookUp resolve whichever name the connection needs. Only then does it set up the transfer,
 * with the addresses already filled in, and Collect gathers the body up to a size limit.
 * LookUpAheadFor uses the same RouteFor, so a look-up started early is for the name the request
 * will later ask of the shared NameLookups.
 */
#include "server/service_request.h"

#include "server/host_name.h"
#include "server/name_lookup.h"
#include "server/proxy.h"
#include "base/text_codec.h"

#include <QCoreApplication>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kMessageLimit = 199;
const char* const kTooLarge = "The server's reply is larger than the client accepts";

void InitCurlOnce()
{
    // Requests that start at the same time on several threads wait here until libcurl's global
    // set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

struct Sink {
    std::string body;
    std::size_t limit;
    bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; a reply of exactly the
    // limit is still accepted. The flag tells this stop from other write errors.
    if (sink->body.size() + n > sink->limit) {
        sink->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->body.append(data, n);
    return n;
}

QString UserAgent()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("提示") : name;
}

}  // namespace

QString ServiceErrorText(const QString& message)
{
    // The message goes in last, so a "%1" or "%2" inside it stays as it is instead of being taken
    // for a place to fill.
    return QStringLiteral("{\"status\":\"%1\",\"data\":{\"message\":\"%2\"}}")
        .arg(500)
        .arg(message.left(kMessageLimit));
}

QString DecodeReplyBody(const std::string& body)
{
    std::vector<char> buffer;
    buffer.reserve(body.size() + 1);
    for (char c : body) {
        if (c == '\0')
            break;
        // Dropping line ends lets a page that sends "TestOK" and a line feed still equal
        // kHealthReply.
        if (c != '\r' && c != '\n')
            buffer.push_back(c);
    }
    // The text is read back as a C string after the conversion, so the terminator must be there
    // and be counted in the size; it also gives an empty body a buffer of one byte.
    buffer.push_back('\0');
    Utf8ToAnsi(buffer.data(), unsigned(buffer.size()));
    return DecodeFromLocaleCharset(std::string(buffer.data()));
}

QString SendServiceRequest(const QString& host, const QString& object, const QString& body,
                           const QString& /*token*/)
{
    // The health page needs no credentials, and no request of this client
    // sends any: the token stays in the signature its callers know.
    NameLookups lookups;
    return SendServiceRequestWith(ServiceRequestLimits{}, lookups, host, object, body);
}

namespace {
// The name (and port) a connection for `host` needs looked up: the proxy's
// when the request goes through one.
struct Route {
    QString proxy;  // empty: direct
    QString name;
    int port = 0;
};
Route RouteFor(const QString& host, long port)
{
    const QString proxy = ProxyFor(CurrentProxyEnvironment(), host);
    if (proxy.isEmpty())
        return {proxy, host, int(port)};
    const ProxyAddress address = ProxyAddressOf(proxy);
    return {proxy, address.host, address.port};
}
// The addresses of the name a route connects to, as the request library's
// resolve entry ("name:port:a,b"); none for an address, which needs no
// look-up; or why there are none.
struct LookedUp {
    std::unique_ptr<curl_slist, SlistDeleter> entry;
    QString error;
};

LookedUp LookUp(const Route& route, NameLookups& lookups)
{
    LookedUp result;
    // Neither entry nor error is set here, which tells the caller to go on without a resolve
    // entry.
    if (route.name.isEmpty() || IsIpAddress(route.name))
        return result;
    const QString what = route.proxy.isEmpty() ? QStringLiteral("host") : QStringLiteral("proxy");
    if (!IsAcceptableHost(route.name)) {
        result.error = QStringLiteral("Not a %1 name").arg(what);
        return result;
    }
    const std::optional<std::vector<std::string>> addresses = lookups.Addresses(route.name);
    // No value is reported as a look-up that ran out of time, an empty list as a name that did not
    // resolve. DescribeHealthReply searches for these English phrases, so a new wording must be
    // changed there as well.
    if (!addresses || addresses->empty()) {
        result.error = (addresses ? QStringLiteral("Could not resolve %1: %2") : QStringLiteral("Resolving timed out: %1 %2"))
                           .arg(what, route.name);
        return result;
    }
    std::string entry = route.name.toStdString() + ":" + std::to_string(route.port) + ":";
    for (size_t i = 0; i < addresses->size(); ++i) {
        const std::string& a = (*addresses)[i];
        // An address containing a colon is IPv6 and goes in brackets, which keeps its colons apart
        // from those that separate the entry's fields.
        entry += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
    }
    // curl_slist_append copies the string, so the local entry may end with this function.
    result.entry.reset(curl_slist_append(nullptr, entry.c_str()));
    if (!result.entry)
        result.error = QString::fromLatin1(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    return result;
}
// The header lines every request sends; none when memory ran out.
std::unique_ptr<curl_slist, SlistDeleter> RequestHeaders()
{
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const char* line : {"Accept: */*", "Content-Type: application/x-www-form-urlencoded"}) {
        // On failure the old list is untouched and headers still frees it. On success the result
        // is the same list, grown, so headers must let go of it before taking it back; a plain
        // reset would free the list it had just been given.
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown)
            return nullptr;
        (void)headers.release();
        headers.reset(grown);
    }
    return headers;
}
}  // namespace

void LookUpAheadFor(NameLookups& lookups, const QString& host)
{
    // Only the name is used here, and the choice of proxy does not depend on the port, so 80
    // serves for any request.
    const Route route = RouteFor(host, 80);
    if (IsAcceptableHost(route.name) && !IsIpAddress(route.name))
        lookups.Start(route.name);
}

QString ProxyHostFor(const QString& host)
{
    return RouteFor(host, 80).proxy.isEmpty() ? QString() : RouteFor(host, 80).name;
}

QString SendServiceRequestWith(const ServiceRequestLimits& limits, NameLookups& lookups, const QString& host,
                               const QString& object, const QString& body, const TypedProxyLogin& typed)
{
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return ServiceErrorText(QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT)));

    // The host is placed in the URL as plain text, where a path or a login inside it would change
    // what the URL means, so it is checked before the URL is built.
    if (!IsAcceptableHost(host))
        return ServiceErrorText(QStringLiteral("Not a host name"));
    const std::string url = "http://" + HostForUrl(host).toStdString() +
                            (limits.port != 80 ? ":" + std::to_string(limits.port) : std::string()) + object.toStdString();

    // The name is looked up here, within its own budget, and handed to the
    // request, whose connect time-out then covers the connection alone.
    const Route route = RouteFor(host, limits.port);
    LookedUp lookedUp = LookUp(route, lookups);
    if (!lookedUp.error.isEmpty())
        return ServiceErrorText(lookedUp.error);
    const std::unique_ptr<curl_slist, SlistDeleter> resolved = std::move(lookedUp.entry);
    const std::string proxy = ProxyWithoutLogin(route.proxy).toStdString();
    // A typed login counts only when the route's proxy is the one it was typed for, compared
    // without case and without the port. Otherwise the login in the proxy's own address is used,
    // so a typed password does not go to another proxy.
    const bool typedForIt = !route.proxy.isEmpty() && !typed.login.user.isEmpty()
                            && route.name.compare(typed.proxyHost, Qt::CaseInsensitive) == 0;
    const ProxyLogin login = typedForIt ? typed.login : ProxyLoginOf(route.proxy);
    const std::string proxyUser = login.user.toStdString();
    const std::string proxyPassword = login.password.toStdString();

    const std::string agent = UserAgent().toStdString();
    // libcurl keeps only pointers to the request body, the header list and the resolve list, so
    // payload, headers and resolved must live until curl_easy_perform returns.
    const std::string payload = body.toStdString();

    const std::unique_ptr<curl_slist, SlistDeleter> headers = RequestHeaders();
    if (!headers)
        return ServiceErrorText(QString::fromLatin1(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));

    Sink sink{{}, limits.maxReplyBytes};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // The proxy decided above, never the request library's own reading.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    if (!proxyUser.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
    if (resolved)
        curl_easy_setopt(c, CURLOPT_RESOLVE, resolved.get());
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Setting POSTFIELDS turns the request into a POST, and CUSTOMREQUEST then puts the word GET
    // back while the body is still sent. This must follow HTTPGET, which would otherwise switch
    // the body off again.
    if (!payload.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(payload.size()));
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    // The first address is always http; this list also limits redirects, so
    // it must allow https for a redirect to it to work as in a browser.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeout.count()));
    // This limit spans the whole transfer, redirects included, and the connect time-out runs
    // inside it: by default 2000 ms of the 2500 ms. The look-up above is not part of either.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(limits.totalTimeout.count()));
    // Stops a reply whose announced length is too large before its body is read; Collect counts
    // the bytes that really arrive, for replies that announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxReplyBytes));
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(c);
    constexpr long kProxyAuthenticationRequired = 407;
    long status = 0;
    // libcurl counts a finished exchange as success whatever its HTTP status, so 407 has to be
    // looked for here. Without a proxy a 407 is the server's own answer and, like a 404 page, is
    // returned as an ordinary body.
    if (rc == CURLE_OK && curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK
        && status == kProxyAuthenticationRequired && !proxy.empty())
        return ServiceErrorText(QString::fromLatin1(kProxyWantsLogin));
    if (rc == CURLE_OK)
        return DecodeReplyBody(sink.body);
    // Must come before the general message: when Collect stops the transfer, libcurl itself
    // reports only a write error.
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return ServiceErrorText(QString::fromLatin1(kTooLarge));
    // The buffer starts with a zero byte, so a non-zero one means libcurl wrote a detailed
    // message; otherwise the general text for the code is used.
    const char* message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return ServiceErrorText(QString::fromUtf8(message));
}
