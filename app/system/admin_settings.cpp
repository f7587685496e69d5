#include "app/system/admin_settings.h"

#include "server/host_name.h"
#include "vantor_config.h"

#include <algorithm>

std::array<QString, 3> BuiltInHosts()
{
    std::array<QString, 3> hosts;
    for (size_t i = 0; i < hosts.size(); ++i)
        hosts[i] = QString::fromUtf8(vantor_config::kHosts[i]);
    return hosts;
}

AdminSettings AdminSettingsFrom(const ProfileFileBytes& file)
{
    AdminSettings settings;
    if (file.state != ProfileFileState::Read)
        return settings;
    const QStringList hosts = ProfileLookup(file.contents, QStringLiteral("Servers"), QStringLiteral("Hosts"), QString())
                                  .split(QLatin1Char(';'));
    if (hosts.size() == 3) {
        std::array<QString, 3> candidates;
        for (size_t i = 0; i < candidates.size(); ++i)
            candidates[i] = hosts[qsizetype(i)].trimmed();
        if (std::all_of(candidates.begin(), candidates.end(), IsAcceptableHost))
            settings.candidateHosts = candidates;
    }
    const QString preset =
        ProfileLookup(file.contents, QStringLiteral("Servers"), QStringLiteral("RememberedHost"), QString());
    if (IsAcceptableHost(preset))
        settings.rememberedHost = preset;
    const QString trusted =
        ProfileLookup(file.contents, QStringLiteral("Sites"), QStringLiteral("Trusted"), QString(), kAdminValueLimit);
    for (const QString& entry : trusted.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            settings.trustedSites << entry.trimmed();
    }
    // Only a plain "false" turns the rule off: a typing error keeps the safe
    // behaviour.
    const QString others =
        ProfileLookup(file.contents, QStringLiteral("Sites"), QStringLiteral("OpenOthersInBrowser"), QString());
    const QString word = others.toLower();
    if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no"))
        settings.openOthersInBrowser = false;
    return settings;
}

AdminSettings ReadAdminSettings(const QString& path)
{
    return AdminSettingsFrom(ReadProfileFileBytes(path));
}
