/*
 * Turns the administrator's files into one AdminSettings value. ReadAdminSettings lists the files
 * and reads their bytes, and AdminSettingsFrom then looks up each key across all of them through
 * AdminValue, so precedence is settled key by key, not file by file. AdminValue passes over files
 * that were not read or that AdminFileDistrust objects to. Keys left unset keep the defaults, and
 * host entries that fail HostEntryFault are explained in the refused list.
 */
#include "system/admin_settings.h"

#include "server/host_name.h"
#include "vantor_config.h"

#include <QDir>
#include <algorithm>

std::array<QString, 3> BuiltInHosts()
{
    std::array<QString, 3> hosts;
    for (size_t i = 0; i < hosts.size(); ++i)
        hosts[i] = QString::fromUtf8(vantor_config::kHosts[i]);
    return hosts;
}

namespace {

// The whole value from the last file that sets the key, or nothing when that
// value is longer than an administrator's value may be.
QString AdminValue(const std::vector<ProfileFileBytes>& files, const QString& section, const QString& key)
{
    QString value;
    for (const ProfileFileBytes& file : files) {
        if (file.state != ProfileFileState::Read || !AdminFileDistrust(file).isEmpty())
            continue;
        const QString set = ProfileLookup(file.contents, section, key, QString(), kProfileMaxBytes);
        // An empty value counts as unset, so a later file cannot clear what an earlier one set.
        if (!set.isEmpty())
            value = set;
    }
    // Only the winning value is measured: when it is too long the key is unset, with no return to
    // an earlier file's shorter value.
    return value.size() > kAdminValueLimit ? QString() : value;
}

// Why an entry is no host the client can ask; empty when it is one.
QString HostEntryFault(const QString& entry)
{
    if (IsAcceptableHost(entry))
        return {};
    // Tested before the slash, so an entry with both, such as "user:word@host/page", is reported
    // for its login part. The reasons never repeat the entry.
    if (entry.contains(QLatin1Char('@')))
        return QStringLiteral("has a user name or password");
    if (entry.contains(QLatin1Char('/')))
        return QStringLiteral("is an address, not a host name");
    const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
    // For "example.com:8080" the last colon is at 11 and the 11 characters before it are tested as
    // a host. An entry starting with its only colon falls through to the general reason.
    if (colon > 0 && IsAcceptableHost(entry.left(colon)))
        return QStringLiteral("has a port (the client asks port 80 only)");
    return QStringLiteral("is not a host name or IP address");
}

}  // namespace

QString AdminFileDistrust(const ProfileFileBytes& file)
{
    // Empty here does not mean the file may be obeyed, so callers must check the state as well, as
    // AdminValue does.
    if (file.state != ProfileFileState::Read)
        return {};
    if (file.owner != 0)
        return QStringLiteral("owned by user %1, not root").arg(file.owner);
    constexpr unsigned kWritableByGroupOrOthers = 0022;
    // Mode 0644 shares no bit with 0022 and passes; 0664 shares 0020 and is reported in octal,
    // padded to four digits.
    if (file.mode & kWritableByGroupOrOthers)
        return QStringLiteral("writable by others than root (mode %1)").arg(file.mode, 4, 8, QLatin1Char('0'));
    return {};
}

QStringList AdminSettingsFiles(const QString& path)
{
    QStringList files{path};
    const QDir folder(path + QStringLiteral(".d"));
    const QStringList names = folder.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString& name : names.mid(0, kAdminDropInLimit))
        files << folder.filePath(name);
    return files;
}

AdminSettings AdminSettingsFrom(const ProfileFileBytes& file)
{
    return AdminSettingsFrom(std::vector<ProfileFileBytes>{file});
}

AdminSettings AdminSettingsFrom(const std::vector<ProfileFileBytes>& files)
{
    AdminSettings settings;
    const QString hostsValue = AdminValue(files, QStringLiteral("Servers"), QStringLiteral("Hosts"));
    QStringList hosts;
    const QStringList entries = hostsValue.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Too many hosts refuse the whole list rather than its tail, and the built-in hosts stay.
    if (entries.size() > 3) {
        settings.refused << QStringLiteral("Hosts: %1 hosts, at most 3").arg(entries.size());
    } else {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString why = HostEntryFault(entries[i].trimmed());
            if (why.isEmpty())
                hosts << entries[i].trimmed();
            else
                settings.refused << QStringLiteral("Hosts entry %1: %2").arg(i + 1).arg(why);
        }
    }
    if (!hosts.isEmpty()) {
        // With two hosts a and b the indexes are 0, 1 and min(2, 1) = 1, giving a, b, b. The check
        // above keeps size() - 1 from becoming -1.
        for (size_t i = 0; i < settings.candidateHosts.size(); ++i)
            settings.candidateHosts[i] = hosts[std::min(qsizetype(i), hosts.size() - 1)];
    }
    const QString preset = AdminValue(files, QStringLiteral("Servers"), QStringLiteral("RememberedHost"));
    const QString presetFault = preset.isEmpty() ? QString() : HostEntryFault(preset);
    if (presetFault.isEmpty())
        settings.rememberedHost = preset;
    else
        settings.refused << QStringLiteral("RememberedHost: ") + presetFault;
    const QString trusted = AdminValue(files, QStringLiteral("Sites"), QStringLiteral("Trusted"));
    for (const QString& entry : trusted.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.trimmed().isEmpty())
            settings.trustedSites << entry.trimmed();
    }
    // Only a plain "false" turns the rule off: a typing error keeps the safe
    // behaviour.
    const QString others = AdminValue(files, QStringLiteral("Sites"), QStringLiteral("OpenOthersInBrowser"));
    // Case is folded first, so "FALSE", "No" and "0" also turn the rule off, while "flase" leaves
    // it on.
    const QString word = others.toLower();
    if (word == QLatin1String("false") || word == QLatin1String("0") || word == QLatin1String("no"))
        settings.openOthersInBrowser = false;
    return settings;
}

AdminSettings ReadAdminSettings(const QString& path)
{
    std::vector<ProfileFileBytes> files;
    // Order matters, as later files win. A failed read is still added, and its state makes
    // AdminValue skip it.
    for (const QString& file : AdminSettingsFiles(path))
        files.push_back(ReadProfileFileBytes(file));
    return AdminSettingsFrom(files);
}
