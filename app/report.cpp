#include "app/report.h"

#include <QTextStream>
#include <algorithm>
#include <cstdio>

QString FormatReport(const DeskFacts& f)
{
    QString out;
    QTextStream s(&out);
    const auto line = [&s](const char* name, const QString& value) {
        s << QString::fromLatin1(name).leftJustified(16) << (value.isEmpty() ? QStringLiteral("-") : value) << '\n';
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
        line("health", QStringLiteral("%1 (%2, %3), %4 ms: %5").arg(h.host, h.role, h.route).arg(h.ms).arg(h.reply));
    }
    line("profile", f.profileFolder);
    line("free space", f.freeSpace);
    return out;
}

int ReportExitCode(const DeskFacts& facts)
{
    return std::any_of(facts.health.begin(), facts.health.end(), [](const HealthCheck& h) { return h.answered; })
               ? 0
               : 1;
}

int RunReport()
{
    const DeskFacts facts = GatherDeskFacts();
    std::fputs(FormatReport(facts).toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? ReportExitCode(facts) : 1;
}
