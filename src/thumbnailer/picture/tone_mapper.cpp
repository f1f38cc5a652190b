#include "thumbnailer/picture/tone_mapper.h"

#include "thumbnailer/picture/filter_graph.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace mtn {

namespace {

// Linear light is scaled so that 1.0 is HDR reference white (BT.2408: 203 nits), which becomes SDR white.
constexpr double kReferenceWhite = 203;
// Everything below this share of reference white is left as it is; the shoulder above it takes the
// highlights up to the picture's peak.
constexpr double kKnee = 0.9;
// A picture that states no peak is taken to reach 1000 nits: the common PQ grade, and the nominal display
// peak at which the HLG signal is turned into light.
constexpr double kUnstatedPeak = 1000;

const char* TransferName(AVColorTransferCharacteristic t)
{
    return t == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67";
}

const char* PrimariesName(AVColorPrimaries p)
{
    switch (p) {
    case AVCOL_PRI_BT709:
        return "709";
    case AVCOL_PRI_SMPTE432:
        return "smpte432";
    case AVCOL_PRI_SMPTE431:
        return "smpte431";
    default: // HDR material is BT.2020 unless it says otherwise
        return "2020";
    }
}

const char* MatrixName(const AVFrame* frame)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (d && (d->flags & AV_PIX_FMT_FLAG_RGB))
        return "gbr";
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return "709";
    case AVCOL_SPC_BT2020_CL:
        return "2020_cl";
    default:
        return "2020_ncl";
    }
}

// The light level data the frame itself carries, in nits; 0 without any.
double FramePeak(const AVFrame* frame)
{
    const AVFrameSideData* light = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
    const AVFrameSideData* display = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
    return PeakOf(light ? light->data : nullptr, light ? light->size : 0, display ? display->data : nullptr,
                  display ? display->size : 0);
}

} // namespace

double PeakOf(const uint8_t* lightLevel, size_t lightSize, const uint8_t* display, size_t displaySize)
{
    if (lightLevel && lightSize >= sizeof(AVContentLightMetadata)) {
        const auto* light = reinterpret_cast<const AVContentLightMetadata*>(lightLevel);
        if (light->MaxCLL > 0)
            return light->MaxCLL;
    }
    if (display && displaySize >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(display);
        if (mastering->has_luminance && mastering->max_luminance.num > 0 && mastering->max_luminance.den > 0)
            return av_q2d(mastering->max_luminance);
    }
    return 0;
}

Hdr HdrOfTransfer(AVColorTransferCharacteristic transfer)
{
    switch (transfer) {
    case AVCOL_TRC_SMPTE2084:
        return Hdr::Pq;
    case AVCOL_TRC_ARIB_STD_B67:
        return Hdr::Hlg;
    default:
        return Hdr::None;
    }
}

ToneMapper::ToneMapper() = default;
ToneMapper::~ToneMapper() = default;

FramePtr ToneMapper::Map(const AVFrame* frame, double statedPeak)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || HdrOfTransfer(frame->color_trc) == Hdr::None)
        return nullptr;

    // The filter is always told the peak: its own guess from the frame's data assumes 100-nit white.
    double nits = FramePeak(frame);
    if (nits <= 0)
        nits = statedPeak > 0 ? statedPeak : kUnstatedPeak;
    // A picture no brighter than reference white needs no shoulder: the curve is then the identity.
    const double peak = std::max(1.0, nits / kReferenceWhite);
    const QString chain =
        QStringLiteral(
            "zscale=tin=%1:pin=%2:min=%3:rin=%4:t=linear:npl=%5,format=gbrpf32le,zscale=p=709,"
            "tonemap=tonemap=mobius:param=%6:desat=2:peak=%7,zscale=t=709:m=709:r=full,format=gbrp")
            .arg(QLatin1String(TransferName(frame->color_trc)),
                 QLatin1String(PrimariesName(frame->color_primaries)), QLatin1String(MatrixName(frame)),
                 QLatin1String(frame->color_range == AVCOL_RANGE_JPEG ? "full" : "limited"))
            .arg(kReferenceWhite)
            .arg(kKnee)
            .arg(peak);
    const QString description =
        QStringLiteral("%1x%2 %3 ").arg(frame->width).arg(frame->height).arg(frame->format) + chain;

    // Without the library, or where a graph fails, the picture stays unmapped.
    if (!m_graph || description != m_description) {
        m_graph = FilterGraph::Make(frame, chain);
        m_description = description;
        if (!m_graph)
            return nullptr;
    }
    FramePtr mapped;
    if (!m_graph->Send(frame) || !(mapped = m_graph->Receive())) {
        m_graph.reset(); // a graph that failed once is not trusted with the next picture
        return nullptr;
    }
    return mapped;
}

} // namespace mtn
