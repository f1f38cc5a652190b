#include "thumbnailer/probe/stream_description.h"

#include "thumbnailer/media/ffmpeg_raii.h"
#include "thumbnailer/media/media_source.h"
#include "thumbnailer/picture/tone_mapper.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace mtn {

namespace {

// A display width past this is a broken aspect ratio, not a picture.
constexpr int kMaxShownWidth = 1 << 20;

// Samples tried, and the largest read, when decoding the start of an audio stream.
constexpr int kAudioSamplesTried = 4;
constexpr int64_t kMaxAudioSample = 1 << 20;
// Packets of all the file's streams read looking for the audio's first ones.
constexpr int kPacketsRead = 256;

// How far the header's span of the video may stray from the packets' before the header is not believed.
constexpr double kSpanSlackSeconds = 1.0;
constexpr double kSpanSlackShare = 0.02;

struct AudioShape
{
    AVChannelLayout layout{};
    int sampleRate = 0;
    ~AudioShape() { av_channel_layout_uninit(&layout); }
};

// Decodes the stream's first samples, read from a second open of the file, and takes the shape of the
// first frame that comes out. Headers do not always tell it: MP4 and MOV state two channels for MPEG
// audio whatever the stream holds, Matroska only the number of channels (5.1 or 5.1(side)).
bool DecodedShape(const QString& path, int index, const AVCodecParameters* par, AudioShape& shape)
{
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    FormatPtr format;
    try {
        format = OpenMediaFile(path);
    } catch (const MediaError&) {
        return false;
    }
    AVFormatContext* f = format.get();
    for (unsigned i = 0; i < f->nb_streams; ++i)
        f->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0)
        return false;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    PacketPtr packet = NewPacket();
    FramePtr frame = NewFrame();
    int tried = 0;
    for (int read = 0;
         read < kPacketsRead && tried < kAudioSamplesTried && av_read_frame(f, packet.get()) >= 0; ++read) {
        const bool ours = packet->stream_index == index && packet->size <= kMaxAudioSample;
        if (ours && ++tried && avcodec_send_packet(decoder.get(), packet.get()) >= 0 &&
            avcodec_receive_frame(decoder.get(), frame.get()) >= 0 && frame->ch_layout.nb_channels > 0) {
            shape.sampleRate = frame->sample_rate;
            return av_channel_layout_copy(&shape.layout, &frame->ch_layout) >= 0;
        }
        av_packet_unref(packet.get());
    }
    return false;
}

} // namespace

QString CodecText(const AVCodecParameters* par)
{
    return QString::fromLatin1(avcodec_get_name(par->codec_id));
}

QString AudioText(const QString& path, AVFormatContext* format, const AVStream* video)
{
    // The audio of the video's own program, where the file holds several (a transport stream of a
    // broadcast multiplex).
    const int index =
        av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video ? video->index : -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        AudioShape shape;
        if (!DecodedShape(path, index, par, shape)) {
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
