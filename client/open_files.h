#pragma once
#include <QString>
#include <sys/types.h>
#include <vector>

// The files this process holds open. The browser engine keeps its stores
// open while it writes them, so what it holds tells what it is still doing.

// A file this process holds open, identified by its inode so that a file put
// in its place under the same name is never taken for it.
struct OpenFile {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
};
std::vector<OpenFile> OpenFilesOfThisProcess();

// Whether the engine still holds the stores of the profile kept in
// `storageFolder` that the user's login lives in: the cookie store and the
// pages' local storage. It closes each database only after its last write,
// and that write holds what was set since the one before (cookies are
// written every 30 s); whatever ends the process before then loses it.
bool HoldsProfileStores(const std::vector<OpenFile>& files, const QString& storageFolder);
