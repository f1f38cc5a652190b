#pragma once

#include "thumbnailer/media/ffmpeg_raii.h"

#include <QString>

#include <memory>

namespace mtn {

// A chain of libavfilter filters (through FilterLibrary, loaded on first use) between a source and a sink
// for frames of one size and pixel format, run on one thread: the frame readers already work in parallel.
class FilterGraph
{
public:
    // The graph for frames like `like`, through `chain` (filters as ffmpeg's -vf takes them); null when
    // the library is missing or the chain cannot be built for such frames.
    static std::unique_ptr<FilterGraph> Make(const AVFrame* like, const QString& chain);
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Hands a frame to the chain; the frame is only referenced.
    bool Send(const AVFrame* frame);
    // The next frame out of the chain; null when it has none yet or fails.
    FramePtr Receive();

private:
    struct Parts;
    explicit FilterGraph(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};

} // namespace mtn
