#pragma once
#include "base/profile_file.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The administrator's settings for every user of the machine: the file, then
// the files of its drop-in folder ("<file>.d/*.ini") in name order, a key set
// in a later file winning. The package ships none of them (only a commented
// example under /usr/share/doc), so that an upgrade never stops at a question
// about an edited configuration file; the client never writes them. The same
// rules as for the configuration file: only a regular file of at most
// 64 KiB is read, and a key that is missing or reads oddly is unset. A value
// longer than its limit is unset whole: cut, "*.example.com" would become
// "*.example.co", another site.
inline constexpr char kAdminSettingsPath[] = "/etc/vantor/vantor.ini";
// More drop-in files than an administrator writes by hand are not read.
inline constexpr int kAdminDropInLimit = 64;
// A list of sites may be longer than a configuration file's value.
inline constexpr qsizetype kAdminValueLimit = 8192;

// Why a file that could be read is still not obeyed: the settings decide
// which sites run in the client, so only a file that no one but the
// administrator could have written counts (owned by root, writable by no
// one else), as sudo and ssh treat theirs. Empty when it may be obeyed.
QString AdminFileDistrust(const ProfileFileBytes& file);

std::array<QString, 3> BuiltInHosts();

struct AdminSettings {
    // The candidate hosts: the built-in ones, or [Servers] Hosts=, one to
    // three hosts ';'-separated (own domain first, then the second domain),
    // each a bare host name or IP address: the client asks port 80 only.
    // An entry that is not one is refused and the others stand; fewer than
    // three fill the draws by repeating the last (a second domain's host
    // twice, as three hosts would have it).
    std::array<QString, 3> candidateHosts = BuiltInHosts();
    // [Servers] RememberedHost=: the host a user starts from while they have
    // none remembered of their own (plain, not scrambled).
    QString rememberedHost;
    // [Sites] Trusted=: hosts, or "*.domain" patterns, ';'-separated, that
    // show in the client besides the platform's own.
    QStringList trustedSites;
    // [Sites] OpenOthersInBrowser=false shows every site in the client.
    bool openOthersInBrowser = true;
    // What was refused and why, for the report: "Hosts entry 2: has a port
    // (the client asks port 80 only)". An entry is named by its place, never
    // quoted: it may hold a password.
    QStringList refused;
};

// The files in the order they are read: the file itself, then its folder's.
QStringList AdminSettingsFiles(const QString& path = QString::fromLatin1(kAdminSettingsPath));

// Files that cannot be read or are not trusted set nothing.
AdminSettings AdminSettingsFrom(const std::vector<ProfileFileBytes>& files);
AdminSettings AdminSettingsFrom(const ProfileFileBytes& file);
AdminSettings ReadAdminSettings(const QString& path = QString::fromLatin1(kAdminSettingsPath));
