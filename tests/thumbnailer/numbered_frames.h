#pragma once

// Reading back clips whose every frame shows its number, and what reading a file costs.
#include "thumbnailer/media/media_source.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <optional>

namespace mtn_test {

// Bytes this process has read from files so far.
inline qint64 BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
    }
    // Without the count a limit on it would pass unchecked.
    qFatal("cannot read the bytes read from /proc/self/io");
}

// Bytes that reading every packet of the file once takes: the file's size where it is intact, more where
// the demuxer reads damaged stretches over again looking for packets.
inline qint64 OneRead(const QString& file)
{
    mtn::ReadGuard guard;
    const qint64 before = BytesRead();
    mtn::MediaSource source(file, &guard, false);
    mtn::PacketPtr packet = mtn::NewPacket();
    while (source.NextVideoPacket(packet.get())) {
    }
    return std::max(BytesRead() - before, QFileInfo(file).size());
}

// The frame number drawn as twelve blocks across the top of a 320x180 picture (white is a 1, lowest bit
// left), read from a picture of width x height whose grey levels `gray(x, y)` gives; none where a block
// is neither clearly white nor clearly black (a damaged or patched-up picture).
template <typename Gray> std::optional<int> NumberOf(int width, int height, Gray gray)
{
    int n = 0;
    const int y = int(18.0 / 180 * height);
    for (int bit = 0; bit < 12; ++bit) {
        const int x = int((bit * 26 + 4 + 13) / 320.0 * width);
        const int level = gray(x, y);
        if (level > 170)
            n |= 1 << bit;
        else if (level > 85)
            return std::nullopt;
    }
    return n;
}

inline std::optional<int> NumberOf(const QImage& cell)
{
    return NumberOf(cell.width(), cell.height(), [&](int x, int y) { return qGray(cell.pixel(x, y)); });
}

} // namespace mtn_test
