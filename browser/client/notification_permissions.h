#pragma once
#include <QString>
#include <functional>
#include <map>

// Whether a site may show desktop notifications: the user is asked once per
// site, and the answer is kept in the user's data folder.
class NotificationPermissions {
public:
    // `path` is the file the answers are kept in; empty keeps them for this
    // run only. `ask` puts the question to the user, true for yes.
    NotificationPermissions(QString path, std::function<bool(const QString& question)> ask);

    // The site's answer: a kept one, else the user's, which is then kept.
    // Only http and https sites are asked; every other address is refused.
    bool Allowed(const QString& origin);

private:
    QString m_path;
    std::function<bool(const QString&)> m_ask;
    std::map<QString, bool> m_answers;
};

// The key an origin's answer is kept under: "host:port" for http and https,
// empty for anything else.
QString NotificationSiteKey(const QString& origin);
