/*
 * Turns the facts gathered about a desk into a text of one line per fact, in English or Chinese,
 * and into an exit code. RunReport gathers the facts first, picks the language from the
 * environment, prints the text and then returns the code. Translation happens only while the text
 * is formatted, so the facts themselves keep their English words.
 */
#include "app/report.h"

#include <QByteArray>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

// What the help desk hears read out, in the desk's language: each line's
// name and the health results; the technical values stay as they are.
struct Wording {
    const char* english;
    const char* chinese;
};
constexpr Wording kNames[] = {
    {"client", "客户端"},     {"engine", "浏览器引擎"},   {"system", "系统"},
    {"sandbox", "沙箱"},      {"drawing", "绘制方式"},    {"display", "显示"},
    {"locale", "区域设置"},   {"input method", "输入法"}, {"file", "文件"},
    {"remembered host", "记住的服务器"}, {"health", "服务器检测"}, {"profile", "个人数据"},
    {"free space", "剩余空间"},
};
constexpr Wording kResults[] = {
    {"answered", "已应答"},
    {"refused", "连接被拒绝"},
    {"timed out", "超时"},
    {"name not found", "找不到服务器名"},
    {"name look-up timed out", "服务器名解析超时"},
    {"TLS error", "加密连接出错"},
    {"the proxy wants a user name and password", "代理服务器需要用户名和密码"},
    {"not a host name", "不是服务器名"},
    {"reply too large", "应答过大"},
    {"connection closed without a reply", "连接被关闭，没有应答"},
    {"connection broken", "连接中断"},
    {"failed", "失败"},
};

// A name missing from kNames comes out in English, so a new line in FormatReport needs an entry
// there.
QString Said(const char* english, bool chinese)
{
    if (chinese) {
        for (const Wording& w : kNames) {
            if (qstrcmp(w.english, english) == 0)
                return QString::fromUtf8(w.chinese);
        }
    }
    return QString::fromLatin1(english);
}

// Matches whole English phrases, so a phrase reworded where the replies are made must change in
// kResults too; an unknown one is returned as it is.
QString Result(const QString& words, bool chinese)
{
    if (!chinese)
        return words;
    const QString other = QStringLiteral("replied something else: ");
    // Only the prefix is translated; what the server itself sent follows unchanged.
    if (words.startsWith(other))
        return QStringLiteral("返回了其他内容：") + words.mid(other.size());
    for (const Wording& w : kResults) {
        if (words == QLatin1String(w.english))
            return QString::fromUtf8(w.chinese);
    }
    return words;
}

}  // namespace

bool ReportInChinese(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang)
{
    // As the C library picks the messages' language.
    const QByteArray locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    // The first variable that is not empty decides alone: LC_ALL=C with LANG=zh_CN.UTF-8 gives
    // English.
    return locale.startsWith("zh");
}

QString FormatReport(const DeskFacts& f, bool chinese)
{
    QString out;
    QTextStream s(&out);
    // Chinese names are twice as wide on a terminal: a colon instead of a column.
    const auto line = [&s, chinese](const char* name, const QString& value) {
        const QString shown = value.isEmpty() ? QStringLiteral("-") : value;
        // The column is 16 wide and the longest name, "remembered host", has 15 characters; a name
        // of 16 or more would run into its value.
        if (chinese)
            s << Said(name, true) << QStringLiteral("：") << shown << '\n';
        else
            s << QString::fromLatin1(name).leftJustified(16) << shown << '\n';
    };
    line("client", f.clientVersion);
    line("engine", f.engineVersion);
    line("system", f.system);
    line("sandbox", f.sandbox);
    line("drawing", f.drawing);
    line("display", f.display);
    line("locale", f.locale);
    line("input method", f.inputMethod);
    for (const QString& file : f.files)
        line("file", file);
    line("remembered host", f.rememberedHost);
    for (const HealthCheck& h : f.health) {
        // The reply goes in last, so a percent sign in a server's text is not taken for a place
        // marker. A line reads "host (preset, direct), 35 ms: answered".
        line("health", QStringLiteral("%1 (%2, %3), %4 ms: %5")
                           .arg(h.host, h.role, h.route)
                           .arg(h.ms)
                           .arg(Result(h.reply, chinese)));
    }
    line("profile", f.profileFolder);
    line("free space", f.freeSpace);
    return out;
}

int ReportExitCode(const DeskFacts& facts)
{
    // With no health checks at all any_of is false, so the code is 1.
    return std::any_of(facts.health.begin(), facts.health.end(), [](const HealthCheck& h) { return h.answered; })
               ? 0
               : 1;
}

int RunReport()
{
    const DeskFacts facts = GatherDeskFacts();
    const bool chinese = ReportInChinese(qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG"));
    std::fputs(FormatReport(facts, chinese).toLocal8Bit().constData(), stdout);
    // A failed flush gives 1 even when a server answered, since the reader may not have the whole
    // report.
    return std::fflush(stdout) == 0 ? ReportExitCode(facts) : 1;
}
