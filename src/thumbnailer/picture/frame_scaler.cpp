/*
 * Turns a decoded frame into a cell-sized RGB32 QImage. Scale first resets colour tags FFmpeg has
 * no name for and makes interlaced frames progressive. It then tries ScaleHdr for PQ or HLG frames
 * when tone mapping is on, falls back to ScaleSdr, and finally mirrors and rotates the image as
 * the stream's display matrix asks. Each path keeps its own cached swscale context between calls,
 * and the HDR path hands a 16-bit cell-sized frame to the ToneMapper.
 */
#include "thumbnailer/picture/frame_scaler.h"

#include "thumbnailer/picture/deinterlacer.h"

#include <QTransform>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>

namespace mtn {

namespace {

// The JPEG-range pixel formats are the plain ones with full range.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange)
{
    // Only the JPEG formats set fullRange; for the others the range the caller read from
    // color_range stands.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

// Untagged material follows the usual convention: BT.709 for HD sizes, BT.601 below.
int MatrixFor(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // For example, an untagged 1920x1080 frame gets BT.709 and a 720x576 one BT.601; either
        // dimension reaching the HD size is enough.
        return frame->width >= 1280 || frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The tag's value when it lies inside the enum's list and FFmpeg names it, else the unspecified value.
template <typename Tag> Tag Known(const Tag& tag, int count, const char* (*name)(Tag), Tag unspecified)
{
    static_assert(sizeof(Tag) == sizeof(int));
    int value = 0;
    // The tag is copied as raw int bits and never loaded as the enum, so an out-of-range value is
    // tested without undefined behaviour; the assert checks that the enum is int-sized.
    std::memcpy(&value, &tag, sizeof value);
    // A value passes only when it lies in 0..count-1 and the name function gives non-null for it;
    // a number in a gap of the enum falls back to unspecified.
    return value >= 0 && value < count && name(static_cast<Tag>(value)) ? static_cast<Tag>(value)
                                                                        : unspecified;
}

// Whether FFmpeg knows every colour tag of the frame.
bool TagsKnown(const AVFrame* frame)
{
    auto same = [](const auto& stated, auto known) {
        // The bytes are compared for the same reason, so a possibly invalid enum value is never
        // loaded.
        return std::memcmp(&stated, &known, sizeof known) == 0;
    };
    return same(frame->color_trc, KnownTransfer(frame->color_trc)) &&
           same(frame->color_primaries, KnownPrimaries(frame->color_primaries)) &&
           same(frame->colorspace, KnownMatrix(frame->colorspace));
}

// A reference to the frame's picture with its unknown colour tags set to unspecified; null on failure.
FramePtr Retagged(const AVFrame* frame)
{
    // av_frame_clone makes a new reference to the same picture buffers, so only the tag fields
    // differ from the caller's frame.
    FramePtr retagged(av_frame_clone(frame));
    if (retagged) {
        retagged->color_trc = KnownTransfer(frame->color_trc);
        retagged->color_primaries = KnownPrimaries(frame->color_primaries);
        retagged->colorspace = KnownMatrix(frame->colorspace);
    }
    return retagged;
}

} // namespace

AVColorTransferCharacteristic KnownTransfer(const AVColorTransferCharacteristic& tag)
{
    return Known(tag, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
}

AVColorPrimaries KnownPrimaries(const AVColorPrimaries& tag)
{
    return Known(tag, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
}

AVColorSpace KnownMatrix(const AVColorSpace& tag)
{
    return Known(tag, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
}

Orientation OrientationOf(const AVStream* stream)
{
    Orientation o;
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Side data shorter than nine 32-bit values is ignored, and the picture stays upright and
    // unmirrored.
    if (!data || size < 9 * sizeof(int32_t))
        return o;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // A negative determinant of the 2x2 part means the picture is mirrored.
    const double det = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    o.mirrored = det < 0;
    if (o.mirrored)
        av_display_matrix_flip(matrix, 1, 0);
    const double angle = av_display_rotation_get(matrix); // counter-clockwise degrees
    if (!std::isfinite(angle))
        return o;
    // The angle is counter-clockwise and is negated to count clockwise turns: an angle of 90 gives
    // -1 turn, and ((-1 % 4) + 4) % 4 is 3.
    const long turns = std::lround(-angle / 90.0);
    o.quarterTurns = int(((turns % 4) + 4) % 4);
    return o;
}

FrameScaler::FrameScaler(QSize cell, Orientation orientation, ToneMapping toneMapping)
    : m_cell(cell), m_orientation(orientation), m_toneMapping(toneMapping)
{
}

QImage FrameScaler::Scale(const AVFrame* frame, const AVFrame* next)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->format < 0)
        return {};
    const bool sideways = m_orientation.quarterTurns % 2 == 1;
    // With an odd number of quarter turns the picture is scaled to the transposed cell, so it
    // fills the cell once rotated: a 160x90 cell is scaled to 90x160 first.
    const QSize target = sideways ? m_cell.transposed() : m_cell;

    // These holders keep intermediate frames alive while frame points into them.
    FramePtr retagged;
    if (!TagsKnown(frame)) {
        if (!(retagged = Retagged(frame)))
            return {};
        frame = retagged.get();
    }

    FramePtr progressive;
    if (IsInterlaced(frame) && (progressive = Deinterlace(frame, next)))
        frame = progressive.get();
    QImage image;
    if (m_toneMapping.enabled && HdrOfTransfer(frame->color_trc) != Hdr::None)
        image = ScaleHdr(frame, target);
    if (image.isNull()) // SDR, or a mapping that failed: a picture as stored beats no picture
        image = ScaleSdr(frame, target);
    if (image.isNull())
        return {};

    // Mirroring comes before rotation, the order Orientation describes.
    if (m_orientation.mirrored)
        image.mirror(true, false);
    if (m_orientation.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * m_orientation.quarterTurns));
    return image;
}

QImage FrameScaler::ScaleSdr(const AVFrame* frame, QSize target)
{
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = PlainFormat(AVPixelFormat(frame->format), fullRange);
    // sws_getCachedContext reuses the context when the sizes and formats match the last call and
    // otherwise frees it and makes a new one, hence the release and reset.
    m_sws.reset(sws_getCachedContext(m_sws.release(), frame->width, frame->height, source, target.width(),
                                     target.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr));
    if (!m_sws)
        return {};
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    // The matrix and input range are set only for YUV sources; output is full range, and
    // brightness, contrast and saturation stay neutral.
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        sws_setColorspaceDetails(m_sws.get(), sws_getCoefficients(MatrixFor(frame)), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }

    QImage image(target, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // RGB32 is a single packed plane, so only the first pointer and stride are used.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return {};
    return image;
}

QImage FrameScaler::ScaleHdr(const AVFrame* frame, QSize target)
{
    // Shrunk to 16 bits a sample with nothing converted: the tone mapper reads the values as they were
    // encoded, with the frame's own colour properties.
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = PlainFormat(AVPixelFormat(frame->format), fullRange);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    const AVPixelFormat shrunkFormat =
        desc && (desc->flags & AV_PIX_FMT_FLAG_RGB) ? AV_PIX_FMT_GBRP16 : AV_PIX_FMT_YUV444P16;
    m_hdrSws.reset(sws_getCachedContext(m_hdrSws.release(), frame->width, frame->height, source,
                                        target.width(), target.height(), shrunkFormat, SWS_AREA, nullptr,
                                        nullptr, nullptr));
    if (!m_hdrSws)
        return {};
    FramePtr shrunk = NewFrame();
    shrunk->format = shrunkFormat;
    shrunk->width = target.width();
    shrunk->height = target.height();
    // Copying the properties carries over the colour tags and side data the mapper reads for the
    // transfer and the peak.
    if (av_frame_get_buffer(shrunk.get(), 0) < 0 || av_frame_copy_props(shrunk.get(), frame) < 0)
        return {};
    // The range is set after that copy because a JPEG format may have turned fullRange on while
    // the frame's own color_range says otherwise.
    shrunk->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (sws_scale(m_hdrSws.get(), frame->data, frame->linesize, 0, frame->height, shrunk->data,
                  shrunk->linesize) <= 0)
        return {};

    const FramePtr rgb = m_toneMapper.Map(shrunk.get(), m_toneMapping.statedPeak);
    // Anything other than 8-bit GBRP at the target size counts as failure, and Scale then falls
    // back to ScaleSdr.
    if (!rgb || rgb->format != AV_PIX_FMT_GBRP || rgb->width != target.width() ||
        rgb->height != target.height())
        return {};
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < target.height(); ++y) {
        // GBRP stores its planes as green, blue, red, so plane 0 is green and plane 2 is red.
        const uint8_t* g = rgb->data[0] + ptrdiff_t(y) * rgb->linesize[0];
        const uint8_t* b = rgb->data[1] + ptrdiff_t(y) * rgb->linesize[1];
        const uint8_t* r = rgb->data[2] + ptrdiff_t(y) * rgb->linesize[2];
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < target.width(); ++x)
            out[x] = qRgb(r[x], g[x], b[x]);
    }
    return image;
}

} // namespace mtn
