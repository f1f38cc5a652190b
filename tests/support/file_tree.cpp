/*
 * Builds real file trees below a root for tests and strips that root from result paths; MakeTree
 * stops at the first entry it cannot make, leaving earlier ones in place.
 */
#include "support/file_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool MakeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        // Each file holds its own relative path as content, e.g. "A/x.avi" holds those seven
        // bytes.
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) != entry.toUtf8().size())
            return false;
    }
    return true;
}

QStringList RelativeTo(const QString& root, const QStringList& paths)
{
    QStringList out;
    const QString prefix = root + QLatin1Char('/');
    for (const QString& path : paths)
        out << (path.startsWith(prefix) ? path.mid(prefix.size()) : path);
    return out;
}
