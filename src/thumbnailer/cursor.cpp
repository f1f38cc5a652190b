#include "thumbnailer/cursor.h"

namespace mtn {

bool Cursor::SeekToKey(int k)
{
    const Timeline& tl = m_timeline;
    if (k < 0 || k >= int(tl.keys.size()))
        return false;
    const Timeline::Keyframe& key = tl.keys[size_t(k)];
    m_lastPos = -1;
    switch (tl.access) {
    case Timeline::Access::Index: {
        // Demuxers seek by presentation time, turned into their index's own times in their own ways (an
        // MP4 reader subtracts the reordering delay): halfway to the next keyframe lands on this one.
        const int64_t next = size_t(k) + 1 < tl.keys.size() ? tl.keys[size_t(k) + 1].time : tl.end;
        return m_source.SeekBefore(key.time + std::max<int64_t>(0, next - key.time) / 2);
    }
    case Timeline::Access::BuiltIndex:
        // The index was built from these very packets: its times are theirs.
        return m_source.SeekBefore(key.time);
    case Timeline::Access::Bytes:
        return key.pos >= 0 && m_source.SeekToByte(key.pos);
    case Timeline::Access::Search:
    case Timeline::Access::Sequential:
        break;
    }
    return false;
}

bool Cursor::SeekBefore(int64_t t)
{
    const Timeline& tl = m_timeline;
    if (tl.knowsKeyframes())
        return SeekToKey(tl.KeyAtOrBefore(t));
    if (tl.access != Timeline::Access::Search)
        return false;
    m_lastPos = -1;
    return m_source.SeekBefore(tl.Stream(t) - tl.searchLead);
}

bool Cursor::SeekAfter(int64_t t)
{
    const Timeline& tl = m_timeline;
    if (tl.knowsKeyframes()) {
        const int k = tl.KeyAtOrAfter(t);
        return k < int(tl.keys.size()) && SeekToKey(k);
    }
    if (tl.access != Timeline::Access::Search)
        return false;
    m_lastPos = -1;
    return m_source.SeekAfter(tl.Stream(t));
}

void Cursor::Rewind()
{
    m_lastPos = -1;
    m_source.Rewind();
}

bool Cursor::Next(AVPacket* packet)
{
    if (!m_source.NextVideoPacket(packet))
        return false;
    if (!m_timeline.steps.empty()) {
        // A packet the parser gives out at the end of the file has no place of its own: it lies after the
        // one before.
        if (packet->pos >= 0)
            m_lastPos = packet->pos;
        packet->pts = m_timeline.Playing(m_lastPos, packet->pts);
        packet->dts = m_timeline.Playing(m_lastPos, packet->dts);
    }
    return true;
}

} // namespace mtn
