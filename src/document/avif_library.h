#pragma once

// libavif is opened the first time an AVIF file is read or written, not when the program starts:
// it brings the AV1 codecs with some thirty libraries that every other start of the editor and of
// loomstep-cli would load for nothing.

#include <avif/avif.h>

namespace loomstep {

// The library functions this program calls.
#define LOOMSTEP_AVIF_FUNCTIONS(X)                                                                     \
    X(avifCodecName) X(avifDecoderCreate) X(avifDecoderDestroy) X(avifDecoderNextImage)                 \
    X(avifDecoderParse) X(avifDecoderSetIOMemory) X(avifEncoderAddImage) X(avifEncoderCreate)          \
    X(avifEncoderDestroy) X(avifEncoderFinish) X(avifImageCreate) X(avifImageDestroy)                  \
    X(avifImageRGBToYUV) X(avifImageYUVToRGB) X(avifRGBImageSetDefaults) X(avifResultToString)          \
    X(avifRWDataFree)

struct TAvifApi {
#define LOOMSTEP_AVIF_POINTER(Name) decltype(&::Name) Name = nullptr;
    LOOMSTEP_AVIF_FUNCTIONS(LOOMSTEP_AVIF_POINTER)
#undef LOOMSTEP_AVIF_POINTER
};

namespace avif_msg {
inline constexpr const char* Missing = "AVIF files need libavif, which could not be loaded";
}

// The functions, the library opened on the first call (safe from any thread); null when the
// library or one of its functions is missing, and then on every later call too.
const TAvifApi* AvifLibrary();

// The opened functions; raises EDocumentError(avif_msg::Missing) when there are none.
const TAvifApi& Avif();

}  // namespace loomstep
