#pragma once

#include <QCursor>
#include <QString>

// Loads a pointer image from a file. A cursor file (.CUR) keeps the click point its header gives for
// the image shown; any other picture gets the middle of the image. Throws an AppError when the file
// cannot be read or holds no picture.
QCursor LoadCursorFile(const QString& path);
