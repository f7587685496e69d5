#pragma once
#include <QString>

// The remembered host comes from a file the user can edit, and its value
// unscrambles to any text. Only a bare host may reach a request: a DNS name
// (ASCII letters, digits, '-' and '.', labels of 1 to 63, at most 253 in all)
// or an IPv4 or IPv6 address. A user part, a port, a path or a control
// character would let the file choose credentials, ports or pages.
bool IsAcceptableHost(const QString& host);

// An IPv4 address as a dotted quad, or an IPv6 address: nothing to look up.
bool IsIpAddress(const QString& host);

// The host as it stands in a URL: an IPv6 address in brackets.
QString HostForUrl(const QString& host);

// The platform's start page on a host: always http on port 80.
QString StartPageUrl(const QString& host);
