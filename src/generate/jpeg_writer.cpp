#include "generate/jpeg_writer.h"

#include "base/app_error.h"
#include "paths/file_ops.h"

#include <QFileDevice>
#include <QImage>
#include <QImageWriter>

namespace {

[[noreturn]] void ThrowSaveError(QImageWriter::ImageWriterError code)
{
    throw AppError(AppError::InvalidArgument,
                   QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(int(code)));
}

} // namespace

void SaveAsJPG(const QImage& picture, const QString& path, int quality)
{
    auto code = QImageWriter::DeviceError;
    const paths::FileResult saved = paths::ReplaceFile(path, [&](QFileDevice& file) {
        QImageWriter writer(&file, QByteArrayLiteral("jpeg"));
        writer.setQuality(quality);
        if (writer.write(picture))
            return true;
        // The JPEG library reports a failing device only as an unknown error; the file knows better.
        code = file.error() != QFileDevice::NoError ? QImageWriter::DeviceError : writer.error();
        return false;
    });
    // The file could not be created or finished: the device's fault, in the writer's numbering.
    if (!saved)
        ThrowSaveError(code);
}
