#include "app/cursor_file.h"

#include "base/app_error.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <optional>

namespace {

// The click point of a cursor file's first image (the one an image reader shows), from the file's
// directory: a 6-byte header (0, type 2, count), then 16 bytes per image with the point at bytes 4 to 7.
std::optional<QPoint> CursorHotSpot(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 reserved = 0, type = 0, count = 0, x = 0, y = 0;
    quint32 sizeAndColours = 0; // width, height, colours, reserved: one byte each
    in >> reserved >> type >> count >> sizeAndColours >> x >> y;
    if (in.status() != QDataStream::Ok || reserved != 0 || type != 2 || count == 0)
        return std::nullopt;
    return QPoint(x, y);
}

} // namespace

QCursor LoadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(AppError::PermissionDenied, QStringLiteral("Permission denied"));
    const QByteArray bytes = file.readAll();
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        throw AppError::invalidPicture();
    const QPixmap picture = QPixmap::fromImage(image);
    const std::optional<QPoint> hotSpot = CursorHotSpot(bytes);
    if (!hotSpot || !image.rect().contains(*hotSpot))
        return QCursor(picture);
    return QCursor(picture, hotSpot->x(), hotSpot->y());
}
