#include "app/system/admin_settings.h"

AdminSettings AdminSettingsFrom(const ProfileFileBytes& file)
{
    AdminSettings settings;
    if (file.state != ProfileFileState::Read)
        return settings;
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
