#include "thumbnailer/stream_description.h"

#include "paths/file_ops.h"
#include "thumbnailer/ffmpeg_raii.h"
#include "thumbnailer/tone_mapper.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>

namespace mtn {

namespace {

// A display width past this is a broken aspect ratio, not a picture.
constexpr int kMaxShownWidth = 1 << 20;

// Samples tried, and the largest read, when decoding the start of an audio stream.
constexpr int kAudioSamplesTried = 4;
constexpr int64_t kMaxAudioSample = 1 << 20;

// How far the header's span of the video may stray from the packets' before the header is not believed.
constexpr double kSpanSlackSeconds = 1.0;
constexpr double kSpanSlackShare = 0.02;

struct AudioShape
{
    AVChannelLayout layout{};
    int sampleRate = 0;
    ~AudioShape() { av_channel_layout_uninit(&layout); }
};

// Decodes the stream's first samples, read from the file at the places its index gives, and takes the
// shape of the first frame that comes out. Only the ISO family (MP4, MOV, 3GP) needs this: its sample
// description states two channels for MPEG audio whatever the stream holds, and its index points at
// each sample's own bytes.
bool DecodedShape(const QString& path, const AVFormatContext* format, AVStream* st, AudioShape& shape)
{
    if (format->iformat != av_find_input_format("mp4"))
        return false;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0)
        return false;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    std::ifstream file(paths::ToFsPath(path), std::ios::binary);
    PacketPtr packet = NewPacket();
    FramePtr frame = NewFrame();
    const int entries = std::min(avformat_index_get_entries_count(st), kAudioSamplesTried);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e || e->pos < 0 || e->size <= 0 || e->size > kMaxAudioSample)
            return false;
        av_packet_unref(packet.get());
        if (av_new_packet(packet.get(), e->size) < 0)
            return false;
        file.seekg(e->pos);
        if (!file.read(reinterpret_cast<char*>(packet->data), e->size))
            return false;
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
            continue;
        if (avcodec_receive_frame(decoder.get(), frame.get()) >= 0 && frame->ch_layout.nb_channels > 0) {
            shape.sampleRate = frame->sample_rate;
            return av_channel_layout_copy(&shape.layout, &frame->ch_layout) >= 0;
        }
    }
    return false;
}

} // namespace

QString CodecText(const AVCodecParameters* par)
{
    return QString::fromLatin1(avcodec_get_name(par->codec_id));
}

QString AudioText(const QString& path, const AVFormatContext* format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AudioShape shape;
        if (!DecodedShape(path, format, st, shape)) {
            shape.sampleRate = par->sample_rate;
            // A header that gives only the number of channels means the usual layout for that number.
            if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&shape.layout, par->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&shape.layout, &par->ch_layout);
        }
        QString text = CodecText(par);
        if (shape.sampleRate > 0)
            text += QStringLiteral(", %1 Hz").arg(shape.sampleRate);
        char name[64] = {};
        if (shape.layout.nb_channels > 0 && av_channel_layout_describe(&shape.layout, name, sizeof name) > 0)
            text += QStringLiteral(", ") + QString::fromLatin1(name);
        return text;
    }
    return {};
}

double FrameRateOf(const AVStream* st)
{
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
    if (sar.num > 0 && sar.den > 0)
        shownWidth = w * av_q2d(sar);
    // Only a size that fits the text; the cells' shape is bounded by the layout.
    shownWidth = std::clamp(shownWidth, 1.0, double(kMaxShownWidth));
    QSize size(int(std::lround(shownWidth)), std::max(1, h));
    return orientation.quarterTurns % 2 ? size.transposed() : size;
}

QSize StoredSize(const AVStream* st, Orientation orientation)
{
    const QSize size(std::max(1, st->codecpar->width), std::max(1, st->codecpar->height));
    return orientation.quarterTurns % 2 ? size.transposed() : size;
}

double StatedPeak(const AVStream* st)
{
    size_t lightSize = 0, displaySize = 0;
    const uint8_t* light = av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &lightSize);
    const uint8_t* display =
        av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &displaySize);
    return PeakOf(light, lightSize, display, displaySize);
}

double FileDuration(const AVFormatContext* format, const AVStream* video, int64_t videoStatedEnd,
                    int64_t videoEnd, double videoSeconds)
{
    if (videoStatedEnd == AV_NOPTS_VALUE || format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        return videoSeconds;
    const double gap = std::abs(double(videoStatedEnd - videoEnd) * av_q2d(video->time_base));
    if (gap > std::max(kSpanSlackSeconds, kSpanSlackShare * videoSeconds))
        return videoSeconds;
    return std::max(videoSeconds, double(format->duration) / AV_TIME_BASE);
}

} // namespace mtn
