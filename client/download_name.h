#pragma once
#include "client/open_files.h"

#include <QString>
#include <sys/types.h>
#include <vector>

// The file name a server suggests for a download is only a proposal shown in
// the save dialog, but a user who presses Enter takes it as it stands, so it
// must never name a hidden file, another folder or carry control characters:
// leading dots and blanks go, control characters and path separators become
// '_', the name is cut to 255 bytes on a character boundary keeping its
// extension, and nothing left becomes "download".
QString SafeDownloadName(const QString& suggested);

inline constexpr int kMaxFileNameBytes = 255;

// Whether `name` is the engine's partial file for a download saved as
// `target`: "<target>.download", or the engine's numbered variant of it when
// that name was taken ("<target> (1).download").
bool IsPartialFileNameOf(const QString& target, const QString& name);

// Removes the file when the name still leads to the same regular file.
bool RemoveIfStillSame(const OpenFile& file);
