/*
 * Tells a packet's picture type by passing it through the codec's parser, which sets the type
 * without decoding it. When the codec has no parser or decoder, or its context refuses the
 * stream's parameters, the parser is dropped and Of answers AV_PICTURE_TYPE_NONE.
 */
#include "thumbnailer/media/picture_types.h"

namespace mtn {

PictureTypes::PictureTypes(const AVCodecParameters* par) : m_parser(av_parser_init(par->codec_id))
{
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!m_parser || !codec)
        return;
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), par) < 0) {
        m_parser.reset();
        return;
    }
    // Each packet holds whole pictures: nothing is held back for the next one.
    m_parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

AVPictureType PictureTypes::Of(const AVPacket* packet)
{
    if (!m_parser || !packet->data || packet->size <= 0)
        return AV_PICTURE_TYPE_NONE;
    uint8_t* out = nullptr;
    int outSize = 0;
    // Cleared first, so that a packet the parser cannot type is not given the previous packet's
    // type.
    m_parser->pict_type = AV_PICTURE_TYPE_NONE;
    av_parser_parse2(m_parser.get(), m_codec.get(), &out, &outSize, packet->data, packet->size,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, packet->pos);
    return AVPictureType(m_parser->pict_type);
}

} // namespace mtn
