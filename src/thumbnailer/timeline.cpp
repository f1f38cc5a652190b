#include "thumbnailer/timeline.h"

#include "thumbnailer/media_source.h"

#include <algorithm>
#include <cmath>

namespace mtn {

namespace {

// Packets read after the seek to the stated end before the tail counts as longer than stated.
constexpr int kTailPackets = 4096;

// Byte positions at which an MPEG stream's clock is sampled for jumps (one every few megabytes, within
// bounds), and what one sample may read.
constexpr int64_t kMinSamples = 8;
constexpr int64_t kMaxSamples = 24;
constexpr int64_t kBytesPerSample = 4 << 20;
constexpr int64_t kSampleBytes = 256 << 10;
// A stretch suspected of a jump is halved until it is this short, then read packet by packet.
constexpr int64_t kNarrowBytes = 256 << 10;

// A clock leaping forward by more than this between two video packets has jumped: no video stream
// leaves seconds between two frames in a stream that carries a clock reference every 100 ms.
constexpr int64_t kLeapSeconds = 3;

int64_t LeapTicks(AVRational timeBase)
{
    return av_rescale_q(kLeapSeconds, AVRational{1, 1}, timeBase);
}

// The clock a stream carries: a packet's decoding time, else its presentation time.
int64_t ClockOf(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

struct Reading
{
    int packets = 0;
    bool reachedEnd = false;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    int64_t reorder = 0;           // the most a packet's presentation time ran ahead of its decoding time
    std::vector<int64_t> keyTimes; // of the key packets read, in file order
    std::vector<int64_t> keyPositions;
    std::vector<Timeline::Jump> jumps; // when asked for
};

// Reads video packets from where the source stands, noting the earliest time and where the last frame
// ends. maxPackets < 0 reads to the end of the file. With findJumps, a clock that leaps forward or steps
// back between two packets starts a new stretch, played right after the one before, and all times are
// playing times.
Reading ReadPackets(MediaSource& source, int64_t frameTicks, int maxPackets, bool findJumps = false)
{
    Reading r;
    const AVRational timeBase = source.video()->time_base;
    const int64_t leap = LeapTicks(timeBase);
    const int64_t stepBack = av_rescale_q(1, AVRational{1, 1}, timeBase);
    int64_t offset = 0;
    int64_t lastClock = AV_NOPTS_VALUE;
    int64_t lastEnd = AV_NOPTS_VALUE;
    PacketPtr packet = NewPacket();
    while (maxPackets < 0 || r.packets < maxPackets) {
        if (!source.NextVideoPacket(packet.get())) {
            r.reachedEnd = true;
            return r;
        }
        ++r.packets;
        const int64_t clock = ClockOf(packet.get());
        if (findJumps && clock != AV_NOPTS_VALUE && lastClock != AV_NOPTS_VALUE && packet->pos >= 0 &&
            (clock - lastClock > leap || clock < lastClock - stepBack)) {
            offset = clock - (lastClock - offset) - frameTicks;
            r.jumps.push_back({packet->pos, offset, lastEnd});
        }
        if (clock != AV_NOPTS_VALUE)
            lastClock = clock;
        if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
            r.reorder = std::max(r.reorder, packet->pts - packet->dts);
        int64_t t = PacketTime(packet.get());
        if (t == AV_NOPTS_VALUE)
            continue;
        t -= offset;
        if (packet->flags & AV_PKT_FLAG_KEY) {
            r.keyTimes.push_back(t);
            r.keyPositions.push_back(packet->pos);
        }
        const int64_t ends = t + (packet->duration > 0 ? packet->duration : frameTicks);
        if (r.first == AV_NOPTS_VALUE || t < r.first)
            r.first = t;
        if (r.end == AV_NOPTS_VALUE || ends > r.end)
            r.end = ends;
        lastEnd = std::max(lastEnd == AV_NOPTS_VALUE ? ends : lastEnd, ends);
    }
    return r;
}

// Whether the packets tell their own times wherever reading starts, which is what seeking without an
// index needs: a jump to the middle of the file finds times near the middle of the span. An AVI without
// its index numbers its packets from where reading began instead. Jumping by bytes reads next to
// nothing, where a seek by time in such a file would read all of it.
bool TimesFoundAnywhere(MediaSource& source, int64_t start, int64_t end)
{
    const int64_t size = source.size();
    if (size <= 0 || !source.SeekToByte(size / 2))
        return false;
    PacketPtr packet = NewPacket();
    for (int i = 0; i < 64 && source.NextVideoPacket(packet.get()); ++i) {
        const int64_t t = PacketTime(packet.get());
        if (t != AV_NOPTS_VALUE)
            return t > start + (end - start) / 5 && t < end - (end - start) / 5;
    }
    return false;
}

// The times in [start, end), sorted, each once.
std::vector<int64_t> Within(std::vector<int64_t> times, int64_t start, int64_t end)
{
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    times.erase(std::remove_if(times.begin(), times.end(), [&](int64_t t) { return t < start || t >= end; }),
                times.end());
    return times;
}

// How far presentation times run ahead of decoding times (B-frames), from the first packet: an index
// holds decoding times, frames are shown, chosen and compared by presentation times.
int64_t ReorderDelay(MediaSource& source)
{
    const AVIndexEntry* first = avformat_index_get_entry(source.video(), 0);
    PacketPtr packet = NewPacket();
    if (first && source.SeekTo(first->timestamp) && source.NextVideoPacket(packet.get()) &&
        packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && packet->pts > packet->dts)
        return packet->pts - packet->dts;
    return 0;
}

// Whether the demuxer, asked to seek by time, has read an index of the file's own that reaches past the
// middle of the span: some read theirs only then (Matroska's cues, written after the frames).
bool IndexReadOnDemand(MediaSource& source, int64_t start, int64_t end)
{
    if (!source.SeekTo(start))
        return false;
    AVStream* st = source.video();
    const int entries = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = entries > 1 ? avformat_index_get_entry(st, entries - 1) : nullptr;
    return last && last->timestamp > start + (end - start) / 2;
}

// The index's keyframes in presentation time, and when it lists every frame (MP4), where the last one
// ends, which then needs no reading.
std::vector<int64_t> IndexedKeyframes(AVStream* st, int64_t delay, int64_t frameTicks, int64_t& end)
{
    std::vector<int64_t> keys;
    const int entries = avformat_index_get_entries_count(st);
    end = AV_NOPTS_VALUE;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e && (e->flags & AVINDEX_KEYFRAME))
            keys.push_back(e->timestamp + delay);
        if (e && st->nb_frames == entries && i + 16 >= entries)
            end = std::max(end, e->timestamp + delay + frameTicks);
    }
    return keys;
}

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

// The exact place of a forward jump between two samples a short way apart: packets read from the first.
std::optional<Timeline::Jump> JumpBetween(MediaSource& source, Sample from, Sample to, int64_t frameTicks)
{
    if (!source.SeekToByte(from.pos))
        return std::nullopt;
    source.LimitReading(to.pos - from.pos + kSampleBytes);
    const int64_t leap = LeapTicks(source.video()->time_base);
    PacketPtr packet = NewPacket();
    int64_t last = AV_NOPTS_VALUE;
    std::optional<Timeline::Jump> jump;
    while (!jump && source.NextVideoPacket(packet.get())) {
        const int64_t clock = ClockOf(packet.get());
        if (clock == AV_NOPTS_VALUE || packet->pos < 0)
            continue;
        if (last != AV_NOPTS_VALUE && clock - last > leap)
            jump = Timeline::Jump{packet->pos, clock - last - frameTicks, last + frameTicks};
        last = clock;
    }
    source.LimitReading(-1);
    return jump;
}

// Where an MPEG stream's clock leaps forward, from its clock sampled at evenly spread bytes: a stretch
// whose clock runs ahead of its bytes by more than a leap is halved until the leap is found, or until
// it turns out to be a stretch of lower bitrate. False when the clock runs backwards somewhere (only
// reading through can follow it).
bool FindForwardJumps(MediaSource& source, int64_t frameTicks, std::vector<Timeline::Jump>& jumps)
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
    std::vector<double> sorted = rates;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double rate = sorted[sorted.size() / 2];
    const int64_t leap = LeapTicks(source.video()->time_base);
    auto excess = [&](const Sample& a, const Sample& b) {
        return double(b.clock - a.clock) - rate * double(b.pos - a.pos);
    };
    int64_t offset = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        Sample a = samples[i - 1], b = samples[i];
        if (excess(a, b) <= leap)
            continue;
        while (b.pos - a.pos > kNarrowBytes) {
            const Sample m = SampleAt(source, a.pos + (b.pos - a.pos) / 2);
            if (m.clock == AV_NOPTS_VALUE || m.pos <= a.pos || m.pos >= b.pos || m.clock < a.clock ||
                m.clock > b.clock)
                break;
            if (excess(a, m) >= excess(m, b))
                b = m;
            else
                a = m;
        }
        if (std::optional<Timeline::Jump> jump = JumpBetween(source, a, b, frameTicks)) {
            offset += jump->offset;
            jump->from -= offset - jump->offset;
            jump->offset = offset;
            jumps.push_back(*jump);
        }
    }
    return true;
}

} // namespace

