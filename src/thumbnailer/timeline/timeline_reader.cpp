#include "thumbnailer/media/media_source.h"
#include "thumbnailer/media/picture_types.h"
#include "thumbnailer/media/video_decoder.h"
#include "thumbnailer/timeline/clock_steps.h"
#include "thumbnailer/timeline/packet_reading.h"
#include "thumbnailer/timeline/timeline.h"

#include <algorithm>
#include <cmath>

namespace mtn {

namespace {

// Packets shown after the first keyframe that are read for the first frames shown: enough to pass the
// pictures held back for reordering behind it, and the leading pictures of an open GOP. Packets an edit
// list hides do not count, up to a bound.
constexpr int kShownAfterKey = 16;
constexpr int kFirstPackets = 1024;

// Packets read after a seek to the stated end before the tail counts as longer than stated.
constexpr int kTailPackets = 4096;
// Frames before the last one of an index from which its end is read: more than a stream reorders.
constexpr int kTailFrames = 20;

// The largest reordering an index's decoding times are matched against.
constexpr int kMaxReorder = 16;

struct FirstFrames
{
    bool timed = false;             // some packet tells a time
    bool byOrder = false;           // some tell a decoding time only
    int64_t first = AV_NOPTS_VALUE; // the presentation time of the first frame shown
    int64_t keyTime = AV_NOPTS_VALUE;
    int64_t keyPos = -1;
    int64_t reorder = 0;
};

// The time of the first frame the decoder gives out for these packets, the first of them a keyframe.
int64_t FirstDecoded(const AVStream* video, const std::vector<PacketPtr>& packets, bool byOrder)
{
    VideoDecoder decoder(video, VideoDecoder::Use::Pictures, 1, byOrder);
    FramePtr frame = NewFrame();
    for (size_t i = 0; i <= packets.size(); ++i) {
        decoder.Send(i < packets.size() ? packets[i].get() : nullptr);
        if (decoder.Receive(frame.get()) >= 0)
            return decoder.TimeOf(frame.get());
    }
    return AV_NOPTS_VALUE;
}

// The first frames of the video, read from where the source stands (the start of the file). Packets an
// edit list hides (a clip cut by stream copy) are not shown, nor are those before the first keyframe;
// pictures that follow the first keyframe but are shown before it (an open GOP cut at its keyframe)
// are shown only where they decode without what came before: the decoder tells.
FirstFrames ReadFirstFrames(MediaSource& source)
{
    FirstFrames f;
    PacketPtr packet = NewPacket();
    std::vector<PacketPtr> fromKey; // from the first keyframe on, hidden ones included: they decode
    int shown = 0;
    int64_t earliest = AV_NOPTS_VALUE;
    for (int i = 0; i < kFirstPackets && shown < kShownAfterKey && source.NextVideoPacket(packet.get());
         ++i) {
        const int64_t t = PacketTime(packet.get());
        if (t == AV_NOPTS_VALUE)
            continue;
        f.timed = true;
        f.byOrder = f.byOrder || packet->pts == AV_NOPTS_VALUE;
        if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
            f.reorder = std::max(f.reorder, packet->pts - packet->dts);
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (packet->flags & AV_PKT_FLAG_CORRUPT)
            continue;
        if (fromKey.empty() && !key)
            continue; // before the first keyframe nothing decodes
        if (key && !fromKey.empty())
            break;
        if (key) {
            f.keyTime = packet->pts;
            f.keyPos = packet->pos;
        }
        fromKey.push_back(PacketPtr(av_packet_clone(packet.get())));
        if (packet->flags & AV_PKT_FLAG_DISCARD)
            continue;
        ++shown;
        if (earliest == AV_NOPTS_VALUE || t < earliest)
            earliest = t;
    }
    f.first = earliest;
    if (f.byOrder) {
        // Without B-frames the decoding times are the presentation times.
        PictureTypes types(source.video()->codecpar);
        f.byOrder = std::any_of(fromKey.begin(), fromKey.end(),
                                [&](const PacketPtr& p) { return types.Of(p.get()) == AV_PICTURE_TYPE_B; });
    }
    if (f.keyTime != AV_NOPTS_VALUE && earliest < f.keyTime) {
        const int64_t decoded = FirstDecoded(source.video(), fromKey, f.byOrder);
        if (decoded != AV_NOPTS_VALUE && decoded >= earliest)
            f.first = decoded;
    }
    return f;
}

// Whether the packets tell their own times wherever reading starts, which is what seeking without an
// index needs: a jump to the middle of the file finds times near the middle of the span. An AVI without
// its index numbers its packets from where reading began instead.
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

// Whether the demuxer, asked to seek by time, has read an index of the file's own that reaches past the
// middle of the span: Matroska reads its cues (written after the frames) only then.
bool IndexReadOnDemand(MediaSource& source, int64_t start, int64_t end)
{
    if (!source.SeekBefore(start))
        return false;
    AVStream* st = source.video();
    const int entries = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = entries > 1 ? avformat_index_get_entry(st, entries - 1) : nullptr;
    return last && last->timestamp > start + (end - start) / 2;
}

// The index's entries whose bytes are all in the file: a download cut off keeps an index at its start
// that lists frames never written.
std::vector<const AVIndexEntry*> EntriesInFile(AVStream* st, int64_t fileSize)
{
    std::vector<const AVIndexEntry*> entries;
    const int count = avformat_index_get_entries_count(st);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e)
            continue;
        if (fileSize > 0 && e->pos >= 0 && e->pos + std::max(e->size, 0) > fileSize)
            break;
        entries.push_back(e);
    }
    return entries;
}

