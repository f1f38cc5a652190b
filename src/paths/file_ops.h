#pragma once

#include <QString>

#include <filesystem>

// File-system tests, copy and delete on native paths. None of them shows anything; each says in its
// comment which failures it swallows.
namespace paths {

// The path as the standard library's file functions take it, in the file system's encoding.
std::filesystem::path ToFsPath(const QString& path);

// Something exists at the path (file or folder). False for the empty text and on any failure.
bool PathExists(const QString& path);

// The path names an existing thing that is not a folder (symbolic links followed).
bool IsExistingFile(const QString& path);

// The path names an existing folder; a trailing separator is allowed.
bool FolderExists(const QString& path);

// Both paths name the same existing file (same device and inode), whatever their spelling.
bool SameFile(const QString& a, const QString& b);

// Copies source over target when source is an existing file and target's folder exists; wildcards are
// never expanded. Returns whether target holds the copy afterwards; never throws.
bool CopyFileChecked(const QString& source, const QString& target);

// Copies source to target, replacing an existing target. The copy is written beside the target and
// renamed into place, so a failure never leaves a truncated target; a write-protected target, a folder
// or source and target being one file are left alone. Returns success; never throws.
bool CopyFileOver(const QString& source, const QString& target);

// Deletes the file, also when it is read-only; a missing file and every failure are ignored.
void DeleteFileQuietly(const QString& path);

// Deletes the file even when it is read-only. Throws std::system_error when it cannot; never deletes a
// folder and never expands wildcards.
void ForceDeleteFile(const QString& path);

} // namespace paths
