#include "thumbnailer/media/video_decoder.h"

#include "thumbnailer/media/error_reason.h"
#include "thumbnailer/media/media_source.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace mtn {

namespace {

// Bytes on either side of a stand-in's single row, for decoders that reach a little past a row's ends.
constexpr size_t kStandInPadding = 256;

} // namespace

VideoDecoder::~VideoDecoder() = default;

AVPictureType VideoDecoder::TypeOf(const AVPacket* packet)
{
    return m_types ? m_types->Of(packet) : AV_PICTURE_TYPE_NONE;
}

int VideoDecoder::Send(const AVPacket* packet)
{
    if (packet && m_byOrder && packet->dts != AV_NOPTS_VALUE) {
        if (m_start == Start::AwaitKey && (packet->flags & AV_PKT_FLAG_KEY))
            m_start = Start::Leading;
        else if (m_start == Start::Leading && TypeOf(packet) == AV_PICTURE_TYPE_B) {
            // Shown first, it would have taken the earliest time still to be given out.
            ++m_passed;
            m_pending.push(packet->dts);
            return 0;
        } else if (m_start == Start::Leading) {
            m_start = Start::Rest;
        }
    }
    const int sent = avcodec_send_packet(m_codec.get(), packet);
    if (sent >= 0 && packet && m_byOrder && packet->dts != AV_NOPTS_VALUE)
        m_pending.push(packet->dts);
    return sent;
}

int64_t VideoDecoder::TimeOf(const AVFrame* frame)
{
    // Packets with decoding times only (AVI): the decoder stamps a frame it held back for reordering
    // with the time of the packet that pushed it out, but gives frames out in presentation order, and
    // the times they are shown at are those the packets are decoded at.
    for (; m_passed > 0 && !m_pending.empty(); --m_passed)
        m_pending.pop();
    if (m_byOrder && !m_pending.empty()) {
        const int64_t t = m_pending.top();
        m_pending.pop();
        return t;
    }
    return FrameTime(frame);
}

VideoDecoder::VideoDecoder(const AVStream* stream, Use use, int threads, bool byOrder)
    : m_byOrder(byOrder), m_types(byOrder ? std::make_unique<PictureTypes>(stream->codecpar) : nullptr)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaError(UnsupportedCodec(stream->codecpar));
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw std::bad_alloc();
    CheckAv(avcodec_parameters_to_context(m_codec.get(), stream->codecpar),
            "cannot set up the video decoder");
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = threads;
    m_codec->thread_type = use == Use::Pictures ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Timed by order, frames must come out in presentation order from the first one: an H.264 decoder
    // that is not told how many frames the stream reorders learns it on the way and gives the first
    // ones out early, unless it holds back as many as the standard allows.
    if (byOrder && stream->codecpar->codec_id == AV_CODEC_ID_H264)
        m_codec->strict_std_compliance = FF_COMPLIANCE_STRICT;
    if (use == Use::Pictures && stream->codecpar->codec_id == AV_CODEC_ID_HEVC) {
        m_codec->opaque = this;
        m_codec->get_buffer2 = &VideoDecoder::GetBuffer;
    }
    CheckAv(avcodec_open2(m_codec.get(), codec, nullptr), "cannot open the video decoder");
}

int VideoDecoder::GetBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    auto* self = static_cast<VideoDecoder*>(context->opaque);
    // The HEVC decoder asks for the picture itself first, then for the stand-ins.
    if (!self->m_single || self->m_allocations++ == 0)
        return avcodec_default_get_buffer2(context, frame, flags);
    // The decoder fills a stand-in row by row with grey and never reads it for an intra picture. With a
    // line size of 0 every row is the same single row, so filling four 4K stand-ins costs next to
    // nothing; should a damaged picture predict from one, it reads grey from inside that row.
    FramePtr& shared = self->m_standIn;
    if (!shared || shared->width != frame->width || shared->height != frame->height ||
        shared->format != frame->format) {
        shared = NewFrame();
        shared->width = frame->width;
        shared->height = frame->height;
        shared->format = frame->format;
        const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame->format));
        for (int i = 0; i < planes; ++i) {
            const int row = av_image_get_linesize(AVPixelFormat(frame->format), frame->width, i);
            if (row <= 0)
                return AVERROR(EINVAL);
            shared->buf[i] = av_buffer_allocz(size_t(row) + 2 * kStandInPadding);
            if (!shared->buf[i])
                return AVERROR(ENOMEM);
            shared->data[i] = shared->buf[i]->data + kStandInPadding;
        }
    }
    for (size_t i = 0; i < FF_ARRAY_ELEMS(frame->buf) && shared->buf[i]; ++i) {
        frame->buf[i] = av_buffer_ref(shared->buf[i]);
        if (!frame->buf[i]) {
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = shared->data[i];
        frame->linesize[i] = 0;
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace mtn
