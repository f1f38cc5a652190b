#include "thumbnailer/tone_mapper.h"

#include "thumbnailer/filter_library.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace mtn {

namespace {

struct GraphFreer
{
    void operator()(AVFilterGraph* p) const { FilterLibrary::Get()->graphFree(&p); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFreer>;

struct InOutFreer
{
    void operator()(AVFilterInOut* p) const { FilterLibrary::Get()->inOutFree(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFreer>;

// Linear light is scaled so that 1.0 is SDR reference white, 100 nits.
constexpr double kReferenceWhite = 100;
// A PQ picture that states no peak is taken as mastered for 1000 nits, the common case; the filter's own
// guess, the format's 10,000 nits, would darken every such picture tenfold.
constexpr double kUnstatedPqPeak = 1000;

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

bool StatesItsPeak(const AVFrame* frame)
{
    return av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) ||
           av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
}

} // namespace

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

struct ToneMapper::Graph
{
    GraphPtr graph;
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
};

ToneMapper::ToneMapper() = default;
ToneMapper::~ToneMapper() = default;

FramePtr ToneMapper::Map(const AVFrame* frame, double statedPeak)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || HdrOfTransfer(frame->color_trc) == Hdr::None)
        return nullptr;

    // The frame's own light level data is read by the tonemap filter itself; the container's only
    // stands in where the frame has none.
    QString peak;
    if (!StatesItsPeak(frame)) {
        double nits = statedPeak;
        if (nits <= 0 && frame->color_trc == AVCOL_TRC_SMPTE2084)
            nits = kUnstatedPqPeak;
        if (nits > 0)
            peak = QStringLiteral(":peak=%1").arg(std::max(1.0, nits / kReferenceWhite));
    }
    const QString chain =
        QStringLiteral("zscale=tin=%1:pin=%2:min=%3:rin=%4:t=linear:npl=%5,format=gbrpf32le,zscale=p=709,"
                       "tonemap=tonemap=mobius:desat=2%6,zscale=t=709:m=709:r=full,format=gbrp")
            .arg(QLatin1String(TransferName(frame->color_trc)),
                 QLatin1String(PrimariesName(frame->color_primaries)), QLatin1String(MatrixName(frame)),
                 QLatin1String(frame->color_range == AVCOL_RANGE_JPEG ? "full" : "limited"))
            .arg(kReferenceWhite)
            .arg(peak);
    const QString description =
        QStringLiteral("%1x%2 %3 ").arg(frame->width).arg(frame->height).arg(frame->format) + chain;

    // Without the library the picture stays unmapped, as when a graph fails.
    const FilterLibrary* lib = FilterLibrary::Get();
    if (!lib)
        return nullptr;
    if (!m_graph || description != m_description) {
        m_graph.reset();
        auto g = std::make_unique<Graph>();
        g->graph.reset(lib->graphAlloc());
        if (!g->graph)
            return nullptr;
        g->graph->nb_threads = 1; // the frame readers already work in parallel
        const QByteArray source =
            QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/25:pixel_aspect=1/1")
                .arg(frame->width)
                .arg(frame->height)
                .arg(frame->format)
                .toLatin1();
        if (lib->graphCreateFilter(&g->in, lib->getByName("buffer"), "in", source.constData(), nullptr,
                                   g->graph.get()) < 0 ||
            lib->graphCreateFilter(&g->out, lib->getByName("buffersink"), "out", nullptr, nullptr,
                                   g->graph.get()) < 0)
            return nullptr;
        InOutPtr outputs(lib->inOutAlloc());
        InOutPtr inputs(lib->inOutAlloc());
        if (!outputs || !inputs)
            return nullptr;
        outputs->name = av_strdup("in");
        outputs->filter_ctx = g->in;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = g->out;
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        const int parsed = lib->graphParse(g->graph.get(), chain.toLatin1().constData(), &in, &out, nullptr);
        lib->inOutFree(&in);
        lib->inOutFree(&out);
        if (parsed < 0 || lib->graphConfig(g->graph.get(), nullptr) < 0)
            return nullptr;
        m_graph = std::move(g);
        m_description = description;
    }

    FramePtr mapped = NewFrame();
    if (lib->sourceAddFrame(m_graph->in, const_cast<AVFrame*>(frame), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        lib->sinkGetFrame(m_graph->out, mapped.get()) < 0) {
        m_graph.reset(); // a graph that failed once is not trusted with the next picture
        return nullptr;
    }
    return mapped;
}

} // namespace mtn
