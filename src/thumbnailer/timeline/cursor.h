#pragma once

#include "thumbnailer/media/media_source.h"
#include "thumbnailer/timeline/timeline.h"

#include <atomic>

namespace mtn {

// A reader's place in one open file, on the file's timeline: seeks go by playing time or to a keyframe
// of the timeline, and packets come out with playing times. The timeline is only read; where it was
// sampled (a large MPEG stream), a clock step met in the packets read one after another that it does
// not know sets `surprise`, shared by all readers of the file: the timeline is then read again through.
class Cursor
{
public:
    Cursor(MediaSource& source, const Timeline& timeline, std::atomic<bool>* surprise = nullptr)
        : m_source(source), m_timeline(timeline), m_surprise(surprise)
    {
    }

    MediaSource& source() const { return m_source; }
    // A reader of the file met a clock step the timeline does not know: what is read now is misplaced.
    bool surprised() const { return m_surprise && *m_surprise; }
    const Timeline& timeline() const { return m_timeline; }
    // Counts the seeks: packets read while it stays the same came one after another.
    int seeks() const { return m_seeks; }

    // Lands where the next key packet read is keyframe k of the timeline (or one shortly before it, where
    // the demuxer's seek is coarser). False where the timeline knows no way there.
    bool SeekToKey(int k);
    // Lands where reading meets the keyframe at or before playing time t: that keyframe itself where the
    // keyframes are known; elsewhere a search lands on some packet shortly before t (by the search lead),
    // from which the keyframe at or after t comes first.
    bool SeekBefore(int64_t t);
    // Lands on the first keyframe at or after t, where the demuxer can tell.
    bool SeekAfter(int64_t t);
    bool SeekToByte(int64_t pos);
    void Rewind();

    // The next video packet, its times in playing time. False at the end (see MediaSource).
    bool Next(AVPacket* packet);

private:
    void Jumped();
    void Watch(const AVPacket* packet);

    MediaSource& m_source;
    const Timeline& m_timeline;
    std::atomic<bool>* m_surprise;
    int m_seeks = 0;
    int64_t m_lastPos = -1;
    int64_t m_clock = AV_NOPTS_VALUE, m_clockPos = -1; // of the packet read before
    int64_t m_suspect = AV_NOPTS_VALUE; // a packet's clock that stepped, until the next one confirms it
};

} // namespace mtn
