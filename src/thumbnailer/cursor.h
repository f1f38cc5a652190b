#pragma once

#include "thumbnailer/media_source.h"
#include "thumbnailer/timeline.h"

namespace mtn {

// A reader's place in one open file, on the file's timeline: seeks go by playing time or to a keyframe
// of the timeline, and packets come out with playing times. The timeline is only read.
class Cursor
{
public:
    Cursor(MediaSource& source, const Timeline& timeline) : m_source(source), m_timeline(timeline) {}

    MediaSource& source() const { return m_source; }
    const Timeline& timeline() const { return m_timeline; }

    // Lands where the next key packet read is keyframe k of the timeline (or one shortly before it, where
    // the demuxer's seek is coarser). False where the timeline knows no way there.
    bool SeekToKey(int k);
    // Lands where reading meets the keyframe at or before playing time t: that keyframe itself where the
    // keyframes are known; elsewhere a search lands on some packet shortly before t (by the search lead),
    // from which the keyframe at or after t comes first.
    bool SeekBefore(int64_t t);
    // Lands on the first keyframe at or after t, where the demuxer can tell.
    bool SeekAfter(int64_t t);
    void Rewind();

    // The next video packet, its times in playing time. False at the end (see MediaSource).
    bool Next(AVPacket* packet);

private:
    MediaSource& m_source;
    const Timeline& m_timeline;
    int64_t m_lastPos = -1;
};

} // namespace mtn