// The index's keyframes with their presentation times. An index that lists every frame (MP4, AVI) holds
// decoding times. Encoders give the n-th frame in decoding order the presentation time of the n-th
// frame shown, held back by the reordering: so a keyframe is shown at the decoding time of the entry
// that many frames later, whatever the rate does. That shift is found at the first keyframe, whose
// presentation time has been read; where it does not fit, the first keyframe's offset is used for all.
void IndexedKeyframes(Timeline& tl, const std::vector<const AVIndexEntry*>& entries, bool everyFrame,
                      const FirstFrames& first)
{
    const int n = int(entries.size());
    int firstKey = -1;
    for (int i = 0; i < n && firstKey < 0; ++i) {
        if (entries[size_t(i)]->pos == first.keyPos)
            firstKey = i;
    }
    int shift = -1;
    int64_t offset = 0;
    if (everyFrame && firstKey >= 0 && first.keyTime != AV_NOPTS_VALUE) {
        for (int d = 0; d <= kMaxReorder && firstKey + d < n && shift < 0; ++d) {
            if (entries[size_t(firstKey + d)]->timestamp == first.keyTime)
                shift = d;
        }
        offset = first.keyTime - entries[size_t(firstKey)]->timestamp;
    }
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = entries[size_t(i)];
        if (!(e->flags & AVINDEX_KEYFRAME) || (e->flags & AVINDEX_DISCARD_FRAME))
            continue;
        int64_t time = e->timestamp + offset;
        if (shift >= 0 && i + shift < n)
            time = entries[size_t(i + shift)]->timestamp;
        tl.keys.push_back({time, e->pos});
    }
    // Shown before the keyframe it follows, an open GOP's leading pictures put it later than estimated.
    if (everyFrame && !(shift == 0 && first.reorder == 0))
        tl.keyError = shift >= 0 ? 2 * tl.frameTicks
                                 : std::max<int64_t>(first.reorder, 2 * tl.frameTicks) + tl.frameTicks;
}

// Keeps the keyframes of the span, each once, in order of time.
void KeepKeysOfSpan(Timeline& tl)
{
    std::vector<Timeline::Keyframe>& keys = tl.keys;
    std::stable_sort(keys.begin(), keys.end(), [](const Timeline::Keyframe& a, const Timeline::Keyframe& b) {
        return a.time < b.time;
    });
    std::vector<Timeline::Keyframe> kept;
    for (const Timeline::Keyframe& k : keys) {
        if (k.time >= tl.start - tl.keyError && k.time < tl.end &&
            (kept.empty() || k.time > kept.back().time))
            kept.push_back(k);
    }
    keys = std::move(kept);
}

class TimelineReader
{
public:
    TimelineReader(MediaSource& source, double frameRate, const ReadGuard& guard,
                   const TimelineReading& reading)
        : m_source(source), m_guard(guard), m_timeline(std::make_shared<Timeline>()), m_reading(reading)
    {
        m_facts.frameRate = frameRate;
        m_facts.timeline = m_timeline;
    }

