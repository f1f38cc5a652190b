#include "thumbnailer/timeline/cursor.h"

#include "thumbnailer/timeline/packet_reading.h"

namespace mtn {

bool Cursor::SeekToKey(int k)
{
    const Timeline& tl = m_timeline;
    if (k < 0 || k >= int(tl.keys.size()))
        return false;
    const Timeline::Keyframe& key = tl.keys[size_t(k)];
    Jumped();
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
    Jumped();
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
    Jumped();
    return m_source.SeekAfter(tl.Stream(t));
}

bool Cursor::SeekToByte(int64_t pos)
{
    Jumped();
    return m_source.SeekToByte(pos);
}

void Cursor::Rewind()
{
    Jumped();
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
    Watch(packet);
    return true;
}

void Cursor::Jumped()
{
    ++m_seeks;
    m_lastPos = m_clockPos = -1;
    m_clock = m_suspect = AV_NOPTS_VALUE;
}

// A step the timeline knows is gone from the playing times; one left over, lasting past the packet after
// it (a damaged packet's time does not) and not across bytes that held its frames, was missed.
void Cursor::Watch(const AVPacket* packet)
{
    const Timeline& tl = m_timeline;
    const int64_t clock = ClockOf(packet);
    // Only MPEG streams carry a clock that runs on in decoding order and may step.
    const bool mpeg = (m_source.format()->iformat->flags & AVFMT_TS_DISCONT) != 0;
    if (!m_surprise || !mpeg || tl.access != Timeline::Access::Search || clock == AV_NOPTS_VALUE ||
        packet->pos < 0 || (packet->flags & AV_PKT_FLAG_CORRUPT))
        return;
    if (m_suspect != AV_NOPTS_VALUE) {
        if (!ClockStepped(m_suspect, clock, tl.frameTicks, tl.timeBase))
            *m_surprise = true;
        m_suspect = AV_NOPTS_VALUE;
    } else if (ClockStepped(m_clock, clock, tl.frameTicks, tl.timeBase) &&
               !DataLost(tl, m_source.size(), packet->pos - m_clockPos, clock - m_clock)) {
        m_suspect = clock;
    }
    m_clock = clock;
    m_clockPos = packet->pos;
}

} // namespace mtn
