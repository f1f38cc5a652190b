#pragma once

#include "thumbnailer/ffmpeg_raii.h"
#include "thumbnailer/timeline.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <queue>
#include <vector>

namespace mtn {

// Bounds every FFmpeg read of one file: a read that is still going at the deadline, or after a cancel,
// fails instead of waiting. Shared by all readers of the file.
struct ReadGuard
{
    std::atomic<bool> cancelled{false};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool expired() const { return cancelled.load() || std::chrono::steady_clock::now() > deadline; }
};

// One demuxer open on a video file, reading only the file protocol. Streams other than the chosen video
// stream are discarded, so reads pass over them cheaply.
class MediaSource
{
public:
    // Opens the file and picks its video stream (attached pictures such as cover art do not count).
    // With fullProbe the streams are analysed by reading the start of the file; without it the header
    // alone is trusted where the format has one. A further open of a file already opened passes the
    // video stream found then as `known`: the analysis then only reads as far as it takes to meet that
    // stream again, and takes its parameters from `known`. Throws MediaError.
    MediaSource(const QString& path, const ReadGuard* guard, bool fullProbe, const AVStream* known = nullptr);
    MediaSource(const MediaSource&) = delete; // FFmpeg holds its address
    MediaSource& operator=(const MediaSource&) = delete;

    AVFormatContext* format() const { return m_format.get(); }
    AVStream* video() const { return m_video; } // null: the file has no video stream
    bool probed() const { return m_probed; }
    // Whether the file brought its own index (MP4, Matroska cues, AVI with its index): demuxers add
    // entries as they read, so this is taken before any packet has been read.
    bool indexedAtOpen() const { return m_indexedAtOpen; }

    // Moves to a place from which reading meets the keyframe at or before ts (ts in playing time, in the
    // video stream's time base). With an index that is the keyframe itself; a search by time (MPEG
    // streams) lands on some packet shortly before ts, from which the keyframe at or after it comes
    // first. False when the demuxer cannot seek there.
    bool SeekTo(int64_t ts);
    // Moves to the first keyframe at or after ts, where the demuxer can tell.
    bool SeekAfter(int64_t ts);
    // Moves by byte, for looking into the file; times read after it are only as good as the format's.
    bool SeekToByte(int64_t pos);
    // Back to the first packet: the file is opened afresh, since a demuxer may report a seek to its
    // start as done without having moved (an AVI without its index).
    void Rewind();
    // Reads stop once this many more bytes have been read, even inside a search or a demuxer reading on
    // through damaged data; -1 lifts the limit.
    void LimitReading(int64_t bytes) { m_readLimit = bytes < 0 ? -1 : ReadHere() + bytes; }

    // The file's timeline, asked by seeks and by the times of packets read.
    void Follow(std::shared_ptr<const Timeline> timeline) { m_timeline = std::move(timeline); }
    const Timeline* timeline() const { return m_timeline.get(); }

    int64_t size() const;
    int64_t bytesRead() const { return m_bytesBefore + ReadHere(); }

    // The next packet of the video stream. False at the end, when reads keep failing, or when the guard
    // has expired.
    bool NextVideoPacket(AVPacket* packet);

private:
    static int Interrupted(void* opaque);
    int64_t ReadHere() const { return m_format && m_format->pb ? m_format->pb->bytes_read : 0; }
    void Open();
    void PickVideoStream();
    void DiscardOtherStreams(); // so that reads pass over their packets cheaply
    bool AdoptKnownStream(const AVStream* known);
    bool SeekToKey(size_t i);

    QString m_path;
    FormatPtr m_format;
    AVStream* m_video = nullptr;
    const ReadGuard* m_guard;
    bool m_probed = false;
    bool m_indexedAtOpen = false;
    std::shared_ptr<const Timeline> m_timeline;
    int64_t m_readLimit = -1;
    int64_t m_lastPos = -1;
    int64_t m_bytesBefore = 0; // read by the opens that Rewind replaced
};

// The time of a packet in its stream's time base: its presentation time, else its decoding time.
int64_t PacketTime(const AVPacket* packet);

// The time of a decoded frame: FFmpeg's best guess at its presentation time.
int64_t FrameTime(const AVFrame* frame);

// A decoder for one video stream. Frames come out in presentation order.
class VideoDecoder
{
public:
    enum class Use {
        Pictures, // threads work on parts of one picture; keyframes decoded on their own need this
        Stream,   // threads also work on successive frames: faster for a run of frames, more memory
    };
    VideoDecoder(const AVStream* stream, Use use, int threads);

    AVCodecContext* context() const { return m_codec.get(); }
    void Flush()
    {
        avcodec_flush_buffers(m_codec.get());
        m_pending = {};
    }
    int Send(const AVPacket* packet);
    int Receive(AVFrame* frame) { return avcodec_receive_frame(m_codec.get(), frame); }
    // The presentation time of a frame given out since the last flush.
    int64_t TimeOf(const AVFrame* frame);
    // Frames are timed by the order they come out in: every packet sent must then give its frame.
    bool TimedByOrder(const AVPacket* packet) const
    {
        return packet->pts == AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && m_codec->has_b_frames > 0;
    }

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
    bool m_single = false;
    int m_allocations = 0;
    FramePtr m_standIn; // the shared buffers of the stand-ins: one row a plane
    // Decoding times of the packets sent whose frames are not yet given out, earliest on top.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> m_pending;
};

} // namespace mtn
