#pragma once

#include "thumbnailer/timeline/timeline.h"

#include <vector>

namespace mtn {

class MediaSource;

// A forward leap of the clock between two frames longer than this (beyond a frame), or any step back,
// is where recordings were joined: an MPEG stream's frames follow each other with no gap that long.
inline constexpr double kStepSeconds = 0.5;

// The clock a stream carries: a packet's decoding time, else its presentation time.
int64_t ClockOf(const AVPacket* packet);

// Whether the clock stepped from `last` to `clock` between two frames (see kStepSeconds).
bool ClockStepped(int64_t last, int64_t clock, int64_t frameTicks, AVRational timeBase);

// What reading a run of video packets tells.
struct Reading
{
    int packets = 0;
    bool reachedEnd = false;
    int64_t first = AV_NOPTS_VALUE;       // the earliest presentation time
    int64_t end = AV_NOPTS_VALUE;         // where the last frame ends
    int64_t reorder = 0;                  // the most a presentation time ran ahead of its decoding time
    std::vector<Timeline::Keyframe> keys; // the key packets read, in file order
    std::vector<Timeline::Step> steps;    // with findSteps
};

// Reads video packets from where the source stands. maxPackets < 0 reads to the end of the file. Times
// are taken through `mapping`'s steps where given; with findSteps a clock that leaps forward or steps
// back between two packets starts a new stretch, played right after the one before, and all times are
// playing times. Packets an edit list hides do not count.
Reading ReadPackets(MediaSource& source, int64_t frameTicks, int maxPackets,
                    const Timeline* mapping = nullptr, bool findSteps = false);

} // namespace mtn
