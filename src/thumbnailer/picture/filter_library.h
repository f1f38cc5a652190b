#pragma once

#include <cstdint> // before the C headers, which need its constant macros in C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/version_major.h>
}

#include <memory>
#include <string>

namespace mtn {

// The libavfilter functions the filter graphs call, loaded on first use: only HDR and interlaced videos
// need the library, and loading it with the libraries it brings along costs every run about a third of its
// start-up. The soname is the one mtn was built against, so the headers and the code agree.
class FilterLibrary
{
public:
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_graph_create_filter) graphCreateFilter = nullptr;
    decltype(&avfilter_graph_parse_ptr) graphParse = nullptr;
    decltype(&avfilter_graph_config) graphConfig = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_inout_alloc) inOutAlloc = nullptr;
    decltype(&avfilter_inout_free) inOutFree = nullptr;
    decltype(&av_buffersrc_add_frame_flags) sourceAddFrame = nullptr;
    decltype(&av_buffersink_get_frame) sinkGetFrame = nullptr;

    // The library mtn was built against, loaded once for the whole process; null when it cannot be
    // loaded (then `LoadError()` says why).
    static const FilterLibrary* Get();
    static const std::string& LoadError();

    // Loads the library of that name; on failure null, with the reason in `error`.
    static std::unique_ptr<FilterLibrary> Load(const std::string& name, std::string& error);
    static std::string BuiltName();

    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

private:
    FilterLibrary() = default;
    void* m_handle = nullptr;
};

} // namespace mtn
