#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QImage>
#include <QString>

#include "thumbnailer/sheet/options.h"
#include "thumbnailer/sheet/sheet_record.h"

namespace mtn {

// A sheet being written: a new temporary file in the target's folder, registered so that a termination
// signal removes it. Write puts the data on the disk, Commit renames it over the target and flushes the
// folder, so that a crash or power loss leaves the old sheet or the new one, never a short one.
// Destroying it uncommitted removes it.
class SheetFile
{
public:
    explicit SheetFile(const QString& target); // throws MediaError
    ~SheetFile();
    SheetFile(const SheetFile&) = delete;
    SheetFile& operator=(const SheetFile&) = delete;

    QFile& file() { return m_file; }
    void Write(QByteArrayView data); // throws MediaError with the system's error

    enum class Existing { Replace, Keep };
    // Puts the sheet at target, a name in the same folder. With Keep only when nothing is there: false when
    // something is, and the sheet stays uncommitted. Throws MediaError on any other failure.
    bool CommitAt(const QString& target, Existing existing);

private:
    QString m_name; // of the temporary file
    QFile m_file;
    bool m_committed = false;
};

// The sheet as a JPEG. Throws MediaError.
QByteArray EncodeSheet(const QImage& sheet, int quality);

// Makes --tree's folders, writes the sheet under a temporary name and puts it at the first name
// FindPlace gives. A free name is claimed so that a sheet another mtn puts there meanwhile stays. Returns
// the name. Throws MediaError; nothing is left behind then.
QString PutSheet(const QByteArray& jpeg, const QString& video, const Options& options,
                 const SheetRecord& record);

// From now on SIGTERM, SIGINT and SIGHUP remove the temporary file of a sheet being written before the
// process ends, and so does emptyFolder (a folder of the process's own, when given). Call once, before any
// other thread starts.
void InstallTerminationCleanup(const QByteArray& emptyFolder = {});

} // namespace mtn
