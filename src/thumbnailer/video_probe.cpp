#include "thumbnailer/video_probe.h"

#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"
#include "thumbnailer/error_reason.h"
#include "thumbnailer/frame_scaler.h"
#include "thumbnailer/stream_description.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace mtn {

namespace {

// Packets read after the seek to the stated end before the tail counts as longer than stated.
constexpr int kTailPackets = 4096;

struct Tail
{
    int packets = 0;
    bool reachedEnd = false;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    std::vector<int64_t> keyframes; // times of the key packets read, in file order
    Timeline timeline;              // where the clock jumps, when asked for
};

// Reads video packets from where the source stands, noting the earliest time and where the last frame
// ends. maxPackets < 0 reads to the end of the file. With findJumps, a clock that leaps forward by more
// than ten seconds or back by more than one between two packets starts a new stretch of the timeline,
// played right after the one before, and all times are playing times.
Tail ReadPackets(MediaSource& source, int64_t frameTicks, int maxPackets, bool findJumps = false)
{
    Tail tail;
    Timeline& timeline = tail.timeline;
    timeline.segments.push_back({0, 0});
    const AVRational timeBase = source.video()->time_base;
    const int64_t leap = av_rescale_q(10, AVRational{1, 1}, timeBase);
    const int64_t stepBack = av_rescale_q(1, AVRational{1, 1}, timeBase);
    int64_t offset = 0;
    int64_t lastClock = AV_NOPTS_VALUE;
    PacketPtr packet = NewPacket();
    while (maxPackets < 0 || tail.packets < maxPackets) {
        if (!source.NextVideoPacket(packet.get())) {
            tail.reachedEnd = true;
            return tail;
        }
        ++tail.packets;
        const int64_t clock = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (findJumps && clock != AV_NOPTS_VALUE && lastClock != AV_NOPTS_VALUE && packet->pos >= 0 &&
            (clock - lastClock > leap || clock < lastClock - stepBack)) {
            offset = clock - (lastClock - offset) - frameTicks;
            timeline.segments.push_back({packet->pos, offset});
        }
        if (clock != AV_NOPTS_VALUE)
            lastClock = clock;
        int64_t t = PacketTime(packet.get());
        if (t == AV_NOPTS_VALUE)
            continue;
        t -= offset;
        if (packet->flags & AV_PKT_FLAG_KEY) {
            tail.keyframes.push_back(t);
            timeline.keyTimes.push_back(t);
            timeline.keyPositions.push_back(packet->pos);
        }
        const int64_t ends = t + (packet->duration > 0 ? packet->duration : frameTicks);
        if (tail.first == AV_NOPTS_VALUE || t < tail.first)
            tail.first = t;
        if (tail.end == AV_NOPTS_VALUE || ends > tail.end)
            tail.end = ends;
    }
    return tail;
}

// Whether the packets tell their own times wherever reading starts, which is what seeking without an
// index needs: a jump to the middle of the file finds times near the middle of the span. An AVI without
// its index numbers its packets from where reading began instead. Jumping by bytes reads next to
// nothing, where a seek by time in such a file would read all of it.
bool TimesFoundAnywhere(MediaSource& source, int64_t start, int64_t end)
{
    AVFormatContext* format = source.format();
    const int64_t size = format->pb ? avio_size(format->pb) : -1;
    if (size <= 0 || av_seek_frame(format, -1, size / 2, AVSEEK_FLAG_BYTE) < 0)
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
std::vector<int64_t> Within(std::vector<int64_t> keyframes, int64_t start, int64_t end)
{
    std::sort(keyframes.begin(), keyframes.end());
    keyframes.erase(std::unique(keyframes.begin(), keyframes.end()), keyframes.end());
    keyframes.erase(
        std::remove_if(keyframes.begin(), keyframes.end(), [&](int64_t t) { return t < start || t >= end; }),
        keyframes.end());
    return keyframes;
}

std::vector<int64_t> IndexedKeyframes(AVStream* st, int64_t start, int64_t end)
{
    std::vector<int64_t> keyframes;
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e && (e->flags & AVINDEX_KEYFRAME))
            keyframes.push_back(e->timestamp);
    }
    return Within(std::move(keyframes), start, end);
}

} // namespace

