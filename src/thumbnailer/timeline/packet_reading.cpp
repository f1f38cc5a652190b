/*
 * Reads video packets in file order and works out what they tell: their span, keyframes and most
 * reordering, and on request where the clock steps between joined recordings. ClockOf picks the
 * clock a packet carries and ClockStepped judges two clocks in a row. ReadPackets keeps an offset
 * that grows at each step, so each later stretch plays right after the one before.
 */
#include "thumbnailer/timeline/packet_reading.h"

#include "thumbnailer/media/media_source.h"

#include <algorithm>

namespace mtn {

int64_t ClockOf(const AVPacket* packet)
{
    // Decoding times follow packet order; presentation times of reordered frames do not.
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

bool ClockStepped(int64_t last, int64_t clock, int64_t frameTicks, AVRational timeBase)
{
    if (last == AV_NOPTS_VALUE || clock == AV_NOPTS_VALUE)
        return false;
    // Half a second in the stream's time base, 45000 ticks at 1/90000. Forward, the gap must pass
    // one frame plus that; back, any drop of more than a quarter frame (at least one tick) counts,
    // so with 3600-tick frames a drop of 901 does.
    const int64_t leap = av_rescale_q(int64_t(kStepSeconds * 1000), AVRational{1, 1000}, timeBase);
    return clock - last > frameTicks + leap || clock < last - std::max<int64_t>(1, frameTicks / 4);
}

Reading ReadPackets(MediaSource& source, int64_t frameTicks, int maxPackets, const Timeline* mapping,
                    bool findSteps)
{
    Reading r;
    const AVRational timeBase = source.video()->time_base;
    int64_t offset = 0;
    int64_t lastClock = AV_NOPTS_VALUE, clockPos = -1; // the last clock read, and where
    int64_t lastEnd = AV_NOPTS_VALUE;
    int64_t lastPos = -1;
    // Where the clock has run without a step since: the bytes it takes a tick.
    int64_t runPos = -1, runClock = AV_NOPTS_VALUE;
    // A step taken on one packet is undone when the next one goes on from the clock before it: a packet
    // with a damaged time, not recordings joined.
    struct
    {
        bool active = false;
        int64_t offset = 0, lastClock = 0;
    } tentative;
    PacketPtr packet = NewPacket();
    while (maxPackets < 0 || r.packets < maxPackets) {
        if (!source.NextVideoPacket(packet.get())) {
            r.reachedEnd = true;
            return r;
        }
        // Damaged packets count against maxPackets too.
        ++r.packets;
        if (packet->pos >= 0)
            lastPos = packet->pos;
        if (mapping) {
            packet->pts = mapping->Playing(lastPos, packet->pts);
            packet->dts = mapping->Playing(lastPos, packet->dts);
        }
        // A damaged packet's times tell nothing.
        if (packet->flags & AV_PKT_FLAG_CORRUPT)
            continue;
        const int64_t clock = ClockOf(packet.get());
        if (findSteps && clock != AV_NOPTS_VALUE && packet->pos >= 0) {
            // The step taken on the packet before is undone when this one steps away from the
            // stepped clock but not from the clock before it; lastClock goes back so the checks
            // below compare with the clock before the step.
            if (tentative.active && ClockStepped(lastClock, clock, frameTicks, timeBase) &&
                !ClockStepped(tentative.lastClock, clock, frameTicks, timeBase)) {
                r.steps.pop_back();
                offset = tentative.offset;
                lastClock = tentative.lastClock;
            }
            tentative.active = false;
            // A leap forward across bytes that held the frames of that time is data lost, not a join.
            const bool lost = clock > lastClock && runClock != AV_NOPTS_VALUE && lastClock > runClock &&
                              double(packet->pos - clockPos) >= 0.5 * double(clockPos - runPos) /
                                                                    double(lastClock - runClock) *
                                                                    double(clock - lastClock - frameTicks);
            // The run since the last step gives bytes a tick. `lost` needs the gap's bytes to
            // reach half of that times the ticks past one frame: at 100 bytes a tick and a leap
            // 90000 ticks past a frame, 4,500,000 bytes.
            if (ClockStepped(lastClock, clock, frameTicks, timeBase) && !lost) {
                tentative = {true, offset, lastClock};
                // This packet then plays one frame after the last: lastClock 1000, offset 0, clock
                // 91000 and frameTicks 3600 give offset 86400, so 91000 plays at 4600. Offsets add
                // up over steps.
                offset = clock - (lastClock - offset) - frameTicks;
                r.steps.push_back({packet->pos, offset, lastEnd});
                // The run restarts here, so later gaps are judged by this stretch's own bytes a
                // tick.
                runPos = packet->pos;
                runClock = clock;
            }
            // The first timed packet starts the first run.
            if (runClock == AV_NOPTS_VALUE) {
                runPos = packet->pos;
                runClock = clock;
            }
        }
        if (clock != AV_NOPTS_VALUE) {
            lastClock = clock;
            clockPos = packet->pos >= 0 ? packet->pos : clockPos;
        }
        if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
            r.reorder = std::max(r.reorder, packet->pts - packet->dts);
        int64_t t = PacketTime(packet.get());
        if (t == AV_NOPTS_VALUE || (packet->flags & AV_PKT_FLAG_DISCARD))
            continue;
        t -= offset;
        if (packet->flags & AV_PKT_FLAG_KEY)
            r.keys.push_back({t, packet->pos});
        const int64_t ends = t + (packet->duration > 0 ? packet->duration : frameTicks);
        if (r.first == AV_NOPTS_VALUE || t < r.first)
            r.first = t;
        if (r.end == AV_NOPTS_VALUE || ends > r.end)
            r.end = ends;
        // The furthest end so far; a step met later records it as where its stretch begins.
        lastEnd = std::max(lastEnd == AV_NOPTS_VALUE ? ends : lastEnd, ends);
    }
    return r;
}

} // namespace mtn
