/*
 * Opens a video file and gathers what is shown about it: name, file size, orientation, display and
 * stored sizes, HDR transfer and stated peak, frame rate, span, bit rate, codec, audio and bit
 * depth. ProbeVideo rejects files without a video stream or a decoder for it, then reads the
 * timeline, whose span gives the duration, estimated frame count and bit rate. The format and
 * stream pointers are fetched again after that read. The opened source is kept in the result and
 * made to follow the timeline. The helpers only read codec parameters and side data.
 */
#include "thumbnailer/video_probe.h"

#include "paths/path_rules.h"
#include "thumbnailer/native_name.h"

#include <QLocale>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace mtn {

namespace {

// A display width past this is a broken aspect ratio, not a picture.
constexpr int kMaxShownWidth = 1 << 20;

QString CodecText(const AVCodecParameters* par)
{
    QString text = QString::fromLatin1(avcodec_get_name(par->codec_id));
    // The profile is appended only where libavcodec names one, giving text such as "h264 (High)".
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
        text += QStringLiteral(" (%1)").arg(QString::fromLatin1(profile));
    return text;
}

QString AudioText(const AVFormatContext* format)
{
    // Only the first audio stream is described; a file without audio gives an empty string.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        QString text = CodecText(par);
        if (par->sample_rate > 0)
            text += QStringLiteral(", %1 Hz").arg(par->sample_rate);
        // A header that gives only the number of channels means the usual layout for that number.
        AVChannelLayout layout{};
        if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, par->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &par->ch_layout);
        char name[64] = {};
        if (layout.nb_channels > 0 && av_channel_layout_describe(&layout, name, sizeof name) > 0)
            text += QStringLiteral(", ") + QString::fromLatin1(name);
        // Frees whatever the copy or default allocated, on both paths, before returning.
        av_channel_layout_uninit(&layout);
        return text;
    }
    return {};
}

double FrameRateOf(const AVStream* st)
{
    // The average rate is preferred over the base rate; a rate outside 0.01 to 1000 is taken as
    // unknown, and 0 is returned when neither fits.
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate}) {
        if (r.num > 0 && r.den > 0) {
            const double fps = av_q2d(r);
            if (fps >= 0.01 && fps <= 1000)
                return fps;
        }
    }
    return 0;
}

QSize DisplaySize(AVFormatContext* format, AVStream* st, Orientation orientation)
{
    const int w = st->codecpar->width;
    const int h = st->codecpar->height;
    double shownWidth = w;
    const AVRational sar = av_guess_sample_aspect_ratio(format, st, nullptr);
    // A 720x576 picture with a sample aspect of 16/15 is shown 768 wide.
    if (sar.num > 0 && sar.den > 0)
        shownWidth = w * av_q2d(sar);
    // Only a size that fits the text; the cells' shape is bounded by the layout.
    shownWidth = std::clamp(shownWidth, 1.0, double(kMaxShownWidth));
    QSize size(int(std::lround(shownWidth)), std::max(1, h));
    // An odd number of quarter turns swaps the sides: 1920x1080 turned once becomes 1080x1920.
    return orientation.quarterTurns % 2 ? size.transposed() : size;
}

QSize StoredSize(const AVStream* st, Orientation orientation)
{
    // Ignores the sample aspect ratio: the size as decoded, at least 1 on each side.
    const QSize size(std::max(1, st->codecpar->width), std::max(1, st->codecpar->height));
    return orientation.quarterTurns % 2 ? size.transposed() : size;
}

// The brightest light the stream states in its container (content light level first, then the
// mastering display); 0 when it states none.
double StatedPeak(const AVStream* st)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
    // The size check keeps a short side data block from being read as the whole structure.
    if (data && size >= sizeof(AVContentLightMetadata)) {
        const auto* light = reinterpret_cast<const AVContentLightMetadata*>(data);
        if (light->MaxCLL > 0)
            return light->MaxCLL;
    }
    data = av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
    if (data && size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
        if (display->has_luminance && display->max_luminance.den > 0 && display->max_luminance.num > 0)
            return av_q2d(display->max_luminance);
    }
    return 0;
}

} // namespace

ProbedVideo ProbeVideo(const QString& path, const ReadGuard& guard)
{
    ProbedVideo probed;
    probed.source = std::make_unique<MediaSource>(path, &guard, false);
    MediaSource& source = *probed.source;
    AVFormatContext* format = source.format();
    AVStream* st = source.video();
    // An audio-only file gets its own message, so it can be told apart from one with no streams of
    // use.
    if (!st) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                throw MediaError("no video stream (audio only)");
        }
        throw MediaError("no video stream");
    }
    if (!avcodec_find_decoder(st->codecpar->codec_id))
        throw MediaError(std::string("no decoder for the video codec ") +
                         avcodec_get_name(st->codecpar->codec_id));

    VideoFacts& f = probed.facts;
    f.fileName = ShownName(paths::FileNameOf(path));
    std::error_code sizeError;
    // The error_code overload does not throw; on failure the size is 0, so the bit rate computed
    // from it is 0 too.
    f.fileSize = qint64(std::filesystem::file_size(FsPathOf(path), sizeError));
    if (sizeError)
        f.fileSize = 0;
    f.timeBase = st->time_base;
    if (f.timeBase.num <= 0 || f.timeBase.den <= 0)
        throw MediaError("the video stream has no time base");
    f.orientation = OrientationOf(st);
    f.displaySize = DisplaySize(format, st, f.orientation);
    f.storedSize = StoredSize(st, f.orientation);
    f.hdr = HdrOfTransfer(st->codecpar->color_trc);
    f.toneMapping.statedPeak = StatedPeak(st);
    f.frameRate = FrameRateOf(st);
    TimelineFacts read = ReadTimeline(source, f.frameRate, guard);
    format = source.format(); // reading the timeline may have opened the file afresh
    st = source.video();
    f.timeline = read.timeline;
    f.frameRate = read.frameRate;
    source.Follow(f.timeline);
    // With no known rate, 25 frames a second is assumed for the frame estimate.
    const double fps = f.frameRate > 0 ? f.frameRate : 25.0;
    const Timeline& tl = *f.timeline;

    // Seconds from the span in stream ticks: 900000 ticks at 1/90000 is 10 s, about 250 frames at
    // 25 fps.
    f.duration = double(tl.end - tl.start) * av_q2d(f.timeBase);
    f.estimatedFrames = f.duration * fps;
    // The whole file's size over the span: 10,000,000 bytes over 80 s gives 1,000,000 bits a
    // second; with no span the container's own figure is used.
    if (f.duration > 0)
        f.bitRate = qint64(std::llround(f.fileSize * 8.0 / f.duration));
    else
        f.bitRate = format->bit_rate;

    f.audio = AudioText(format);
    f.videoCodec = CodecText(st->codecpar);
    // The depth of the first component, such as 10 for yuv420p10le; left as it was for an unknown
    // pixel format.
    if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(st->codecpar->format)))
        f.bitDepth = desc->comp[0].depth;
    return probed;
}

} // namespace mtn
