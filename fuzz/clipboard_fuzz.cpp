// libFuzzer target for the two clipboard blocks other programs can put under our types: the frame
// records and a picture's alpha block. The first byte picks the block. Records that read are
// written back and must read again to the same frames; an alpha block either applies or raises
// and leaves the picture as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "editable_image.h"
#include "floating_selection.h"
#include "frame_clipboard.h"

using namespace loomstep;

namespace {

void FrameRecords(std::span<const std::uint8_t> Bytes)
{
    std::vector<TClipboardFrame> Frames;
    try {
        Frames = DecodeFrameRecords(QByteArray(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size())));
    } catch (const EClipboardFormat&) {
        return;
    }
    TEditableImage Img;
    std::vector<int> All;
    for (const TClipboardFrame& F : Frames) {
        TEditableFrame E;
        E.B.Assign(F.Picture);
        E.AnimateInterval = F.Delay;
        E.TransparentColor = F.TransparentColor;
        Img.Frames.push_back(std::move(E));
        All.push_back(int(All.size()));
    }
    const std::vector<TClipboardFrame> Again = DecodeFrameRecords(EncodeFrameRecords(Img, All));
    if (Again.size() != Frames.size()) __builtin_trap();
    for (std::size_t I = 0; I < Frames.size(); ++I) {
        const TBitmap32& A = Frames[I].Picture;
        const TBitmap32& B = Again[I].Picture;
        if (A.Width() != B.Width() || A.Height() != B.Height() || Frames[I].Delay != Again[I].Delay ||
            Frames[I].TransparentColor != Again[I].TransparentColor)
            __builtin_trap();
        for (int Y = 0; Y < A.Height(); ++Y)
            if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), std::size_t(A.Width()) * 4) != 0) __builtin_trap();
    }
}

void AlphaBlock(std::span<const std::uint8_t> Bytes)
{
    // Two bytes give the picture's size (1..16 each side), the rest is the block.
    if (Bytes.size() < 2) return;
    TBitmap32 Picture{1 + Bytes[0] % 16, 1 + Bytes[1] % 16};
    Picture.Clear(TColor32(0x80402010));
    const TBitmap32 Before = Picture;
    try {
        ApplyAlphaBlock(Picture, Bytes.subspan(2));
    } catch (const EAlphaBlock&) {
        for (int Y = 0; Y < Picture.Height(); ++Y)
            if (std::memcmp(Picture.ScanLine(Y), Before.ScanLine(Y), std::size_t(Picture.Width()) * 4) != 0)
                __builtin_trap();
        return;
    }
    const std::vector<std::uint8_t> Written = EncodeAlphaBlock(Picture);
    TBitmap32 Copy = Before;
    ApplyAlphaBlock(Copy, Written);
    for (int Y = 0; Y < Picture.Height(); ++Y)
        if (std::memcmp(Picture.ScanLine(Y), Copy.ScanLine(Y), std::size_t(Picture.Width()) * 4) != 0)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0) return 0;
    const std::span<const std::uint8_t> Rest(Data + 1, Size - 1);
    if (Data[0] & 1) AlphaBlock(Rest);
    else FrameRecords(Rest);
    return 0;
}
