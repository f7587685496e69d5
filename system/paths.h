#pragma once
#include <QString>

// Where the client keeps its files.

// The configuration file beside the executable: its folder plus "qzcfg.dat".
QString ConfigPathFor(const QString& executablePath);
QString ExecutablePath();

// A program installed for every user never writes beside itself, not even
// when started by root, who could: the file there is the administrator's
// preset. Then, as Windows does for such programs, the user gets a file of
// their own: writes go to $XDG_CONFIG_HOME/vantor/qzcfg.dat, and reads take it
// once it exists, else the file beside the executable. Only a copy of the
// user's own (a build tree, a folder in their home) keeps its file beside it.
struct ConfigFileInputs {
    QString executablePath;
    unsigned executableFolderOwner = 0;     // the folder's owner
    bool executableFolderWritable = false;  // for this user
    unsigned uid = 0;                       // this user
    QString xdgConfigHome;                  // $XDG_CONFIG_HOME
    QString home;                           // $HOME, else the password database's
};
struct ConfigFiles {
    QString read;
    QString write;
};
// The executable's folder belongs to this user (not to root, who owns what is
// installed for everyone) and they may write it.
bool IsUsersOwnCopy(const ConfigFileInputs& in);
// Empty when the folder beside the executable is written, or no home is known.
QString UserConfigPathFor(const ConfigFileInputs& in);
// `write` is empty when nothing may be written: installed for everyone, and
// no home to keep the user's own file in.
ConfigFiles ConfigFilesFor(const ConfigFileInputs& in, bool userFileExists);
// The files for this process; creates the user's folder (mode 0700) when it
// is the one written.
ConfigFiles CurrentConfigFiles();
// The same, making nothing: for a report of how things stand.
ConfigFiles FindConfigFiles();
ConfigFileInputs CurrentConfigFileInputs();

struct CacheFolderInputs {
    QString xdgDataHome;   // $XDG_DATA_HOME
    QString home;          // $HOME
    QString passwdHome;    // the user's home from the password database
    QString tempFolder;    // the system's temporary folder
    unsigned uid = 0;
    QString xdgCacheHome;  // $XDG_CACHE_HOME
};

// The browser's cookie and site-data folder: "vantor/profile" in the user's
// data folder, beside what the engine keeps under the program's name there.
// Never "/" or a relative (current) folder: when no home is known it falls
// back to a per-user folder under the temporary folder.
QString CacheFolderFor(const CacheFolderInputs& in);
// Where versions up to 1.0.0.1 kept it ("MyCache" in the data folder, and
// the engine's own files under the box caption's name, which was the
// program's); empty when no home is known.
QString LegacyCacheFolderFor(const CacheFolderInputs& in);
QString LegacyEngineFolderFor(const CacheFolderInputs& in);
QString EngineFolderFor(const CacheFolderInputs& in);
// The engine's disk cache: "vantor" in the user's cache folder, which the
// user may empty at will; empty when no home is known (it then stays in
// the profile folder).
QString HttpCacheFolderFor(const CacheFolderInputs& in);
// Empty when no private folder can be had: the engine then keeps its data
// in memory. A user's data from a version that kept it elsewhere is moved
// here first, unless that version is running on it (then it is used where
// it is, this once).
QString CacheFolder();
CacheFolderInputs CurrentCacheFolderInputs();
// The engine's disk cache for the profile in `profileFolder`: the user's
// cache folder's, or the profile folder itself where there is none (no
// home, or an older version's folder in use).
QString HttpCacheFolder(const QString& profileFolder);

// True when no home or data folder is known and the cache must live in the
// temporary folder.
bool NeedsTemporaryFolder(const CacheFolderInputs& in);
// The system's temporary folder, or /tmp when none usable is set.
QString TemporaryParentFor(const CacheFolderInputs& in);

// What a folder the client keeps private is, as lstat tells it.
struct FolderFacts {
    bool exists = false;
    bool isFolder = false;  // a real folder, not a link to one
    unsigned owner = 0;
    unsigned mode = 0;      // permission bits
};
enum class PrivateFolderAction {
    Use,      // a real folder of this user's that nobody else may enter
    Make,     // missing: made with mode 0700
    Tighten,  // this user's, others may look in but never wrote there: mode 0700
    Refuse,   // a link, a file, another user's, or open to others' writes
};
PrivateFolderAction PrivateFolderActionFor(const FolderFacts& facts, unsigned uid);

// `wanted` made private as decided above; otherwise a new private folder made
// by mkdtemp in `tempParent`; empty when neither can be had.
QString PrivateFolder(const QString& wanted, const QString& tempParent, unsigned uid);

// The user's private folder for the running client's socket: "vantor" in
// $XDG_RUNTIME_DIR when that is the user's own folder that nobody else may
// enter, else <tmp>/vantor-<uid> on the same terms; empty when neither.
QString RuntimeFolder();
