#include "generate/jpeg_writer.h"

#include "base/app_error.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace {

[[noreturn]] void ThrowSaveError(QImageWriter::ImageWriterError code)
{
    throw AppError(AppError::InvalidArgument,
                   QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(int(code)));
}

} // namespace

void SaveAsJPG(const QImage& picture, const QString& path, int quality)
{
    QSaveFile file(path);
    // The file could not be created or finished: the device's fault, in the writer's numbering.
    if (!file.open(QIODevice::WriteOnly))
        ThrowSaveError(QImageWriter::DeviceError);
    QImageWriter writer(&file, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    if (!writer.write(picture)) {
        // The JPEG library reports a failing device only as an unknown error; the file knows better.
        const auto code = file.error() != QFileDevice::NoError ? QImageWriter::DeviceError : writer.error();
        file.cancelWriting();
        ThrowSaveError(code);
    }
    if (!file.commit())
        ThrowSaveError(QImageWriter::DeviceError);
}
