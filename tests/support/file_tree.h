#pragma once

#include <QString>
#include <QStringList>

// Builds a tree of real files and folders below root from relative paths: a path ending with "/" is a
// folder, any other a small file (its folders are made too). Fails the calling test when one cannot be
// made, through the returned flag.
[[nodiscard]] bool MakeTree(const QString& root, const QStringList& entries);

// The paths made relative to root ("A/x.avi"), for comparing results.
QStringList RelativeTo(const QString& root, const QStringList& paths);
