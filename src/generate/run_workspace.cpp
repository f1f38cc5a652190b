#include "generate/run_workspace.h"

#include "base/product_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kOwnerMark = QStringLiteral(".owner");
const QString kKeptMark = QStringLiteral(".kept");
const QString kPattern = QStringLiteral("run-");

// When a process started, in clock ticks since boot: with its id it names one process, as ids are
// reused.
QByteArray StartOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The name in brackets may hold blanks; the fields after it are plain.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

QByteArray OwnerText(qint64 pid)
{
    return QByteArray::number(pid) + ' ' + StartOf(pid) + ' ' + QSysInfo::machineHostName().toUtf8();
}

// The program that made the folder is still running on this host.
bool OwnerAlive(const QString& folder)
{
    QFile mark(folder + QLatin1Char('/') + kOwnerMark);
    if (!mark.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = mark.read(512).trimmed();
    const qint64 pid = text.split(' ').value(0).toLongLong();
    return pid > 0 && text == OwnerText(pid);
}

} // namespace

RunWorkspace::RunWorkspace(std::unique_ptr<QTemporaryDir> dir, QString parent)
    : m_dir(std::move(dir)), m_parent(std::move(parent))
{
}

RunWorkspace::~RunWorkspace() = default;

QString RunWorkspace::DataParent()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           product::kMakerName + QLatin1Char('/') + product::kProductName;
}

QString RunWorkspace::TemporaryParent()
{
    return QDir::tempPath() + QLatin1Char('/') + product::kProductName + QLatin1Char('-') +
           QString::number(::getuid());
}

// In the user's data folder rather than the temporary one, which may be cleared at the next start while
// it holds a sheet the final message points to; the temporary folder only when the other cannot be used.
std::unique_ptr<RunWorkspace> RunWorkspace::Make(QString& error, const QString& avoid)
{
    error.clear();
    for (const QString& parent : {DataParent(), TemporaryParent()}) {
        if (parent == avoid || !QDir().mkpath(parent))
            continue;
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto folder =
            std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + kPattern + QStringLiteral("XXXXXX"));
        if (!folder->isValid()) {
            error = folder->errorString();
            continue;
        }
        QFile mark(folder->filePath(kOwnerMark));
        if (!mark.open(QIODevice::WriteOnly) ||
            mark.write(OwnerText(QCoreApplication::applicationPid())) < 0 || !mark.flush()) {
            error = mark.errorString();
            continue;
        }
        return std::unique_ptr<RunWorkspace>(new RunWorkspace(std::move(folder), parent));
    }
    return nullptr;
}

QString RunWorkspace::path() const
{
    return m_dir->path();
}

void RunWorkspace::keep()
{
    m_dir->setAutoRemove(false);
    QFile mark(m_dir->filePath(kKeptMark));
    if (mark.open(QIODevice::WriteOnly))
        mark.close();
}

void RunWorkspace::RemoveAbandoned()
{
    for (const QString& parent : {DataParent(), TemporaryParent()}) {
        const QDir dir(parent);
        for (const QFileInfo& entry : dir.entryInfoList({kPattern + QLatin1Char('*')},
                                                        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString folder = entry.absoluteFilePath();
            // Folders without a mark come from earlier versions, which kept only those holding sheets.
            if (entry.isSymLink() || !QFileInfo::exists(folder + QLatin1Char('/') + kOwnerMark) ||
                QFileInfo::exists(folder + QLatin1Char('/') + kKeptMark) || OwnerAlive(folder))
                continue;
            QDir(folder).removeRecursively();
        }
    }
}

void RunWorkspace::RemoveEmptyParents()
{
    // rmdir removes only an empty folder; the maker's folder may hold what other programs of its keep.
    QDir().rmdir(TemporaryParent());
    QDir().rmdir(DataParent());
    QDir().rmdir(QFileInfo(DataParent()).path());
}
