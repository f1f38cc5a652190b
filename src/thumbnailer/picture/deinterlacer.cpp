#include "thumbnailer/picture/deinterlacer.h"

#include "thumbnailer/picture/filter_graph.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mtn {

namespace {

// A line is combed where it stands apart from both its neighbours in the same direction and the product
// of the two differences exceeds this step (in 8-bit levels) squared; smaller ones are texture or noise.
constexpr int kCombThreshold = 10;

// Planar formats whose samples are whole native-endian bytes or 16-bit words.
bool Handled(const AVPixFmtDescriptor* d, int& bytes)
{
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                           AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BE)))
        return false;
    if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) && d->nb_components != 1)
        return false;
    bytes = d->comp[0].depth > 8 ? 2 : 1;
    for (int i = 0; i < d->nb_components; ++i) {
        const AVComponentDescriptor& c = d->comp[i];
        if (c.step != bytes || c.offset != 0 || c.shift != 0 || c.depth > 16)
            return false;
    }
    return true;
}

template <typename Sample>
void RebuildCombedLines(const AVFrame* in, AVFrame* out, int plane, int width, int height, int keptParity,
                        int depth)
{
    const int64_t limit = int64_t(kCombThreshold << (depth - 8)) * (kCombThreshold << (depth - 8));
    auto row = [](const AVFrame* f, int p, int y) {
        return reinterpret_cast<const Sample*>(f->data[p] + ptrdiff_t(y) * f->linesize[p]);
    };
    for (int y = keptParity == 0 ? 1 : 2; y + 1 < height; y += 2) {
        const Sample* above = row(in, plane, y - 1);
        const Sample* line = row(in, plane, y);
        const Sample* below = row(in, plane, y + 1);
        auto* target = reinterpret_cast<Sample*>(out->data[plane] + ptrdiff_t(y) * out->linesize[plane]);
        for (int x = 0; x < width; ++x) {
            const int a = above[x], c = line[x], b = below[x];
            if (int64_t(c - a) * (c - b) > limit)
                target[x] = Sample((a + b + 1) / 2);
        }
    }
}

} // namespace

bool IsInterlaced(const AVFrame* frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return frame->flags & AV_FRAME_FLAG_INTERLACED;
#else
    return frame->interlaced_frame != 0;
#endif
}

FramePtr Deinterlace(const AVFrame* frame, const AVFrame* next)
{
    if (next && next->width == frame->width && next->height == frame->height &&
        next->format == frame->format) {
        // The filter holds on to the frames it was given, so each pair gets a graph of its own. Given the
        // first frame it waits; the second brings the first out, with the first standing in for the frame
        // before it. Copies carry ordered times, whatever the decoder stamped.
        std::unique_ptr<FilterGraph> graph =
            FilterGraph::Make(frame, QStringLiteral("yadif=mode=send_frame"));
        FramePtr first(av_frame_clone(frame));
        FramePtr second(av_frame_clone(next));
        if (graph && first && second) {
            first->pts = 0;
            second->pts = 1;
            if (graph->Send(first.get()) && graph->Send(second.get())) {
                if (FramePtr progressive = graph->Receive())
                    return progressive;
            }
        }
    }
    return DeinterlaceAlone(frame);
}

FramePtr DeinterlaceAlone(const AVFrame* frame)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    int bytes = 1;
    if (!Handled(d, bytes) || frame->width < 1 || frame->height < 3)
        return nullptr;
    FramePtr out = NewFrame();
    out->format = frame->format;
    out->width = frame->width;
    out->height = frame->height;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy(out.get(), frame) < 0 ||
        av_frame_copy_props(out.get(), frame) < 0)
        return nullptr;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    const bool topFirst = frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
    out->flags &= ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST);
#else
    const bool topFirst = frame->top_field_first != 0;
    out->interlaced_frame = 0;
    out->top_field_first = 0;
#endif
    // The frame's time is its first field's: that one stays, the later one gives way where they differ.
    const int keptParity = topFirst ? 0 : 1;
    const int depth = std::max(8, int(d->comp[0].depth));
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame->format));
    for (int p = 0; p < planes; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int w = chroma ? AV_CEIL_RSHIFT(frame->width, d->log2_chroma_w) : frame->width;
        const int h = chroma ? AV_CEIL_RSHIFT(frame->height, d->log2_chroma_h) : frame->height;
        if (bytes == 1)
            RebuildCombedLines<uint8_t>(frame, out.get(), p, w, h, keptParity, depth);
        else
            RebuildCombedLines<uint16_t>(frame, out.get(), p, w, h, keptParity, depth);
    }
    return out;
}

} // namespace mtn
