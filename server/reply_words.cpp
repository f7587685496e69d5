/*
 * Turns replies and host names into words for display. DescribeHealthReply tests in order: the
 * exact healthy text, then our own error JSON, whose message is matched against a table of known
 * phrases, and last any other reply, which appears as a filtered excerpt. A message that parses is
 * reduced to the table's fixed words or "failed".
 */
#include "server/reply_words.h"

#include "server/host_name.h"
#include "server/service_request.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The message of our own error text, or nothing for any other reply.
QString ErrorMessage(const QString& reply)
{
    const QJsonObject object = QJsonDocument::fromJson(reply.toUtf8()).object();
    // Text that is not JSON parses to an empty object and leaves here. The status must be the
    // string "500", as ServiceErrorText writes it; a number 500 does not match.
    if (object.value(QLatin1String("status")).toString() != QLatin1String("500"))
        return {};
    return object.value(QLatin1String("data")).toObject().value(QLatin1String("message")).toString();
}

}  // namespace

QString PrintableExcerpt(const QString& text, int limit)
{
    QString out;
    for (const QChar c : text) {
        // Tested before the categories because tab and line feed are control characters too:
        // "a\tb" becomes "a b", not "ab".
        if (c.isSpace()) {
            out += QLatin1Char(' ');
            continue;
        }
        // Each QChar is one UTF-16 unit, so a character beyond U+FFFF arrives as two surrogates
        // and both are dropped.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
            || category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse)
            continue;
        out += c;
    }
    out = out.simplified();
    // The ellipsis comes on top of the limit: with 60, a cut text is 61 long.
    return out.size() > limit ? out.left(limit) + QChar(0x2026) : out;
}

QString DescribeHealthReply(const QString& reply)
{
    if (reply == QLatin1String(kHealthReply))
        return QStringLiteral("answered");
    const QString message = ErrorMessage(reply);
    if (message.isNull())
        return QStringLiteral("replied something else: ") + PrintableExcerpt(reply, 60);
    // The first matching row wins, so narrow phrases stand before broad ones: "Resolving timed
    // out: host x" would also match "timed out" further down.
    struct Word {
        const char* seen;
        const char* said;
    } words[] = {
        {kProxyWantsLogin, "the proxy wants a user name and password"},
        {"Resolving timed out", "name look-up timed out"},
        {"Could not resolve", "name not found"},
        {"Couldn't connect", "refused"},
        {"Connection refused", "refused"},
        {"timed out", "timed out"},
        {"Timeout", "timed out"},
        {"SSL", "TLS error"},
        {"TLS", "TLS error"},
        {"certificate", "TLS error"},
        {"Not a host name", "not a host name"},
        {"larger than the client accepts", "reply too large"},
        {"Empty reply", "connection closed without a reply"},
        {"Recv failure", "connection broken"},
        {"Send failure", "connection broken"},
    };
    for (const Word& w : words) {
        if (message.contains(QLatin1String(w.seen), Qt::CaseInsensitive))
            return QString::fromLatin1(w.said);
    }
    // Any other failure: the library's words quote addresses, which may
    // carry a login; they stay out.
    return QStringLiteral("failed");
}

QString ShownHost(const QString& host)
{
    return IsAcceptableHost(host) ? host : QStringLiteral("(not a bare host name: not shown)");
}
