#include "av_library.h"

#include <dlfcn.h>

#include <array>
#include <memory>

namespace loomstep {

namespace {

// Each library by the name of the major version the program was built against.
#define LOOMSTEP_SONAME(Lib, Major) "lib" Lib ".so." AV_STRINGIFY(Major)
constexpr std::array<const char*, 5> LibraryNames = {
    LOOMSTEP_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), LOOMSTEP_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    LOOMSTEP_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), LOOMSTEP_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    LOOMSTEP_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR)};
#undef LOOMSTEP_SONAME

std::unique_ptr<TAvApi> Open()
{
    // The libraries stay loaded for the rest of the process: their functions are in use anywhere.
    std::array<void*, LibraryNames.size()> Handles{};
    for (std::size_t I = 0; I < LibraryNames.size(); ++I)
        if (!(Handles[I] = dlopen(LibraryNames[I], RTLD_NOW | RTLD_LOCAL)))
            return nullptr;
    auto Find = [&](const char* Name) -> void* {
        for (void* H : Handles)
            if (void* Symbol = dlsym(H, Name))
                return Symbol;
        return nullptr;
    };
    auto Api = std::make_unique<TAvApi>();
    bool Complete = true;
#define LOOMSTEP_AV_RESOLVE(Name)                                      \
    Api->Name = reinterpret_cast<decltype(Api->Name)>(Find(#Name));   \
    Complete = Complete && Api->Name;
    LOOMSTEP_AV_FUNCTIONS(LOOMSTEP_AV_RESOLVE)
#undef LOOMSTEP_AV_RESOLVE
    return Complete ? std::move(Api) : nullptr;
}

}  // namespace

const TAvApi* MediaLibraries()
{
    static const std::unique_ptr<TAvApi> Api = Open();
    return Api.get();
}

}  // namespace loomstep
