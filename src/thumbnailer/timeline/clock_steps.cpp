#include "thumbnailer/timeline/clock_steps.h"

#include "thumbnailer/media/media_source.h"
#include "thumbnailer/timeline/packet_reading.h"

#include <algorithm>
#include <optional>

namespace mtn {

namespace {

// Byte positions at which the clock is sampled (one every few megabytes, within bounds), and what one
// sample may read.
constexpr int64_t kMinSamples = 8;
constexpr int64_t kMaxSamples = 24;
constexpr int64_t kBytesPerSample = 4 << 20;
constexpr int64_t kSampleBytes = 256 << 10;
// A stretch suspected of a step is halved until it is this short, then read packet by packet.
constexpr int64_t kNarrowBytes = 256 << 10;
// How far the clock may run ahead of or behind its bytes between two samples before a step is suspected:
// more than a stream's bitrate wanders over the few megabytes between them.
constexpr int64_t kSuspectSeconds = 3;

struct Sample
{
    int64_t pos = -1; // of the first video packet read after the byte seek
    int64_t clock = AV_NOPTS_VALUE;
};

Sample SampleAt(MediaSource& source, int64_t pos)
{
    Sample s;
    if (!source.SeekToByte(pos))
        return s;
    source.LimitReading(kSampleBytes);
    PacketPtr packet = NewPacket();
    for (int i = 0; i < 64 && source.NextVideoPacket(packet.get()); ++i) {
        const int64_t clock = ClockOf(packet.get());
        if (clock != AV_NOPTS_VALUE && packet->pos >= 0) {
            s = {packet->pos, clock};
            break;
        }
    }
    source.LimitReading(-1);
    return s;
}

enum class Between { None, Forward, Back };

// The exact place of a step between two samples a short way apart: packets read from the first.
Between StepBetween(MediaSource& source, Sample from, Sample to, int64_t frameTicks, Timeline::Step& step)
{
    if (!source.SeekToByte(from.pos))
        return Between::None;
    source.LimitReading(to.pos - from.pos + kSampleBytes);
    const Reading read = ReadPackets(source, frameTicks, -1, nullptr, true);
    source.LimitReading(-1);
    if (read.steps.empty())
        return Between::None;
    step = read.steps.front();
    return step.offset > 0 ? Between::Forward : Between::Back;
}

} // namespace

bool FindClockSteps(MediaSource& source, int64_t frameTicks, std::vector<Timeline::Step>& steps)
{
    const int64_t size = source.size();
    if (size <= 0)
        return true;
    std::vector<Sample> samples;
    const int64_t count = std::clamp(size / kBytesPerSample, kMinSamples, kMaxSamples);
    for (int64_t i = 0; i < count; ++i) {
        const Sample s = SampleAt(source, size * i / count);
        if (s.clock == AV_NOPTS_VALUE || (!samples.empty() && s.pos <= samples.back().pos))
            continue;
        if (!samples.empty() && s.clock < samples.back().clock)
            return false;
        samples.push_back(s);
    }
    if (samples.size() < 3)
        return true;
    std::vector<double> rates; // clock ticks a byte
    for (size_t i = 1; i < samples.size(); ++i)
        rates.push_back(double(samples[i].clock - samples[i - 1].clock) /
                        double(samples[i].pos - samples[i - 1].pos));
    std::nth_element(rates.begin(), rates.begin() + long(rates.size() / 2), rates.end());
    const double rate = rates[rates.size() / 2];
    const double suspect = double(av_rescale_q(kSuspectSeconds, AVRational{1, 1}, source.video()->time_base));
    auto excess = [&](const Sample& a, const Sample& b) {
        return double(b.clock - a.clock) - rate * double(b.pos - a.pos);
    };
    int64_t offset = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        Sample a = samples[i - 1], b = samples[i];
        // Ahead of its bytes: a leap forward or a stretch of lower bitrate; behind: a step back or one of
        // higher bitrate. The half that runs further off holds it.
        const double sign = excess(a, b) < 0 ? -1 : 1;
        if (sign * excess(a, b) <= suspect)
            continue;
        while (b.pos - a.pos > kNarrowBytes) {
            const Sample m = SampleAt(source, a.pos + (b.pos - a.pos) / 2);
            if (m.clock == AV_NOPTS_VALUE || m.pos <= a.pos || m.pos >= b.pos)
                break;
            if (sign * excess(a, m) >= sign * excess(m, b))
                b = m;
            else
                a = m;
        }
        Timeline::Step step{};
        const Between found = StepBetween(source, a, b, frameTicks, step);
        if (found == Between::Back)
            return false;
        if (found == Between::Forward) {
            offset += step.offset;
            step.from -= offset - step.offset;
            step.offset = offset;
            steps.push_back(step);
        }
    }
    return true;
}

} // namespace mtn
