#pragma once

#include "thumbnailer/media/media_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>
#include <string>

// One owner type per FFmpeg object, so that no error path can leak one.
namespace mtn {

struct FormatCloser
{
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecFreer
{
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFreer
{
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer
{
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// An option dictionary, freed whatever happens to the call it was made for.
struct Dictionary
{
    AVDictionary* entries = nullptr;
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&entries); }
};

// A byte stream opened on its own (not by a demuxer).
struct IoCloser
{
    void operator()(AVIOContext* p) const { avio_closep(&p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using IoPtr = std::unique_ptr<AVIOContext, IoCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

std::string AvErrorText(int code);

// Throws MediaError with the reason the code gives about the file (error_reason.h) for a negative code;
// returns the code otherwise.
int CheckAv(int code, const char* what);

FramePtr NewFrame();
PacketPtr NewPacket();

} // namespace mtn
