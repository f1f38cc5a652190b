/*
 * Opens a video through MediaSource, refuses files that have no video stream, no decoder for it or
 * no time base, and fills VideoFacts from the stream's parameters. The timeline is read next, and
 * AdoptTimeline turns it into the duration, the frame estimate, the file's duration and the bit
 * rate. The format and stream are fetched again after the timeline is read. ReadTimelineThrough
 * rewinds the open source and adopts a timeline read through every packet in place of the first
 * one.
 */
#include "thumbnailer/probe/video_probe.h"

#include "paths/file_ops.h"
#include "paths/native_name.h"
#include "paths/path_rules.h"
#include "thumbnailer/media/error_reason.h"
#include "thumbnailer/picture/frame_scaler.h"
#include "thumbnailer/probe/stream_description.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace mtn {

namespace {

// The span, the rates and the file's duration that the timeline tells.
void AdoptTimeline(VideoFacts& f, MediaSource& source, const TimelineFacts& read)
{
    const AVFormatContext* format = source.format(); // reading the timeline may have opened the file afresh
    const AVStream* st = source.video();
    f.timeline = read.timeline;
    f.frameRate = read.frameRate;
    const double fps = RateOrAssumed(f.frameRate);
    const Timeline& tl = *f.timeline;
    f.duration = f.SecondsOf(tl.end);
    // The frame estimate is the span times the rate used, e.g. 10 s at 25 fps gives 250.
    f.estimatedFrames = f.duration * fps;
    f.fileDuration = FileDuration(format, st, read.statedEnd, tl.end, f.duration);
    // Bit rate over the file's whole duration, e.g. 104857600 bytes over 100 s gives 8388608
    // bit/s; with no duration the demuxer's own figure stands.
    if (f.fileDuration > 0)
        f.bitRate = qint64(std::llround(f.fileSize * 8.0 / f.fileDuration));
    else
        f.bitRate = format->bit_rate;
}

} // namespace

void ReadTimelineThrough(ProbedVideo& probed, const ReadGuard& guard)
{
    MediaSource& source = *probed.source;
    source.Rewind(); // the timeline is read from the first packet on
    TimelineReading through;
    // Forces reading every packet rather than sampling.
    through.always = true;
    AdoptTimeline(probed.facts, source, ReadTimeline(source, FrameRateOf(source.video()), guard, through));
}

ProbedVideo ProbeVideo(const QString& path, const ReadGuard& guard, const TimelineReading& reading)
{
    ProbedVideo probed;
    probed.source = std::make_unique<MediaSource>(path, &guard, false);
    MediaSource& source = *probed.source;
    AVFormatContext* format = source.format();
    AVStream* st = source.video();
    // An audio-only file gets its own reason, so the message says why no sheet is made.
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
    // An unreadable size counts as 0, which makes the bit rate 0 too.
    if (sizeError)
        f.fileSize = 0;
    if (st->time_base.num <= 0 || st->time_base.den <= 0)
        throw MediaError("damaged or incomplete file (the video stream has no time base)");
    f.orientation = OrientationOf(st);
    f.displaySize = DisplaySize(format, st, f.orientation);
    f.storedSize = StoredSize(st, f.orientation);
    f.hdr = HdrOfTransfer(KnownTransfer(st->codecpar->color_trc));
    f.hdrPeak = StatedPeak(st);
    AdoptTimeline(f, source, ReadTimeline(source, FrameRateOf(st), guard, reading));
    format = source.format(); // reading the timeline may have opened the file afresh
    st = source.video();
    f.audio = AudioText(path, format, st);
    f.videoCodec = CodecText(st->codecpar);
    // The depth of the first component; an unknown pixel format leaves bitDepth at 0.
    if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(st->codecpar->format)))
        f.bitDepth = desc->comp[0].depth;
    return probed;
}

} // namespace mtn