ProbedVideo ProbeVideo(const QString& path, const ReadGuard& guard)
{
    ProbedVideo probed;
    probed.source = std::make_unique<MediaSource>(path, &guard, false);
    MediaSource& source = *probed.source;
    AVFormatContext* format = source.format();
    AVStream* st = source.video();
    if (!st) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                throw MediaError("no video stream (audio only)");
        }
        throw MediaError("no video stream");
    }
    if (!avcodec_find_decoder(st->codecpar->codec_id))
        throw MediaError(UnsupportedCodec(st->codecpar));

    VideoFacts& f = probed.facts;
    f.fileName = paths::ShownName(paths::FileNameOf(path));
    std::error_code sizeError;
    f.fileSize = qint64(std::filesystem::file_size(paths::ToFsPath(path), sizeError));
    if (sizeError)
        f.fileSize = 0;
    f.timeBase = st->time_base;
    if (f.timeBase.num <= 0 || f.timeBase.den <= 0)
        throw MediaError("damaged or incomplete file (the video stream has no time base)");
    f.orientation = OrientationOf(st);
    f.displaySize = DisplaySize(format, st, f.orientation);
    f.storedSize = StoredSize(st, f.orientation);
    f.hdr = HdrOfTransfer(KnownTransfer(st->codecpar->color_trc));
    f.hdrPeak = StatedPeak(st);
    f.frameRate = FrameRateOf(st);
    double fps = f.frameRate > 0 ? f.frameRate : 25.0;
    const int64_t frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_d2q(1.0 / fps, 1 << 20), f.timeBase));

    f.start = st->start_time;
    if (f.start == AV_NOPTS_VALUE)
        f.start = format->start_time != AV_NOPTS_VALUE
                      ? av_rescale_q(format->start_time, AV_TIME_BASE_Q, f.timeBase)
                      : 0;
    int64_t stated = AV_NOPTS_VALUE;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        stated = f.start + st->duration;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        stated = f.start + av_rescale_q(format->duration, AV_TIME_BASE_Q, f.timeBase);

    f.indexed = source.indexedAtOpen();
    // Without an index, only a format whose demuxer finds times in the file itself can be sought.
    const bool seekable =
        f.indexed || (stated != AV_NOPTS_VALUE && TimesFoundAnywhere(source, f.start, stated));

    // Check the stated end against the packets that are really there, read near the end of the file.
    bool known = false;
    if (seekable && source.SeekTo(stated)) {
        Tail tail = ReadPackets(source, frameTicks, kTailPackets);
        if (tail.packets > 0 && !tail.reachedEnd) { // the file goes on past its stated end
            const Tail rest = ReadPackets(source, frameTicks, -1);
            if (rest.end != AV_NOPTS_VALUE)
                tail.end = std::max(tail.end, rest.end);
        }
        if (tail.end != AV_NOPTS_VALUE && tail.end > f.start) {
            f.end = tail.end;
            known = true;
        }
    }
    std::vector<int64_t> keyframes;
    if (!known) {
        // No usable duration, or no way to seek: read every packet once. The demuxer indexes what it
        // reads, and the key packets seen on the way are the keyframes to seek to.
        if (!source.SeekTo(f.start)) {
            probed.source = std::make_unique<MediaSource>(path, &guard, false); // `source` is gone now
            format = probed.source->format();
            st = probed.source->video();
            if (!st)
                throw MediaError("no video stream");
        }
        // Only formats whose clock may jump by design (MPEG streams) get a timeline: elsewhere a long gap
        // between two frames is a still picture that lasts.
        const bool mayJump = (format->iformat->flags & AVFMT_TS_DISCONT) != 0;
        Tail all = ReadPackets(*probed.source, frameTicks, -1, mayJump);
        if (all.end == AV_NOPTS_VALUE)
            throw MediaError(guard.expired() ? "took too long to read" : "no video frames found");
        f.start = all.first;
        f.end = all.end;
        // An AVI written as a stream with B-frames counts time in half frames and states twice its
        // rate; the packets read show the real one, and the last frame lasts a whole frame.
        if (f.frameRate > 0 && all.packets > 1 && all.end > all.first) {
            const double measured = all.packets / (double(all.end - all.first) * av_q2d(f.timeBase));
            if (std::abs(2 * measured - f.frameRate) < 0.05 * f.frameRate) {
                fps = f.frameRate /= 2;
                f.end += frameTicks;
            }
        }
        if (all.timeline.jumps() &&
            std::is_sorted(all.timeline.keyTimes.begin(), all.timeline.keyTimes.end())) {
            // Recordings cut together: the span is their playing time, and seeks go to the keyframes
            // by byte.
            f.indexed = true;
            f.exactKeyframes = true;
            keyframes = all.keyframes;
            probed.source->SetTimeline(std::move(all.timeline));
        } else if (!f.indexed && avformat_index_get_entries_count(st) > 0) {
            f.indexed = true;
            f.exactKeyframes = true;
            keyframes = all.keyframes;
        }
    }

    f.duration = double(f.end - f.start) * av_q2d(f.timeBase);
    f.estimatedFrames = f.duration * fps;
    if (st->nb_frames > 0 &&
        std::abs(double(st->nb_frames) - f.estimatedFrames) < 0.1 * f.estimatedFrames + 2)
        f.estimatedFrames = double(st->nb_frames);
    if (f.exactKeyframes)
        f.keyframes = Within(std::move(keyframes), f.start, f.end);
    else if (f.indexed)
        f.keyframes = IndexedKeyframes(st, f.start, f.end);
    f.fileDuration = FileDuration(format, st, stated, f.end, f.duration);
    if (f.fileDuration > 0)
        f.bitRate = qint64(std::llround(f.fileSize * 8.0 / f.fileDuration));
    else
        f.bitRate = format->bit_rate;

    f.audio = AudioText(path, format);
    f.videoCodec = CodecText(st->codecpar);
    if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(st->codecpar->format)))
        f.bitDepth = desc->comp[0].depth;
    return probed;
}

} // namespace mtn
