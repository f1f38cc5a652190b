#pragma once

#include "filelist/folder_listing.h"

#include <QHash>
#include <QString>

#include <cstdint>

// The kernel's own file systems (proc, sysfs, devtmpfs, cgroup, debugfs, ...) show the running system as
// files: nothing on them is the user's, and their paths stop working when a process ends. A scan leaves
// them out.
class KernelFileSystems
{
public:
    // Reads the mount table once; where it cannot be read, each file system is asked for its type.
    explicit KernelFileSystems(const QString& mountTable = QStringLiteral("/proc/self/mountinfo"));

    // True when the folder at path, with the given identity, lies on one of them.
    bool Holds(const QString& path, const FolderIdentity& identity);

private:
    bool m_haveTable = false;
    QHash<std::uint64_t, bool> m_kernelDevices; // from the table, or learnt one device at a time
};
