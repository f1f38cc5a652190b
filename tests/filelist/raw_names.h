#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names made from raw bytes, as other programs leave them: bytes that are not valid in the file system's
// encoding cannot be written through a QString.

// The path of rawName in folder, as bytes.
inline QByteArray RawPath(const QString& folder, const QByteArray& rawName)
{
    return QFile::encodeName(folder) + '/' + rawName;
}

[[nodiscard]] inline bool MakeRawFile(const QString& folder, const QByteArray& rawName)
{
    const int fd = ::open(RawPath(folder, rawName).constData(), O_CREAT | O_WRONLY, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

[[nodiscard]] inline bool MakeRawFolder(const QString& folder, const QByteArray& rawName)
{
    return ::mkdir(RawPath(folder, rawName).constData(), 0755) == 0;
}

// A temporary folder whose clean-up also reaches names that are not text and paths past the platform's
// limit, which QTemporaryDir's own cannot.
class ScratchDir : public QTemporaryDir
{
public:
    ScratchDir() { setAutoRemove(false); }
    ~ScratchDir() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path()}); }
};
