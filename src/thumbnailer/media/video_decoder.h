#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"
#include "thumbnailer/media/picture_types.h"

#include <memory>
#include <queue>
#include <vector>

namespace mtn {

// A decoder for one video stream. Frames come out in presentation order.
class VideoDecoder
{
public:
    enum class Use {
        Pictures, // threads work on parts of one picture; keyframes decoded on their own need this
        Stream,   // threads also work on successive frames: faster for a run of frames, more memory
    };
    // byOrder: the packets tell decoding times only, and the frames are timed by the order they come out
    // in (see TimeOf): every packet sent must then give its frame.
    VideoDecoder(const AVStream* stream, Use use, int threads, bool byOrder = false);
    ~VideoDecoder();

    AVCodecContext* context() const { return m_codec.get(); }
    void Flush()
    {
        avcodec_flush_buffers(m_codec.get());
        m_pending = {};
        m_passed = 0;
        m_start = Start::AwaitKey;
    }
    // Timed by order, the B-frames right after the first keyframe since a flush are not sent: shown
    // before it, they are built on pictures never sent (an open GOP's leading pictures), and the decoder
    // would drop them or conceal them; the times they would have had are passed over.
    int Send(const AVPacket* packet);
    int Receive(AVFrame* frame) { return avcodec_receive_frame(m_codec.get(), frame); }
    // Sends a packet (nullptr: the end of the stream) and hands each frame that comes out to take(frame),
    // which returns false to stop receiving; the frame is unreferenced after each take. A decoder too
    // full for the packet first gives out the frames it holds.
    template <class Take> void Feed(const AVPacket* packet, AVFrame* frame, Take&& take)
    {
        auto drain = [&] {
            while (Receive(frame) >= 0) {
                const bool more = take(frame);
                av_frame_unref(frame);
                if (!more)
                    return false;
            }
            return true;
        };
        if (Send(packet) == AVERROR(EAGAIN)) {
            if (!drain())
                return;
            Send(packet);
        }
        drain();
    }
    // The presentation time of a frame given out since the last flush.
    int64_t TimeOf(const AVFrame* frame);
    bool byOrder() const { return m_byOrder; }
    // The type of picture a packet holds, from its bitstream (timed by order only).
    AVPictureType TypeOf(const AVPacket* packet);

    // Announces that the next packet is a keyframe decoded on its own (Use::Pictures). An HEVC
    // keyframe that is not an IDR lists earlier pictures it might refer to, and the decoder makes a grey
    // stand-in for each: four full 4K frames for a typical stream, allocated and filled for every
    // keyframe. Nothing draws on them once made, so they all share one tiny buffer instead.
    void ExpectSingleKeyframe()
    {
        m_allocations = 0;
        m_single = true;
    }
    void ExpectFrames() { m_single = false; }

private:
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);

    CodecPtr m_codec;
    bool m_byOrder = false;
    bool m_single = false;
    int m_allocations = 0;
    FramePtr m_standIn; // the shared buffers of the stand-ins: one row a plane
    // Decoding times of the packets sent whose frames are not yet given out, earliest on top, and how
    // many of the earliest belong to leading pictures not sent.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> m_pending;
    int m_passed = 0;
    enum class Start { AwaitKey, Leading, Rest } m_start = Start::AwaitKey;
    std::unique_ptr<PictureTypes> m_types; // timed by order only
};

} // namespace mtn
