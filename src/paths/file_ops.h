#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>

class QFile;
class QFileDevice;

// File-system tests, copy and delete on native paths. None of them shows anything; each says in its
// comment which failures it swallows.
namespace paths {

// The path as the standard library's file functions take it: the name's own bytes (see native_name.h),
// so that a name read from the system as bytes that are not valid UTF-8 reaches the same file.
std::filesystem::path ToFsPath(const QString& path);

enum class PathKind { Missing, File, Folder, Other };

// What is at the path, symbolic links followed: a regular file, a folder, anything else (pipe, socket,
// device), or nothing (a link to nothing included). Missing for the empty text.
PathKind KindOf(const QString& path);

// A regular file or a folder exists at the path (symbolic links followed). Pipes, sockets and devices
// do not count: reading them could wait for ever. False for the empty text and on any failure.
bool PathExists(const QString& path);

// The path names an existing regular file; a symbolic link to one counts as that file. The one test
// for "a file" wherever files are listed, copied, cropped or deleted.
bool IsExistingFile(const QString& path);

// Opens a regular file (or a link to one) for reading. Whatever else may lie at the path by the time it
// is opened, the open never waits on it (a pipe without a writer would block until one comes).
bool OpenRegularFile(QFile& file, const QString& path);

// The path names an existing folder; a trailing separator is allowed.
bool FolderExists(const QString& path);

// What tells one file at a path from another: the same file, unchanged, gives an equal value. A
// rewrite in place changes the modification time, a replacement the inode.
struct FileIdentity
{
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what is at the path now, symbolic links followed; exists is false when nothing is.
FileIdentity IdentityOf(const QString& path);

// Both paths name the same existing file (same device and inode), whatever their spelling.
bool SameFile(const QString& a, const QString& b);

// What a file operation came to: done, or the system's own words for why not ("Permission denied",
// "No space left on device"), fit to show the user.
struct FileResult
{
    bool ok = true;
    QString reason;
    operator bool() const { return ok; }
};

// The system's text for an errno value.
QString SystemMessage(int error);
FileResult Failed(int error);

// Writes a file whole or not at all: write() fills a new file of a short name in the target's folder,
// which is flushed to disk and renamed over the target, so the target holds either its old content or
// the complete new one, and a name that fits the folder always leaves room for the temporary one. A link
// at the target is replaced itself, never written through: what it points to stays as it was. A replaced
// regular file keeps its permissions. Returns the outcome; never throws.
FileResult ReplaceFile(const QString& target, const std::function<bool(QFileDevice&)>& write);

// Copies source over target when source is an existing file and target's folder exists; wildcards are
// never expanded. Returns whether target holds the copy afterwards, and why not; never throws.
FileResult CopyFileChecked(const QString& source, const QString& target);

// Copies source to target through ReplaceFile; a link at source is read through, one at target is
// replaced. A source that is not a regular file, a target that is write-protected or neither a regular
// file nor a link, or source and target being one file are left alone. Returns the outcome; never throws.
FileResult CopyFileOver(const QString& source, const QString& target);

// Deletes the file, also when it is read-only; a missing file, anything but a regular file (or a link
// to one) and every failure are ignored.
void DeleteFileQuietly(const QString& path);

// Deletes the file even when it is read-only; a link is deleted itself, never its target. Throws
// std::system_error when it cannot, leaving the file's permissions as they were; never deletes a folder
// or a special file and never expands wildcards.
void ForceDeleteFile(const QString& path);

} // namespace paths
