#pragma once

#include <QString>

class QImage;

// Writes the picture as a JPEG of the given quality (0 to 100) at path, replacing a file there. The JPEG
// is written beside it and renamed over it, so a failed save leaves the old file as it was. Throws
// AppError 5 "Cannot save the image. GDI+ Error:" followed by the writer's error code on failure.
void SaveAsJPG(const QImage& picture, const QString& path, int quality);
