#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace mtn {

// Opens a file for demuxing through the file protocol only: a name such as "concat:a|b" or "pipe:1"
// stays a plain file name, and a playlist inside the file reaches nothing but local files. Reads stop
// when `interrupt` says so. Throws MediaError with the reason.
FormatPtr OpenMediaFile(const QString& path, AVIOInterruptCB interrupt = {});

// Bounds every FFmpeg read of one file: a read that is still going at the deadline fails instead of
// waiting. Shared by all readers of the file.
struct ReadGuard
{
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool expired() const { return std::chrono::steady_clock::now() > deadline; }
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
    // Whether the file brought its own index to the open (MP4's sample tables, an AVI's index), taken
    // before any packet has been read, as demuxers add entries while they read. Matroska reads its cues
    // only at the first seek, so it has none here; the timeline reader seeks once to have them.
    bool indexedAtOpen() const { return m_indexedAtOpen; }

    // Moves by stream time ts (the video stream's time base) to where reading meets the keyframe at or
    // before it: with an index that is the keyframe itself, a search by time (MPEG streams) lands on some
    // packet shortly before ts. False when the demuxer cannot seek there.
    bool SeekBefore(int64_t ts);
    // Moves to the first keyframe at or after stream time ts, where the demuxer can tell.
    bool SeekAfter(int64_t ts);
    // Moves to the packet of stream time ts itself, keyframe or not, where the demuxer has an index.
    bool SeekAny(int64_t ts);
    // Moves by byte, for looking into the file; times read after it are only as good as the format's.
    bool SeekToByte(int64_t pos);
    // Back to the first packet: the file is opened afresh, since a demuxer may report a seek to its
    // start as done without having moved (an AVI without its index).
    void Rewind();
    // Reads stop once this many more bytes have been read, even inside a search or a demuxer reading on
    // through damaged data; -1 lifts the limit.
    void LimitReading(int64_t bytes) { m_readLimit = bytes < 0 ? -1 : ReadHere() + bytes; }

    int64_t size() const;
    int64_t bytesRead() const { return m_bytesBefore + ReadHere(); }
    // How often a read failed without reaching the end (damage the demuxer skipped), so far.
    int64_t readErrors() const { return m_readErrors; }

    // The next packet of the video stream. False at the end, when reads keep failing, or when the guard
    // has expired.
    bool NextVideoPacket(AVPacket* packet);

private:
    static int Interrupted(void* opaque);
    int64_t ReadHere() const { return m_format && m_format->pb ? m_format->pb->bytes_read : 0; }
    void Open();
    void PickVideoStream();
    void AnalyseDeeply();
    void DiscardOtherStreams(); // so that reads pass over their packets cheaply
    bool AdoptKnownStream(const AVStream* known);
    // Whether the packet is the same as the one read before it, once too often in a row.
    bool Repeated(const AVPacket* packet);

    QString m_path;
    FormatPtr m_format;
    AVStream* m_video = nullptr;
    const ReadGuard* m_guard;
    bool m_probed = false;
    bool m_indexedAtOpen = false;
    int64_t m_readLimit = -1;
    int64_t m_bytesBefore = 0; // read by the opens that Rewind replaced
    int64_t m_readErrors = 0;
    struct PacketMark
    {
        int stream = -1;
        int64_t pos = -1, pts = 0, dts = 0;
        int size = 0;
        bool operator==(const PacketMark&) const = default;
    } m_lastRead;
    int m_repeats = 0;
};

// The time of a packet in its stream's time base: its presentation time, else its decoding time.
int64_t PacketTime(const AVPacket* packet);

// The time of a decoded frame: FFmpeg's best guess at its presentation time.
int64_t FrameTime(const AVFrame* frame);

} // namespace mtn
