/*
 * Builds and drives a libavfilter graph through the function pointers FilterLibrary resolves. Make
 * wires a buffer source labelled in and a buffersink labelled out around the parsed chain and
 * configures the graph; Send pushes frames into the source and Receive pulls results from the
 * sink. The graph and both endpoint contexts are kept together in Parts, and freeing the graph
 * frees the filters it holds.
 */
#include "thumbnailer/picture/filter_graph.h"

#include "thumbnailer/picture/filter_library.h"

namespace mtn {

namespace {

// The deleters go through FilterLibrary because the library is loaded at run time and its free
// functions take a pointer to the pointer.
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

} // namespace

struct FilterGraph::Parts
{
    GraphPtr graph;
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
};

FilterGraph::FilterGraph(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

FilterGraph::~FilterGraph() = default;

std::unique_ptr<FilterGraph> FilterGraph::Make(const AVFrame* like, const QString& chain)
{
    const FilterLibrary* lib = FilterLibrary::Get();
    if (!lib || !like || like->width <= 0 || like->height <= 0)
        return nullptr;
    auto parts = std::make_unique<Parts>();
    parts->graph.reset(lib->graphAlloc());
    if (!parts->graph)
        return nullptr;
    parts->graph->nb_threads = 1;
    // The source takes the frame's size and numeric pixel format; the time base and pixel aspect
    // are fixed rather than read from the frame.
    const QByteArray source = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/25:pixel_aspect=1/1")
                                  .arg(like->width)
                                  .arg(like->height)
                                  .arg(like->format)
                                  .toLatin1();
    if (lib->graphCreateFilter(&parts->in, lib->getByName("buffer"), "in", source.constData(), nullptr,
                               parts->graph.get()) < 0 ||
        lib->graphCreateFilter(&parts->out, lib->getByName("buffersink"), "out", nullptr, nullptr,
                               parts->graph.get()) < 0)
        return nullptr;
    InOutPtr outputs(lib->inOutAlloc());
    InOutPtr inputs(lib->inOutAlloc());
    if (!outputs || !inputs)
        return nullptr;
    // The outputs list names the source's open output as in and the inputs list names the sink's
    // open input as out, the labels the chain text is linked between.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = parts->in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = parts->out;
    // The parse call takes both lists and may rewrite them; whatever it leaves is freed right
    // after, whether parsing succeeded or not.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = lib->graphParse(parts->graph.get(), chain.toLatin1().constData(), &in, &out, nullptr);
    lib->inOutFree(&in);
    lib->inOutFree(&out);
    if (parsed < 0 || lib->graphConfig(parts->graph.get(), nullptr) < 0)
        return nullptr;
    return std::unique_ptr<FilterGraph>(new FilterGraph(std::move(parts)));
}

bool FilterGraph::Send(const AVFrame* frame)
{
    // With AV_BUFFERSRC_FLAG_KEEP_REF the source takes its own reference and the caller's frame
    // stays intact; the const_cast only meets the C signature.
    return FilterLibrary::Get()->sourceAddFrame(m_parts->in, const_cast<AVFrame*>(frame),
                                                AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

FramePtr FilterGraph::Receive()
{
    FramePtr frame = NewFrame();
    if (!frame || FilterLibrary::Get()->sinkGetFrame(m_parts->out, frame.get()) < 0)
        return nullptr;
    return frame;
}

} // namespace mtn
