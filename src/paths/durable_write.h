#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

class QFile;

// Writing a file so that it survives a crash or power loss once it is renamed into place: its data
// reaches the disk before the rename, the folder's new entry after it. Failures carry the system's own
// error (ENOSPC reads "No space left on device"), never a library's guess.
namespace paths {

#ifndef Q_OS_WIN
// Opens a new file of a short unused name in folder for writing, readable as umask allows: prefix, eight
// random letters and ".tmp", whatever the length of the name it stands in for. The descriptor, or -1 with
// errno set (EEXIST when every name tried was taken).
int CreateTemporaryIn(const std::filesystem::path& folder, const char* prefix, std::filesystem::path& name);
#endif

// Writes all of data at the file's position and flushes it to the disk. The file is open for writing
// and has nothing buffered by Qt.
std::error_code WriteAndSync(QFile& file, QByteArrayView data);

// Flushes the folder's entries, so that a file renamed into it stays under its new name. No-op where the
// system offers no such flush.
std::error_code SyncFolder(const QString& folder);
std::error_code SyncFolder(const std::filesystem::path& folder);

// Renames from to to only when nothing is at to: anything there, a link to nothing included, gives
// EEXIST and is left as it is. Where the file system cannot rename so, a hard link claims the name.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace paths
