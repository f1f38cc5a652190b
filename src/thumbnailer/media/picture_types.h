#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"

namespace mtn {

// Tells the type of picture a packet holds (I, P, B) from its bitstream, without decoding it.
class PictureTypes
{
public:
    explicit PictureTypes(const AVCodecParameters* par);

    // AV_PICTURE_TYPE_NONE where the codec has no parser or the packet does not tell.
    AVPictureType Of(const AVPacket* packet);

private:
    struct ParserCloser
    {
        void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
    };
    std::unique_ptr<AVCodecParserContext, ParserCloser> m_parser;
    CodecPtr m_codec;
};

} // namespace mtn