    TimelineFacts Read()
    {
        Basics();
        m_first = ReadFirstFrames(m_source);
        tl().timedByOrder = m_first.byOrder;
        if (!m_first.timed || m_reading.always)
            return ReadThrough(); // packets without times (an elementary stream): only order tells
        if (m_first.first != AV_NOPTS_VALUE)
            tl().start = m_first.first;
        const bool mpeg = (format()->iformat->flags & AVFMT_TS_DISCONT) != 0;
        if (m_source.indexedAtOpen())
            return FromIndex(true);
        if (mpeg)
            return ShortAndSparse() ? ReadThrough() : Searched();
        if (m_facts.statedEnd == AV_NOPTS_VALUE)
            return ReadThrough();
        // A demuxer that has read on may not leave its place for a seek by byte (Matroska): it starts over.
        m_source.Rewind();
        if (TimesFoundAnywhere(m_source, tl().start, m_facts.statedEnd)) {
            // Matroska's cues, read at the first seek, are its index.
            if (IndexReadOnDemand(m_source, tl().start, m_facts.statedEnd))
                return FromIndex(false);
            return Searched();
        }
        return ReadThrough();
    }

private:
    Timeline& tl() { return *m_timeline; }
    AVFormatContext* format() const { return m_source.format(); }
    AVStream* video() const { return m_source.video(); }

    // An MPEG stream small enough to read through, whose shares by its stated span hold keyframes.
    bool ShortAndSparse() const
    {
        const Timeline& t = *m_timeline;
        if (m_source.size() > m_reading.throughBytes)
            return false;
        return m_facts.statedEnd == AV_NOPTS_VALUE ||
               (m_facts.statedEnd - t.start) / std::max(1, m_reading.cells) >= LongestKeyGap(t);
    }