int64_t Timeline::Playing(int64_t pos, int64_t t) const
{
    if (jumps.empty() || t == AV_NOPTS_VALUE || pos < 0)
        return t;
    const auto after =
        std::upper_bound(jumps.begin(), jumps.end(), pos, [](int64_t p, const Jump& j) { return p < j.pos; });
    return after == jumps.begin() ? t : t - (after - 1)->offset;
}

int64_t Timeline::Stream(int64_t t) const
{
    const auto after =
        std::upper_bound(jumps.begin(), jumps.end(), t, [](int64_t p, const Jump& j) { return p < j.from; });
    return after == jumps.begin() ? t : t + (after - 1)->offset;
}

TimelineFacts ReadTimeline(MediaSource& source, double frameRate, const ReadGuard& guard)
{
    TimelineFacts facts;
    facts.frameRate = frameRate;
    auto shared = std::make_shared<Timeline>();
    facts.timeline = shared;
    Timeline& tl = *shared;
    AVFormatContext* format = source.format();
    AVStream* st = source.video();
    tl.timeBase = st->time_base;
    const double fps = frameRate > 0 ? frameRate : 25.0;
    const int64_t frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_d2q(1.0 / fps, 1 << 20), tl.timeBase));

    tl.start = st->start_time;
    if (tl.start == AV_NOPTS_VALUE)
        tl.start = format->start_time != AV_NOPTS_VALUE
                       ? av_rescale_q(format->start_time, AV_TIME_BASE_Q, tl.timeBase)
                       : 0;
    int64_t stated = AV_NOPTS_VALUE;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        stated = tl.start + st->duration;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        stated = tl.start + av_rescale_q(format->duration, AV_TIME_BASE_Q, tl.timeBase);
    facts.statedEnd = stated;

    // MPEG streams' clocks may jump by design (recordings cut together): elsewhere a long gap between
    // two frames is a still picture that lasts.
    const bool mayJump = (format->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // Their search lands on any packet by its decoding time: it aims earlier by the frames the decoder
    // holds back, or by what the packets read show where that is more, and a frame for rounded times.
    if (mayJump)
        tl.searchLead = (int64_t(st->codecpar->video_delay) + 1) * frameTicks;
    bool indexed = source.indexedAtOpen();
    bool seekable = indexed;
    if (!indexed && mayJump) {
        seekable = FindForwardJumps(source, frameTicks, tl.jumps);
        tl.seek = Timeline::Seek::Search;
    } else if (!indexed && stated != AV_NOPTS_VALUE) {
        // Without an index, only a format whose demuxer finds times in the file itself can be sought.
        seekable = TimesFoundAnywhere(source, tl.start, stated);
        tl.seek = Timeline::Seek::Search;
        // Matroska reads its cues (presentation times) only when first asked to seek.
        indexed = seekable && IndexReadOnDemand(source, tl.start, stated);
    }
    if (indexed)
        tl.seek = Timeline::Seek::Index;
    source.Follow(shared);

    std::vector<int64_t> indexKeys;
    int64_t indexEnd = AV_NOPTS_VALUE;
    if (indexed)
        indexKeys =
            IndexedKeyframes(st, source.indexedAtOpen() ? ReorderDelay(source) : 0, frameTicks, indexEnd);
    // Check the stated end against the packets that are really there, read near the end of the file.
    bool known = indexEnd != AV_NOPTS_VALUE && indexEnd > tl.start;
    if (known)
        tl.end = indexEnd;
    else if (seekable && stated != AV_NOPTS_VALUE && source.SeekTo(tl.Playing(INT64_MAX, stated))) {
        Reading tail = ReadPackets(source, frameTicks, kTailPackets);
        if (tail.packets > 0 && !tail.reachedEnd) { // the file goes on past its stated end
            const Reading rest = ReadPackets(source, frameTicks, -1);
            if (rest.end != AV_NOPTS_VALUE)
                tail.end = std::max(tail.end, rest.end);
        }
        if (tail.end != AV_NOPTS_VALUE && tail.end > tl.start) {
            tl.end = tail.end;
            known = true;
        }
        if (mayJump)
            tl.searchLead = std::max(tl.searchLead, tail.reorder + frameTicks);
    }
    if (known) {
        if (indexed)
            tl.keyTimes = Within(std::move(indexKeys), tl.start, tl.end);
        source.Follow(nullptr);
        return facts;
    }

    // No usable duration, or no way to seek: read every packet once, from a fresh start. The demuxer
    // indexes what it reads, and the key packets seen on the way are the keyframes to seek to.
    tl.jumps.clear();
    source.Follow(nullptr);
    source.Rewind();
    st = source.video();
    Reading all = ReadPackets(source, frameTicks, -1, mayJump);
    if (all.end == AV_NOPTS_VALUE)
        throw MediaError(guard.expired() ? "took too long to read" : "no video frames found");
    facts.readThrough = true;
    if (mayJump)
        tl.searchLead = std::max(tl.searchLead, all.reorder + frameTicks);
    tl.start = all.first;
    tl.end = all.end;
    // An AVI written as a stream with B-frames counts time in half frames and states twice its rate; the
    // packets read show the real one, and the last frame lasts a whole frame.
    if (frameRate > 0 && all.packets > 1 && all.end > all.first) {
        const double measured = all.packets / (double(all.end - all.first) * av_q2d(tl.timeBase));
        if (std::abs(2 * measured - frameRate) < 0.05 * frameRate) {
            facts.frameRate = frameRate / 2;
            tl.end += frameTicks;
        }
    }
    if (!all.jumps.empty() && std::is_sorted(all.keyTimes.begin(), all.keyTimes.end())) {
        // Recordings cut together, a clock running backwards among them: seeks go to the keyframes by byte.
        tl.seek = Timeline::Seek::ByteKeys;
        tl.jumps = std::move(all.jumps);
        tl.keyTimes = all.keyTimes;
        tl.keyPositions = all.keyPositions;
        // Only the keyframes of the span, each once, with their bytes.
        std::vector<size_t> order;
        for (size_t i = 0; i < tl.keyTimes.size(); ++i) {
            if (tl.keyTimes[i] >= tl.start && tl.keyTimes[i] < tl.end &&
                (order.empty() || tl.keyTimes[i] > tl.keyTimes[order.back()]))
                order.push_back(i);
        }
        std::vector<int64_t> times, positions;
        for (size_t i : order) {
            times.push_back(tl.keyTimes[i]);
            positions.push_back(tl.keyPositions[i]);
        }
        tl.keyTimes = std::move(times);
        tl.keyPositions = std::move(positions);
    } else if (!all.jumps.empty()) {
        // A clock that runs back and forth: the file is read in one pass.
        tl.seek = Timeline::Seek::Search;
        tl.jumps = std::move(all.jumps);
    } else if (avformat_index_get_entries_count(st) > 0) {
        tl.seek = Timeline::Seek::Built;
        tl.keyTimes = Within(std::move(all.keyTimes), tl.start, tl.end);
    } else {
        tl.seek = Timeline::Seek::Search;
    }
    // Seeks through the index built on the way land on keyframes.
    if (tl.seek != Timeline::Seek::Search)
        tl.searchLead = 0;
    return facts;
}

} // namespace mtn
