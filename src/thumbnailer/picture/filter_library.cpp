/*
 * Loads libavfilter at run time with dlopen or LoadLibrary and fills FilterLibrary's function
 * pointers by symbol name. Once keeps a single process-wide result, a library or an error, built
 * on the first call to Get or LoadError. Load gives null when the library cannot be opened or when
 * any one symbol is missing.
 */
#include "thumbnailer/picture/filter_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mtn {

namespace {

void* OpenLibrary(const std::string& name, std::string& error)
{
#ifdef _WIN32
    void* handle = LoadLibraryA(name.c_str());
    if (!handle)
        error = "cannot load " + name + " (error " + std::to_string(GetLastError()) + ")";
#else
    // RTLD_NOW resolves every symbol at once, so a broken library fails here instead of on a later
    // call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // dlerror can return null, and then a generic message is used.
        error = why ? why : "cannot load " + name;
    }
#endif
    return handle;
}

void* Symbol(void* handle, const char* name)
{
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

struct Loaded
{
    std::unique_ptr<FilterLibrary> library;
    std::string error;
};

const Loaded& Once()
{
    // A function-local static is initialised exactly once even when threads call it together, so
    // they all share one load attempt and its error text.
    static const Loaded loaded = [] {
        Loaded l;
        l.library = FilterLibrary::Load(FilterLibrary::BuiltName(), l.error);
        return l;
    }();
    return loaded;
}

} // namespace

std::string FilterLibrary::BuiltName()
{
#ifdef _WIN32
    return "avfilter-" + std::to_string(LIBAVFILTER_VERSION_MAJOR) + ".dll";
#elif defined(__APPLE__)
    return "libavfilter." + std::to_string(LIBAVFILTER_VERSION_MAJOR) + ".dylib";
#else
    return "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR);
#endif
}

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string& name, std::string& error)
{
    std::unique_ptr<FilterLibrary> library(new FilterLibrary);
    library->m_handle = OpenLibrary(name, error);
    // On failure the partly built object is destroyed; with a null handle its destructor does
    // nothing.
    if (!library->m_handle)
        return nullptr;
    bool complete = true;
    auto resolve = [&](auto& function, const char* symbol) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(Symbol(library->m_handle, symbol));
        // Only the first missing symbol is reported, though resolution goes on for the rest; any
        // gap fails the whole load, and returning null then closes the handle through the
        // destructor.
        if (!function && complete) {
            error = name + " has no " + symbol;
            complete = false;
        }
    };
    resolve(library->graphAlloc, "avfilter_graph_alloc");
    resolve(library->graphFree, "avfilter_graph_free");
    resolve(library->graphCreateFilter, "avfilter_graph_create_filter");
    resolve(library->graphParse, "avfilter_graph_parse_ptr");
    resolve(library->graphConfig, "avfilter_graph_config");
    resolve(library->getByName, "avfilter_get_by_name");
    resolve(library->inOutAlloc, "avfilter_inout_alloc");
    resolve(library->inOutFree, "avfilter_inout_free");
    resolve(library->sourceAddFrame, "av_buffersrc_add_frame_flags");
    resolve(library->sinkGetFrame, "av_buffersink_get_frame");
    if (!complete)
        return nullptr;
    return library;
}

FilterLibrary::~FilterLibrary()
{
    if (!m_handle)
        return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(m_handle));
#else
    dlclose(m_handle);
#endif
}

const FilterLibrary* FilterLibrary::Get()
{
    return Once().library.get();
}

const std::string& FilterLibrary::LoadError()
{
    return Once().error;
}

} // namespace mtn
