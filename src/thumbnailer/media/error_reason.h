#pragma once

#include <QByteArray>

#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace mtn {

// FFmpeg answers a damaged file with whatever code the failing check happened to use ("Operation not
// permitted", "Cannot allocate memory", "End of file"), which reads as a fault of the system. These turn
// a code into what it says about the file, FFmpeg's own words kept in brackets for whoever wants them:
// "damaged or incomplete file (cannot open: End of file)".

// The reason for a failed step ("cannot open the video decoder") that returned the code.
std::string ReasonFor(int code, const char* step);

// The reason the demuxer could not open the file at url: a file no demuxer recognises is "not a video
// file (unknown format)"; one that is recognised but fails is told by ReasonFor.
std::string OpenFailure(int code, const QByteArray& url);

// "video codec not supported: <codec name, else the stream's tag, else unknown>".
std::string UnsupportedCodec(const AVCodecParameters* par);

} // namespace mtn
