#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Reading one folder: its files and its subfolders, names sorted ignoring case so that a scan lists them
// in the same order every time, and the Windows-style attribute values the scan's filters compare.

// Attribute bits, Windows-style. On Linux they are computed from the file's own facts (see FileAttributes).
enum FileAttribute : int {
    ReadOnlyAttribute = 1,
    HiddenAttribute = 2,
    SystemAttribute = 4,
    DirectoryAttribute = 16,
    ArchiveAttribute = 32,
    AliasAttribute = 1024,
};
inline constexpr int kNoAttributes = -1; // nothing is there, or it cannot be read

// The attribute value of the thing at path: hidden when its name starts with ".", directory, archive for
// a regular file, read-only when its owner cannot write it, alias for a symbolic link (the other bits then
// describe what the link points to); system never. kNoAttributes when nothing is there.
int FileAttributes(const QString& path);

// True when a character of name is a control character (below 32, or 127 to 159), "?", or the
// replacement character a name shows when its bytes cannot be read as text.
bool NameHasBadChars(const QString& name);

// Wildcard match ignoring case: "*" any run of characters, "?" one character, anything else itself. A
// pattern ending in ".*" also matches a name without that extension, so "*.*" matches every name.
bool MatchesWildcard(const QString& name, const QString& pattern);

// The platform's length limits, in the units the platform counts (bytes of the encoded name on Linux).
bool PathTooLong(const QString& path);
bool NameTooLong(const QString& name);

// Identifies a folder however it was reached (device and inode), so a walk can tell it met it before.
struct FolderIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};
size_t qHash(const FolderIdentity& id, size_t seed = 0);

// The identity of the folder at path (links followed); nothing when it cannot be read.
std::optional<FolderIdentity> FolderIdentityOf(const QString& path);

// True for the top of a file system ("/", or a drive's root on Windows).
bool IsRootFolder(const QString& path);

// An entry whose name is not text (bytes not valid in the file system's encoding) is listed under the
// name a person reads, with U+FFFD for those bytes: no path made of that name leads back to it.
struct Subfolder
{
    QString name;
    FolderIdentity identity;
    bool isLink;          // a symbolic link to a folder
    bool textName = true; // false: name is only for showing
};

struct FolderFile
{
    QString name;
    bool hiddenArchive;   // its attribute value is exactly hidden + archive (34)
    bool textName = true; // false: name is only for showing
};

// How reading a folder ended: completely; refused because it is not there or may not be read; or
// broken off by another failure after the entries read so far.
enum class ListingEnd { Complete, Refused, Failed };

struct FolderContents
{
    QList<Subfolder> subfolders; // symbolic links to folders included
    QList<FolderFile> files;     // regular files (hidden ones too) and links to them; no pipes, sockets
                                 // or devices
    ListingEnd end = ListingEnd::Complete;
};

// What folder holds, each list sorted by name ignoring case. A trailing separator on folder is allowed.
FolderContents ReadFolder(const QString& folder);

// The files of folder whose names match pattern, in ReadFolder's order; none when it cannot be read.
QList<FolderFile> ListFolderFileEntries(const QString& folder, const QString& pattern);

// The bare names of the same files, those whose names are not text left out.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);
