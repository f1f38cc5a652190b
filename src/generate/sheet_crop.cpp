#include "generate/sheet_crop.h"

#include "base/app_error.h"
#include "base/error_trap.h"
#include "generate/jpeg_writer.h"
#include "paths/file_ops.h"

#include <QImage>
#include <QImageReader>

namespace {

constexpr int kCropQuality = 100;

QImage LoadPicture(const QString& path)
{
    if (!paths::IsExistingFile(path))
        throw AppError::fileNotFound();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    if (picture.isNull())
        throw AppError::invalidPicture();
    return picture;
}

} // namespace

void cropImage(const QString& path, Dialogs& dialogs)
{
    ErrorTrap trap(dialogs, HandlerLocation(QStringLiteral("modCrop"), QStringLiteral("cropImage")));
    // Lines 100 to 106, 110 and 116 set up the window's drawing surfaces; an image needs none of that.
    QImage sheet;
    // Going on after a failed load would save whatever was loaded before under this name.
    if (!trap.Step(108, [&] { sheet = LoadPicture(path); }))
        return;
    if (sheet.height() <= paths::kBandRows)
        return;
    QImage cropped;
    if (!trap.Step(118, [&] {
            cropped = sheet.copy(0, paths::kBandRows, sheet.width(), sheet.height() - paths::kBandRows);
            if (cropped.isNull())
                throw AppError::outOfMemory();
        }))
        return; // nothing to save
    trap.Step(122, [&] { SaveAsJPG(cropped, path, kCropQuality); });
}
