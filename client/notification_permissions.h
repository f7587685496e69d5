#pragma once
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// Whether a site may show desktop notifications: the user is asked once per
// site, and the answer is kept in the user's data folder.
class NotificationPermissions {
public:
    // `reply` gets the user's answer: true for yes, false for no, nothing
    // when the question went away unanswered (its page closed under it).
    using Reply = std::function<void(std::optional<bool> yes)>;
    // Puts the question to the user and returns at once; the reply comes later.
    using AskUser = std::function<void(const QString& question, Reply reply)>;

    // `path` is the file the answers are kept in; empty keeps them for this
    // run only.
    explicit NotificationPermissions(QString path);

    // Answers `answer` with the site's kept answer at once, else once the
    // user has answered `ask` (over the page that asked) (which is then kept). Pages of one site asking
    // together share one question; while it is up, any other site is
    // refused for now (unkept), so there is never more than one box. A question that went away unanswered is
    // a no for now, kept nowhere, so the site is asked again later. Only
    // http and https sites are asked; every other address is refused.
    void Ask(const QString& origin, const AskUser& ask, std::function<void(bool allowed)> answer);

private:
    std::optional<bool> Kept(const QString& key);
    void Answered(const QString& key, std::optional<bool> yes);

    QString m_path;
    std::map<QString, bool> m_answers;
    std::map<QString, std::vector<std::function<void(bool)>>> m_waiting;  // by site, while its question is up
};

// The key an origin's answer is kept under: "host:port" for http and https,
// empty for anything else.
QString NotificationSiteKey(const QString& origin);
