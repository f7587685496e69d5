#pragma once
#include <QString>

// A small reader/writer for Windows-style profile (INI) files, so that a
// qzcfg.dat carried over from a Windows machine keeps working.
//
// Section and key names match case-insensitively and with surrounding blanks
// trimmed; values are trimmed. A missing file, section or key reads as the
// default. Lines end in CR LF, LF or a lone CR, and a leading UTF-8 byte order
// mark is no part of the first line. Reads are cut at 259 characters. A write changes only the line of
// its key (or adds it), keeps every other byte, creates the file when missing,
// and replaces the file atomically so that no reader ever sees it half written.

inline constexpr int kProfileReadLimit = 259;
// Only a regular file (or a link to one) of at most this size is read or
// replaced; anything else reads as empty and is left alone.
inline constexpr qsizetype kProfileMaxBytes = 64 * 1024;
// How long a write waits for another writer of the same file before giving up.
inline constexpr int kProfileLockWaitMs = 2000;

QString ReadProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue);
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

enum class ProfileFileState { Missing, Read, Unusable };
struct ProfileFileBytes {
    ProfileFileState state = ProfileFileState::Missing;
    QByteArray contents;
    // The owner's user id and the permission bits of the file that was read.
    unsigned owner = 0;
    unsigned mode = 0;
};
// The file's bytes without blocking: only "no such file" is Missing; a FIFO, a
// device, a folder, an unreadable or oversized file is Unusable.
ProfileFileBytes ReadProfileFileBytes(const QString& path);

// The same on file contents in memory (UTF-8 bytes), for the two above and for
// tests; a file other than the configuration file may allow longer values.
QString ProfileLookup(const QByteArray& contents, const QString& section, const QString& key,
                      const QString& defaultValue, qsizetype readLimit = kProfileReadLimit);
QByteArray ProfileUpdate(const QByteArray& contents, const QString& section, const QString& key,
                         const QString& value);
