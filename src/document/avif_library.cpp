#include "avif_library.h"

#include <dlfcn.h>

#include <memory>

#include "editable_image.h"

namespace loomstep {

namespace {

// The library by the ABI of the headers built against: the structures passed are theirs.
#if AVIF_VERSION_MAJOR == 0 && AVIF_VERSION_MINOR == 11
constexpr const char* LibraryName = "libavif.so.15";
#elif AVIF_VERSION_MAJOR == 1 && AVIF_VERSION_MINOR == 0
constexpr const char* LibraryName = "libavif.so.16";
#else
#error "Unknown libavif version: add the library name of its ABI"
#endif

std::unique_ptr<TAvifApi> Open()
{
    // Stays loaded for the rest of the process.
    void* Handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
        return nullptr;
    auto Api = std::make_unique<TAvifApi>();
    bool Complete = true;
#define LOOMSTEP_AVIF_RESOLVE(Name)                                         \
    Api->Name = reinterpret_cast<decltype(Api->Name)>(dlsym(Handle, #Name)); \
    Complete = Complete && Api->Name;
    LOOMSTEP_AVIF_FUNCTIONS(LOOMSTEP_AVIF_RESOLVE)
#undef LOOMSTEP_AVIF_RESOLVE
    return Complete ? std::move(Api) : nullptr;
}

}  // namespace

const TAvifApi* AvifLibrary()
{
    static const std::unique_ptr<TAvifApi> Api = Open();
    return Api.get();
}

const TAvifApi& Avif()
{
    if (const TAvifApi* Api = AvifLibrary())
        return *Api;
    throw EDocumentError(avif_msg::Missing);
}

}  // namespace loomstep
