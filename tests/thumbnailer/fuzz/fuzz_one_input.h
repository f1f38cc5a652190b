#pragma once

#include "thumbnailer/sheet/sheet_maker.h"
#include "thumbnailer/sheet/sheet_painter.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace mtn {

// Writes the bytes to path and makes a small sheet of them in memory. Returns whether a sheet came out;
// a MediaError (the file gets no sheet) is an expected outcome.
inline bool FuzzOneInput(const QString& path, const QByteArray& bytes, int width = 240)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(bytes);
    }
    Options options;
    options.columns = 3;
    options.rows = 2;
    options.width = width;
    options.workers = bytes.isEmpty() ? 1 : 1 + (bytes.back() & 1); // both the one- and two-reader paths
    try {
        const GrabbedVideo grabbed = GrabVideo(path, options);
        const QImage sheet = DrawSheet(grabbed.layout, grabbed.facts, grabbed.shots, true);
        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        QImageWriter(&jpeg, "jpeg").write(sheet);
        return !sheet.isNull();
    } catch (const MediaError&) {
        return false;
    }
}

} // namespace mtn