    // The time base, a frame's length and the end the header states.
    void Basics()
    {
        AVStream* st = video();
        tl().timeBase = st->time_base;
        const double fps = RateOrAssumed(m_facts.frameRate);
        tl().frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_d2q(1.0 / fps, 1 << 20), tl().timeBase));
        int64_t start = st->start_time;
        if (start == AV_NOPTS_VALUE)
            start = format()->start_time != AV_NOPTS_VALUE
                        ? av_rescale_q(format()->start_time, AV_TIME_BASE_Q, tl().timeBase)
                        : 0;
        tl().start = start;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            m_facts.statedEnd = start + st->duration;
        else if (format()->duration != AV_NOPTS_VALUE && format()->duration > 0)
            m_facts.statedEnd = start + av_rescale_q(format()->duration, AV_TIME_BASE_Q, tl().timeBase);
    }

    // A file with its own index: the keyframes from it, the end read from the last frames it lists that
    // the file holds (or, for an index of keyframes only, from the stated end on).
    TimelineFacts FromIndex(bool atOpen)
    {
        tl().access = Timeline::Access::Index;
        AVStream* st = video();
        const std::vector<const AVIndexEntry*> entries = EntriesInFile(st, m_source.size());
        const bool everyFrame = atOpen && entries.size() > 1 &&
                                (st->nb_frames <= 0 || int64_t(entries.size()) * 2 > st->nb_frames);
        IndexedKeyframes(tl(), entries, everyFrame, m_first);
        int64_t end = AV_NOPTS_VALUE;
        if (everyFrame) {
            const AVIndexEntry* from =
                entries[entries.size() - std::min<size_t>(entries.size(), kTailFrames)];
            if (m_source.SeekAny(from->timestamp))
                end = ReadPackets(m_source, tl().frameTicks, kTailFrames * 2).end;
        } else {
            end = EndFromStated();
        }
        if (end == AV_NOPTS_VALUE || end <= tl().start)
            return ReadThrough();
        tl().end = end;
        KeepKeysOfSpan(tl());
        return m_facts;
    }

    // Where the packets really end, read from the stated end on: the last packets, or, where the file goes
    // on past that, all that follows.
    int64_t EndFromStated()
    {
        const int64_t stated = m_facts.statedEnd;
        if (stated == AV_NOPTS_VALUE || !m_source.SeekBefore(tl().Stream(stated)))
            return AV_NOPTS_VALUE;
        Reading tail = ReadPackets(m_source, tl().frameTicks, kTailPackets, &tl());
        if (tail.packets > 0 && !tail.reachedEnd) {
            const Reading rest = ReadPackets(m_source, tl().frameTicks, -1, &tl());
            if (rest.end != AV_NOPTS_VALUE)
                tail.end = std::max(tail.end, rest.end);
        }
        if (tail.reorder > 0)
            tl().searchLead = std::max(tl().searchLead, tail.reorder + tl().frameTicks);
        return tail.end;
    }

    // An MPEG stream too large to read through: its clock is sampled for steps and the demuxer searches
    // it by time, aiming earlier by the frames the decoder holds back (or more, as the packets show).
    TimelineFacts Searched()
    {
        tl().access = Timeline::Access::Search;
        const bool mpeg = (format()->iformat->flags & AVFMT_TS_DISCONT) != 0;
        if (mpeg) {
            tl().searchLead = (int64_t(video()->codecpar->video_delay) + 1) * tl().frameTicks;
            if (!FindClockSteps(m_source, tl().frameTicks, tl().steps))
                return ReadThrough(); // the clock runs back: only reading through finds where
        }
        const int64_t end = EndFromStated();
        if (end == AV_NOPTS_VALUE || end <= tl().start)
            return ReadThrough();
        tl().end = end;
        return m_facts;
    }

    // Reads every packet once, from a fresh start, without decoding: the span, the keyframes and the
    // clock steps the packets show. The demuxer indexes what it reads where it keeps an index of its own.
    TimelineFacts ReadThrough()
    {
        Timeline& t = tl();
        t.steps.clear();
        t.keys.clear();
        t.keyError = 0;
        const bool mpeg = (format()->iformat->flags & AVFMT_TS_DISCONT) != 0;
        // An MPEG stream starts over at its first byte; other demuxers may report a seek to their start
        // as done without having moved (an AVI without its index).
        if (!mpeg || !m_source.SeekToByte(0))
            m_source.Rewind();
        const Reading all = ReadPackets(m_source, t.frameTicks, -1, nullptr, mpeg);
        m_facts.readThrough = true;
        if (all.packets == 0)
            throw MediaError(m_guard.expired() ? "took too long to read" : "no video frames found");
        if (all.end == AV_NOPTS_VALUE) {
            // No packet tells a time: the frames follow each other a frame apart.
            t.access = Timeline::Access::Sequential;
            t.start = 0;
            t.end = int64_t(all.packets) * t.frameTicks;
            return m_facts;
        }
        // Frames before the first keyframe, and leading pictures the decoder cannot make, are not shown.
        t.start = m_first.first != AV_NOPTS_VALUE ? std::max(all.first, m_first.first) : all.first;
        t.end = all.end;
        CorrectDoubledRate(all);
        t.steps = all.steps;
        t.keys = all.keys;
        t.searchLead = 0;
        const bool ordered = std::is_sorted(all.keys.begin(), all.keys.end(),
                                            [](const auto& a, const auto& b) { return a.time < b.time; });
        if (!ordered) {
            // A clock that runs back and forth: only reading in order tells what plays when.
            t.access = Timeline::Access::Sequential;
            t.keys.clear();
            return m_facts;
        }
        if (mpeg && !t.keys.empty() && t.keys.front().pos >= 0)
            t.access = Timeline::Access::Bytes;
        else if (avformat_index_get_entries_count(video()) > 0 && t.steps.empty())
            t.access = Timeline::Access::BuiltIndex;
        else
            t.access = Timeline::Access::Sequential;
        if (t.access == Timeline::Access::Sequential)
            t.keys.clear();
        KeepKeysOfSpan(t);
        return m_facts;
    }

    // An AVI written as a stream with B-frames counts time in half frames and states twice its rate; the
    // packets read show the real one, and the last frame lasts a whole frame.
    void CorrectDoubledRate(const Reading& all)
    {
        const double rate = m_facts.frameRate;
        Timeline& t = tl();
        if (rate <= 0 || all.packets <= 1 || all.end <= all.first)
            return;
        const double measured = all.packets / (double(all.end - all.first) * av_q2d(t.timeBase));
        if (std::abs(2 * measured - rate) < 0.05 * rate) {
            m_facts.frameRate = rate / 2;
            t.end += t.frameTicks;
            t.frameTicks *= 2;
        }
    }

    MediaSource& m_source;
    const ReadGuard& m_guard;
    std::shared_ptr<Timeline> m_timeline;
    TimelineFacts m_facts;
    FirstFrames m_first;
    TimelineReading m_reading;
};

} // namespace

TimelineFacts ReadTimeline(MediaSource& source, double frameRate, const ReadGuard& guard,
                           const TimelineReading& reading)
{
    return TimelineReader(source, frameRate, guard, reading).Read();
}

} // namespace mtn
