#include "thumbnailer/media/error_reason.h"

#include "thumbnailer/media/ffmpeg_raii.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include <cerrno>

namespace mtn {

namespace {

// Bytes read to recognise a format, as avformat_open_input reads at most for its own guess.
constexpr unsigned kProbeBytes = 1 << 20;

const char* FileFaultOf(int code)
{
    switch (code) {
    case AVERROR_EXIT:
        return "took too long to read";
    case AVERROR(EACCES):
        return "no permission to read the file";
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
        return "the file uses a feature that is not supported";
    default:
        // End of file, invalid data, and the generic codes a failed check returns (EPERM, ENOMEM for a
        // size no picture has, EINVAL, EIO for a read past a cut-off end): the file is not what its
        // header says.
        return "damaged or incomplete file";
    }
}

} // namespace

std::string ReasonFor(int code, const char* step)
{
    return std::string(FileFaultOf(code)) + " (" + step + ": " + AvErrorText(code) + ")";
}

std::string OpenFailure(int code, const QByteArray& url)
{
    if (code == AVERROR_INVALIDDATA) {
        // Whether any demuxer knows the start of the file by its content (a name ending in .avi is not
        // enough): the open fails the same way on a text file and on a video cut off in its header.
        AVIOContext* raw = nullptr;
        Dictionary opts;
        av_dict_set(&opts.entries, "protocol_whitelist", "file", 0);
        const int opened = avio_open2(&raw, url.constData(), AVIO_FLAG_READ, nullptr, &opts.entries);
        const IoPtr io(raw);
        const AVInputFormat* format = nullptr;
        const bool known =
            opened >= 0 && av_probe_input_buffer2(io.get(), &format, nullptr, nullptr, 0, kProbeBytes) >= 0;
        if (!known)
            return "not a video file (unknown format)";
    }
    return ReasonFor(code, "cannot open");
}

std::string UnsupportedCodec(const AVCodecParameters* par)
{
    std::string name;
    if (par->codec_id != AV_CODEC_ID_NONE) {
        name = avcodec_get_name(par->codec_id);
    } else if (par->codec_tag != 0) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        name = av_fourcc_make_string(tag, par->codec_tag);
    } else {
        name = "unknown";
    }
    return "video codec not supported: " + name;
}

} // namespace mtn
