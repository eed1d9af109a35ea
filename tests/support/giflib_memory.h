#pragma once

// giflib reading from and writing to memory, for the tests and benchmarks that hold our codec
// against it.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace loomstep::test {

struct TGiflibInput {
    const std::vector<std::uint8_t>* Bytes;
    std::size_t Pos = 0;
};

inline int GiflibReadMemory(GifFileType* F, GifByteType* Buf, int N)
{
    auto* In = static_cast<TGiflibInput*>(F->UserData);
    const std::size_t Take = std::min<std::size_t>(std::size_t(N), In->Bytes->size() - In->Pos);
    std::memcpy(Buf, In->Bytes->data() + In->Pos, Take);
    In->Pos += Take;
    return int(Take);
}

inline int GiflibWriteMemory(GifFileType* F, const GifByteType* Buf, int N)
{
    auto* Out = static_cast<std::vector<std::uint8_t>*>(F->UserData);
    Out->insert(Out->end(), Buf, Buf + N);
    return N;
}

// The whole file read by giflib, or null when giflib refuses it; close with DGifCloseFile.
inline GifFileType* GiflibSlurp(const std::vector<std::uint8_t>& Bytes)
{
    TGiflibInput In{&Bytes};
    int Err = 0;
    GifFileType* F = DGifOpen(&In, GiflibReadMemory, &Err);
    if (!F)
        return nullptr;
    const bool Ok = DGifSlurp(F) == GIF_OK;
    F->UserData = nullptr;  // In ends here
    if (!Ok) {
        DGifCloseFile(F, &Err);
        return nullptr;
    }
    return F;
}

}  // namespace loomstep::test
