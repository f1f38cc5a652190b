#pragma once

#include "filelist/folder_listing.h"

#include <QString>

#include <memory>
#include <optional>
#include <system_error>

// The platform's own directory reading, underneath folder_listing.

// What the file system says about one thing.
struct EntryStatus
{
    bool exists = false;
    bool isFolder = false;
    bool isRegular = false;
    bool isLink = false; // only when links are not followed
    bool ownerWritable = false;
    FolderIdentity identity;
};

// The status of path; with followLinks false, a link describes itself.
EntryStatus StatusOf(const QString& path, bool followLinks = true);

// Reads one folder entry by entry, with the type the folder records for each entry, so that most
// entries need no look at the thing itself.
class DirectoryReader
{
public:
    // File: a regular file; Other: a pipe, a socket or a device.
    enum class Kind { Folder, File, Other, Link, Unknown };

    explicit DirectoryReader(const QString& folder);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Why the folder could not be opened, or why reading it broke off; empty otherwise.
    std::error_code error() const { return m_error; }

    // Moves to the next entry ("." and ".." are passed over); false at the end or on a failure.
    bool next();

    // The entry's name, or nothing when it would not lead back to the entry as a path (bytes not valid
    // in the file system's encoding).
    std::optional<QString> name() const;
    // The entry's name as a person reads it: each byte that is not text shows as U+FFFD.
    QString shownName() const;
    Kind kind() const { return m_kind; }
    // The entry's status, links followed.
    EntryStatus status() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    std::error_code m_error;
    Kind m_kind = Kind::Unknown;
};
