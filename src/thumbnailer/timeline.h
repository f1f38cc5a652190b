#pragma once

#include "thumbnailer/ffmpeg_raii.h"

#include <memory>
#include <vector>

namespace mtn {

class MediaSource;
struct ReadGuard;

// Where a video's frames lie in playing time and how a reader reaches them. Built once, when the file is
// first opened; every reader of the file asks this one picture.
struct Timeline
{
    enum class Seek {
        Index,    // by time through the file's own index (MP4, Matroska cues, AVI with its index)
        Built,    // by time through the index the demuxer built reading this one open of the file through
        Search,   // by time, the demuxer searching the file for it (MPEG transport and program streams)
        ByteKeys, // by byte, to the keyframes found reading the file through (clocks that run backwards)
    };
    // From this byte on, playing time = stream time - offset (recordings cut together).
    struct Jump
    {
        int64_t pos;
        int64_t offset;
        int64_t from; // the playing time where this stretch begins
    };

    AVRational timeBase{1, 1};
    int64_t start = 0; // the span in playing time: the first frame to the end of the last one
    int64_t end = 0;
    Seek seek = Seek::Search;
    // Presentation times of the keyframes within the span, in order; empty when they are not known
    // beforehand (Seek::Search). With Seek::ByteKeys, keyPositions holds their bytes.
    std::vector<int64_t> keyTimes;
    std::vector<int64_t> keyPositions;
    std::vector<Jump> jumps; // in byte order; empty when the clock runs straight on
    // How far a seek by time aims before the time asked for where it lands on any packet by its
    // decoding time (MPEG streams), which runs behind the presentation time where frames are reordered
    // (B-frames). 0 where seeks land on keyframes.
    int64_t searchLead = 0;

    bool knowsKeyframes() const { return !keyTimes.empty(); }
    bool seeksLandOnKeyframes() const { return searchLead == 0; }
    // Other opens of the file can seek as this one does.
    bool shared() const { return seek != Seek::Built; }
    // The playing time of a packet read at byte pos with stream time t.
    int64_t Playing(int64_t pos, int64_t t) const;
    // The stream time a search must aim at to reach playing time t, across forward jumps.
    int64_t Stream(int64_t t) const;
};

// What reading a file's packets tells beyond its timeline.
struct TimelineFacts
{
    std::shared_ptr<const Timeline> timeline;
    double frameRate = 0; // corrected where the header states a wrong one; 0 when not known
    bool readThrough = false;
    int64_t statedEnd = AV_NOPTS_VALUE; // where the header says the video ends, in stream time
};

// Finds the span the video really covers, its keyframes and clock jumps: a stated duration is checked
// against the last packets, an MPEG stream's clock is sampled across the file for jumps, and a file
// that cannot be sought is read through once, without decoding. Leaves the source at no particular
// place. Throws MediaError when no video packet has a time.
TimelineFacts ReadTimeline(MediaSource& source, double frameRate, const ReadGuard& guard);

} // namespace mtn
