#include "app/cursor_file.h"

#include "base/app_error.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

#include <optional>

namespace {

// The click point of a cursor file's first image (the one an image reader shows), from the file's
// directory: a 6-byte header (0, type 2, count), then 16 bytes per image with the point at bytes 4 to 7.
std::optional<QPoint> CursorHotSpot(const QByteArray& bytes)
{
    constexpr qsizetype kHeader = 6;
    constexpr qsizetype kEntry = 16;
    if (bytes.size() < kHeader + kEntry)
        return std::nullopt;
    const auto word = [&bytes](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    if (word(0) != 0 || word(2) != 2 || word(4) == 0)
        return std::nullopt;
    return QPoint(word(kHeader + 4), word(kHeader + 6));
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
        throw AppError(481, QStringLiteral("Invalid picture"));
    const QPixmap picture = QPixmap::fromImage(image);
    const std::optional<QPoint> hotSpot = CursorHotSpot(bytes);
    if (!hotSpot || !image.rect().contains(*hotSpot))
        return QCursor(picture);
    return QCursor(picture, hotSpot->x(), hotSpot->y());
}
