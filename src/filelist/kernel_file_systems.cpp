#include "filelist/kernel_file_systems.h"

#include "paths/native_name.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

#include <array>

namespace {

struct KernelType
{
    const char* name;
    unsigned long magic; // the file system's type as statfs reports it
};

// devtmpfs reports the magic number of tmpfs, which holds ordinary files too: only the mount table tells
// it apart.
constexpr std::array kKernelTypes{
    KernelType{"proc", 0x9fa0},
    KernelType{"sysfs", 0x62656572},
    KernelType{"devtmpfs", 0},
    KernelType{"devpts", 0x1cd1},
    KernelType{"cgroup", 0x27e0eb},
    KernelType{"cgroup2", 0x63677270},
    KernelType{"debugfs", 0x64626720},
    KernelType{"tracefs", 0x74726163},
    KernelType{"securityfs", 0x73636673},
    KernelType{"pstore", 0x6165676c},
    KernelType{"bpf", 0xcafe4a11},
    KernelType{"configfs", 0x62656570},
    KernelType{"fusectl", 0x65735543},
    KernelType{"mqueue", 0x19800202},
    KernelType{"hugetlbfs", 0x958458f6},
    KernelType{"autofs", 0x0187},
    KernelType{"binfmt_misc", 0x42494e4d},
    KernelType{"efivarfs", 0xde5e81e4},
    KernelType{"nsfs", 0x6e736673},
    KernelType{"selinuxfs", 0xf97cff8c},
    KernelType{"rpc_pipefs", 0x67596969},
    KernelType{"smackfs", 0x43415d53},
};

bool IsKernelType(const QByteArray& type)
{
    for (const KernelType& kernel : kKernelTypes)
        if (type == kernel.name)
            return true;
    return false;
}

} // namespace

KernelFileSystems::KernelFileSystems(const QString& mountTable)
{
#ifdef Q_OS_LINUX
    // Each line: id, parent id, "major:minor" (the st_dev of its files), root, mount point, options,
    // optional fields, "-", type, source, super options.
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    m_haveTable = true;
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 3 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        bool majorOk = false;
        bool minorOk = false;
        const unsigned major = device.value(0).toUInt(&majorOk);
        const unsigned minor = device.value(1).toUInt(&minorOk);
        if (device.size() != 2 || !majorOk || !minorOk)
            continue;
        const std::uint64_t id = makedev(major, minor);
        // The same device may be mounted more than once; any mount of a kernel type marks it.
        m_kernelDevices[id] = m_kernelDevices.value(id) || IsKernelType(fields[dash + 1]);
    }
#else
    Q_UNUSED(mountTable);
#endif
}

bool KernelFileSystems::Holds(const QString& path, const FolderIdentity& identity)
{
#ifdef Q_OS_LINUX
    const auto known = m_kernelDevices.constFind(identity.device);
    if (known != m_kernelDevices.cend())
        return *known;
    if (m_haveTable)
        return false;
    struct statfs fs;
    if (::statfs(paths::BytesOfName(path).constData(), &fs) != 0)
        return false;
    bool kernel = false;
    for (const KernelType& type : kKernelTypes)
        kernel = kernel || (type.magic != 0 && static_cast<unsigned long>(fs.f_type) == type.magic);
    m_kernelDevices.insert(identity.device, kernel);
    return kernel;
#else
    Q_UNUSED(path);
    Q_UNUSED(identity);
    return false;
#endif
}
