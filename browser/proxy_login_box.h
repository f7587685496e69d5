#pragma once
#include "server/proxy.h"

#include <QString>
#include <optional>

class QWidget;

// Asks the user for the user name and password of the proxy `proxyHost`, in a
// box over `parent` (none before any window shows). `again`: the last one
// was refused. None when cancelled or gone. The password stays in memory,
// for this run only: it is never shown, written or logged.
std::optional<ProxyLogin> AskProxyLogin(QWidget* parent, const QString& proxyHost, bool again);
