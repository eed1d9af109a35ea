/*
 * Holds the frames the preview player shows and turns them into GIF bytes and back. WriteGif gives
 * each non-empty frame its own palette and a graphic control extension, and puts a loop extension
 * on the first image only. ReadGif loads the bytes through the editor's document first and only
 * then replaces the members, so a failed read leaves the animation as it was.
 */
#include "preview_animation.h"

#include <algorithm>

#include "editable_image.h"
#include "gif_image.h"
#include "quantize.h"

namespace loomstep {

int TPreviewAnimation::ScreenWidth() const
{
    // The screen is as wide as the widest frame, and 0 wide when there are no frames; ScreenHeight
    // works the same way.
    int W = 0;
    for (const auto& F : Frames)
        W = std::max(W, F.Picture.Width());
    return W;
}

int TPreviewAnimation::ScreenHeight() const
{
    int H = 0;
    for (const auto& F : Frames)
        H = std::max(H, F.Picture.Height());
    return H;
}

void TPreviewAnimation::Clear()
{
    Frames.clear();
    // -1 stands for no current frame, the same value ReadGif sets for a file without frames.
    FrameIndex = -1;
}

int TPreviewAnimation::AddFrame()
{
    Frames.emplace_back();
    return Count() - 1;
}

std::vector<std::uint8_t> TPreviewAnimation::WriteGif() const
{
    TGIFImage Gif;
    Gif.SetScreenSize(ScreenWidth(), ScreenHeight());
    for (const auto& F : Frames) {
        if (F.Picture.Empty())
            continue;
        const TPictureRef Picture = F.Picture.Read();
        const TPixels32 View{Picture->Bits(), Picture->Width(), Picture->Height()};
        const bool Transparent = F.TransparentColor != clNone;
        const TPalette Palette = CreateFramePalette(View, 256, 8, Transparent);
        TPaletteBitmap Reduced =
            ReduceBitmapColors(View, TColorReduction::rmPalette, TDitherMode::dmNearest, 8, Palette, Transparent);
        // Pixels with zero alpha are forced to index 0, the index the control extension below
        // names as transparent.
        if (Transparent)
            for (std::size_t I = 0; I < Reduced.Pixels.size(); ++I)
                if (AlphaComponent(Picture->Bits()[I]) == 0)
                    Reduced.Pixels[I] = 0;
        auto& Sub = Gif.Images(Gif.Add(Reduced));
        auto* Gce = Sub.AddExtension(std::make_unique<TGIFGraphicControlExtension>(&Sub));
        // Milliseconds become the GIF's hundredths of a second: 75 ms gives 7. The result is
        // clamped to the field's 16 bits.
        Gce->SetDelay(std::uint16_t(std::clamp(F.Delay / 10, 0, 0xFFFF)));
        Gce->SetDisposal(F.Disposal);
        if (Transparent) {
            Gce->SetTransparent(true);
            Gce->SetTransparentColorIndex(0);
        }
        if (!F.Comment.empty())
            Sub.AddExtension(std::make_unique<TGIFCommentExtension>(&Sub))->Text() = F.Comment;
    }
    if (Gif.ImageCount() > 0 && Looping) {
        auto& First = Gif.Images(0);
        First.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&First))->SetLoops(std::uint16_t(RepeatCount));
    }
    Gif.SetBackgroundColor(BackgroundColor);
    return Gif.SaveToBytes();
}

void TPreviewAnimation::ReadGif(std::span<const std::uint8_t> Bytes)
{
    TEditableImage Doc;
    Doc.LoadFromStream(Bytes);
    // Frames are collected separately and the members assigned only after LoadFromStream has
    // returned, so a reader error changes nothing. Disposal keeps its default.
    std::vector<TPreviewFrame> Read;
    for (auto& F : Doc.Frames) {
        TPreviewFrame P;
        P.Picture = F.B;
        P.Delay = F.AnimateInterval;
        P.TransparentColor = F.TransparentColor;
        P.Comment = SplitLines(F.Comment);
        Read.push_back(std::move(P));
    }
    Frames = std::move(Read);
    Looping = Doc.Looping;
    RepeatCount = Doc.RepeatCount;
    FrameIndex = Frames.empty() ? -1 : 0;
    BackgroundColor = WinColor(Doc.BackgroundColor);
}

}  // namespace loomstep
