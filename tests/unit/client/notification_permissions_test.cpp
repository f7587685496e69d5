#include "client/notification_permissions.h"
#include "base/profile_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(NotificationPermissions, EachSiteIsAskedOnceAndTheAnswerIsKept)
{
    // Only web sites, each under its host and port.
    const std::vector<std::pair<QString, QString>> keys{
        {"http://www.Vantor-Freight.example", "www.vantor-freight.example:80"},
        {"https://a.example:8443/path?q", "a.example:8443"},
        {"http://[::1]:8080", "::1:8080"},
        {"file:///etc/passwd", ""},
        {"data:text/html,x", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto& [origin, key] : keys)
        EXPECT_EQ(NotificationSiteKey(origin), key) << origin.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("notifications.ini");
    // The questions stay up until the test answers them, as boxes do.
    QStringList questions;
    std::vector<NotificationPermissions::Reply> replies;
    auto ask = [&](const QString& q, NotificationPermissions::Reply reply) {
        questions << q;
        replies.push_back(std::move(reply));
    };
    std::vector<std::pair<QString, bool>> answers;
    auto answerFor = [&](const QString& page) { return [&answers, page](bool yes) { answers.emplace_back(page, yes); }; };
    {
        NotificationPermissions p(path);
        // Two pages of one site asking together share one question.
        p.Ask("http://a.example", ask, answerFor("a1"));
        p.Ask("http://a.example/other", ask, answerFor("a2"));
        EXPECT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains("a.example"));
        EXPECT_TRUE(answers.empty());
        replies[0](true);
        EXPECT_EQ(answers, (std::vector<std::pair<QString, bool>>{{"a1", true}, {"a2", true}}));
        replies[0](false);  // a second answer changes nothing
        p.Ask("http://a.example", ask, answerFor("a3"));  // kept: not asked again
        EXPECT_EQ(answers.back(), std::make_pair(QString("a3"), true));

        p.Ask("http://b.example", ask, answerFor("b1"));
        replies[1](false);
        EXPECT_EQ(answers.back(), std::make_pair(QString("b1"), false));
        p.Ask("file:///x", ask, answerFor("f"));  // never asked
        EXPECT_EQ(answers.back(), std::make_pair(QString("f"), false));

        // While one site's question is up, no other site gets a box: a no
        // for now, asked again once it asks again.
        p.Ask("http://c.example", ask, answerFor("c0"));
        for (int i = 0; i < 40; ++i)
            p.Ask(QStringLiteral("http://frame%1.example").arg(i), ask, answerFor("frame"));
        EXPECT_EQ(questions.size(), 3);
        EXPECT_EQ(answers.back(), std::make_pair(QString("frame"), false));
        replies[2](std::nullopt);
        EXPECT_EQ(answers.back(), std::make_pair(QString("c0"), false));
        // A question whose page went away is a no for now, asked again later.
        p.Ask("http://c.example", ask, answerFor("c1"));
        replies[3](std::nullopt);
        EXPECT_EQ(answers.back(), std::make_pair(QString("c1"), false));
        p.Ask("http://c.example", ask, answerFor("c2"));
        EXPECT_EQ(questions.size(), 5);
        EXPECT_EQ(answers.back().first, "c1");
    }
    // A later run keeps the answers given and asks nothing of those sites.
    answers.clear();
    NotificationPermissions later(path);
    later.Ask("http://a.example", ask, answerFor("a"));
    later.Ask("http://b.example", ask, answerFor("b"));
    EXPECT_EQ(answers, (std::vector<std::pair<QString, bool>>{{"a", true}, {"b", false}}));
    EXPECT_EQ(questions.size(), 5);
    // Without a file the answers last for the run only.
    NotificationPermissions memory{QString()};
    memory.Ask("http://a.example", ask, answerFor("m1"));
    replies.back()(true);
    memory.Ask("http://a.example", ask, answerFor("m2"));
    EXPECT_EQ(questions.size(), 6);
    EXPECT_EQ(answers.back(), std::make_pair(QString("m2"), true));
}
