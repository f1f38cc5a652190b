#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"

#include <memory>
#include <vector>

namespace mtn {

class MediaSource;
struct ReadGuard;

// Where a video's frames lie in playing time and how a reader reaches them. Built once, when the file is
// first opened (ReadTimeline); every reader of the file asks this one picture and none changes it.
struct Timeline
{
    // How a reader reaches a place in the file, from the surest to the least sure.
    enum class Access {
        Index,      // the file's own index: to a keyframe by its index time (MP4, Matroska cues, AVI index)
        BuiltIndex, // the index this open of the file built reading it through: only this open can use it
        Search,     // the demuxer searches the file for a time: MPEG streams too large to read through, and
                    // files without an index whose demuxer finds times anywhere (Matroska without cues)
        Bytes,      // by byte, to keyframes found reading the file through (a clock that runs back)
        Sequential, // only in order from the start (packets without times, a clock back and forth)
    };
    // A keyframe: when it is shown, and where it lies.
    struct Keyframe
    {
        int64_t time; // presentation time, in playing time; estimated where keyError > 0
        int64_t pos;  // its first byte; -1 when not known
    };
    // From byte `pos` on, playing time = stream time - offset (recordings cut together).
    struct Step
    {
        int64_t pos;
        int64_t offset;
        int64_t from; // the playing time where this stretch begins
    };

    AVRational timeBase{1, 1};
    int64_t frameTicks = 1; // one frame's length, rounded; 25 fps where the stream states no rate
    int64_t start = 0;      // the span in playing time: the first frame shown to the end of the last one
    int64_t end = 0;
    Access access = Access::Search;
    // The keyframes within the span, in order of time; empty where they are not known beforehand.
    std::vector<Keyframe> keys;
    // How far a keyframe's time may lie from the one given: an index holds decoding times, from which the
    // presentation times are estimated (exactly where the encoder gave decoding times as most do, short
    // by the pictures shown before an open GOP's keyframe elsewhere). 0: exact.
    int64_t keyError = 0;
    std::vector<Step> steps; // in byte order; empty when the clock runs straight on
    // The packets tell decoding times only (an AVI): frames are shown in the order the decoder gives them
    // out, at the decoding times of the packets in order.
    bool timedByOrder = false;
    // How far a search by time aims before the time asked for where it lands on any packet by its
    // decoding time (MPEG streams), which runs behind the presentation time where frames are reordered
    // (B-frames). 0 where searches land on keyframes.
    int64_t searchLead = 0;

    bool knowsKeyframes() const { return !keys.empty(); }
    bool seeksLandOnKeyframes() const { return searchLead == 0; }
    // Other opens of the file can seek as this one does.
    bool shared() const { return access != Access::BuiltIndex; }
    bool seekable() const { return access != Access::Sequential; }
    // The playing time of a packet read at byte pos with stream time t.
    int64_t Playing(int64_t pos, int64_t t) const;
    // The stream time a search must aim at to reach playing time t, across forward steps.
    int64_t Stream(int64_t t) const;
    // The last keyframe shown at or before t (the first one where none is), -1 without keyframes.
    int KeyAtOrBefore(int64_t t) const;
    // The first keyframe shown at or after t; keys.size() where none is.
    int KeyAtOrAfter(int64_t t) const;
    // The keyframe a key packet read is: by its byte where known, else by its time.
    int KeyOf(int64_t pos, int64_t t) const;
};

// Keyframes lie at most this far apart in all but odd streams: a search this far before a time meets a
// keyframe at or before it.
inline int64_t LongestKeyGap(const Timeline& timeline)
{
    return av_rescale_q(12, AVRational{1, 1}, timeline.timeBase);
}

// Whether two packets `bytes` apart, the later one's clock `ticks` ahead of any before it, have data lost
// between them rather than a still stretch (a screen recording sends no frames while nothing changes): a
// gap of more than half a second whose bytes hold at least half of what the stream takes for that time.
bool DataLost(const Timeline& timeline, int64_t fileSize, int64_t bytes, int64_t ticks);

// What reading a file's packets tells beyond its timeline.
// The rate taken for a stream that states none, for a frame's length and the number of frames.
inline double RateOrAssumed(double frameRate)
{
    return frameRate > 0 ? frameRate : 25.0;
}

struct TimelineFacts
{
    std::shared_ptr<const Timeline> timeline;
    double frameRate = 0; // corrected where the header states a wrong one; 0 when not known
    bool readThrough = false;
    int64_t statedEnd = AV_NOPTS_VALUE; // where the header says the video ends, in stream time
};

// How far reading a timeline goes for exactness.
struct TimelineReading
{
    // An MPEG stream up to this size whose shares are long enough to hold keyframes is read through:
    // that costs little more than sampling its clock, and tells every clock step and keyframe exactly
    // for seeking per cell. Where shares are shorter one pass reads it anyway, finding any step on the way.
    int64_t throughBytes = 0;
    int cells = 1;
    bool always = false; // every file is read through (a reader met a clock step the samples missed)
};

// Finds the span the video really covers, its keyframes and clock steps, in phases: the first frames
// shown, how the file can be reached, its keyframes, its end checked against the packets there, and an
// MPEG stream's clock steps. A file that cannot be sought or whose packets contradict each other is read
// through once, without decoding, and so is a short MPEG stream (see TimelineReading). Leaves the source
// at no particular place. Throws MediaError when no video packet can be read.
TimelineFacts ReadTimeline(MediaSource& source, double frameRate, const ReadGuard& guard,
                           const TimelineReading& reading);

} // namespace mtn
