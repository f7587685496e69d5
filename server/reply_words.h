#pragma once
#include <QString>

// What a health request's reply means, in words a help desk reads aloud on
// the phone. Everything in a reply came from outside (a captive portal's
// page, a proxy's, an error text quoting an address): only its gist shows,
// never its raw bytes, and nothing that came with a user name or password.

// "answered", or what went wrong: "refused", "timed out", "name not found",
// "TLS error", "the proxy wants a user name and password", or "replied
// something else: <at most 60 characters, control characters removed>".
QString DescribeHealthReply(const QString& reply);

// A host as it may be shown: a bare host name or address as it is; anything
// else (a user name, a password, a path, control characters) is not shown.
QString ShownHost(const QString& host);

// Text from outside, safe for a terminal: control characters (escape
// sequences among them) and the invisible ones that reorder text dropped,
// at most `limit` characters, "…" where it was cut.
QString PrintableExcerpt(const QString& text, int limit);
