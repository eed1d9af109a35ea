/*
 * Builds the whole-animation resize, canvas and crop operations on one frame rebuilder, plus the
 * per-pixel colour and flip adjustments. Each picture helper makes one new picture from one old
 * one. Each animation function checks its size or rectangle and then hands a helper to
 * RebuildFrames, which swaps the frame array, reports progress and restores the playback settings.
 * The byte estimates are meant to be checked before a resize starts. ApplyAdjustment clips its
 * rectangle, then either mirrors rows or rewrites pixels one at a time.
 */
#include "animation_transform.h"

#include <algorithm>
#include <cmath>

#include "memory_budget.h"

namespace loomstep {

namespace {

// Sends progress with an empty rectangle and message; it does nothing when the document has no
// callback.
void Report(const TEditableImage& Img, TProgressStage Stage, int Percent)
{
    if (Img.OnProgress)
        Img.OnProgress(Stage, Percent, false, TGIFRect{}, std::string());
}

// Rebuilds every frame through Make, one at a time: the old picture is released as soon as its
// new one exists, so old and new pictures of the whole animation are never all held at once.
template <class TMake>
void RebuildFrames(TEditableImage& Img, bool KeepComments, TMake&& Make)
{
    // Playback settings are captured before the frames change and written back at the end: the
    // frame index before Changed, looping and repeat count after it.
    const bool Looping = Img.Looping;
    const std::int32_t RepeatCount = Img.RepeatCount;
    const std::int32_t FrameIndex = Img.FrameIndex;
    // A moved-from vector is valid but its contents are unspecified, so the clear that follows
    // makes sure the rebuild starts from an empty array.
    TEditableFrameArray Old = std::move(Img.Frames);
    Img.Frames.clear();
    Img.Frames.reserve(Old.size());
    // The destructor sends the ending report even if Make or the store throws, so a started
    // progress always gets its end.
    struct TEnd {
        const TEditableImage& Img;
        ~TEnd() { Report(Img, TProgressStage::psEnding, 100); }
    } End{Img};
    Report(Img, TProgressStage::psStarting, 0);
    for (std::size_t I = 0; I < Old.size(); ++I) {
        TEditableFrame& F = Old[I];
        TEditableFrame New;
        {
            // The read reference lives only inside this block, so it is gone before the old
            // picture is cleared below.
            const TPictureRef Picture = F.B.Read();
            New.B = Img.Store()->Add(Make(*Picture));
        }
        New.AnimateInterval = F.AnimateInterval;
        New.TransparentColor = F.TransparentColor;
        // Only crop passes true; resize and canvas size leave the new frame's comment empty.
        if (KeepComments)
            New.Comment = std::move(F.Comment);
        Img.Frames.push_back(std::move(New));
        F.B = {};
        // With 3 frames the reports go 33, 66, 100.
        Report(Img, TProgressStage::psRunning, int((I + 1) * 100 / Old.size()));
    }
    Img.FrameIndex = FrameIndex;
    Img.Changed();
    Img.Looping = Looping;
    Img.RepeatCount = RepeatCount;
}

}  // namespace

std::pair<int, int> AnchorOffset(int Anchor, int OldW, int OldH, int NewW, int NewH)
{
    if (Anchor < 1 || Anchor > 9)
        Anchor = DefaultAnchor;
    // Anchor 6 gives Column 2 and Row 1: right-aligned and vertically centred.
    const int Column = (Anchor - 1) % 3, Row = (Anchor - 1) / 3;
    // C++ division truncates towards zero, as the offsets want.
    auto Offset = [](int Place, int Old, int New) { return Place == 0 ? 0 : Place == 1 ? (New - Old) / 2 : New - Old; };
    // Anchor 6, a 100 x 50 picture on an 80 x 60 canvas: X = -20 and Y = (60 - 50) / 2 = 5.
    return {Offset(Column, OldW, NewW), Offset(Row, OldH, NewH)};
}

TBitmap32 ResizedPicture(const TBitmap32& Picture, int W, int H, bool Smooth)
{
    // The surface starts zero-filled, so an empty source gives a transparent black W x H picture.
    TBitmap32 Out(W, H, 0);
    if (!Picture.Empty())
        Picture.DrawTo(Out, Out.BoundsRect(), TDrawOptions::Opaque(Smooth ? TResampler::Draft : TResampler::Nearest));
    return Out;
}

TBitmap32 CanvasPicture(const TBitmap32& Picture, int W, int H, int Anchor)
{
    TBitmap32 Out(W, H, 0);
    const auto [X, Y] = AnchorOffset(Anchor, Picture.Width(), Picture.Height(), W, H);
    Picture.DrawTo(Out, X, Y, TDrawOptions::Opaque());
    return Out;
}

TBitmap32 CroppedPicture(const TBitmap32& Picture, const TRect& Rect)
{
    // A rectangle with negative width or height yields a 0-sized picture instead of a negative
    // one.
    TBitmap32 Out(std::max(Rect.Width(), 0), std::max(Rect.Height(), 0), 0x00FFFFFF);
    const TRect Inside = IntersectRect(Rect, Picture.BoundsRect());
    // Inside is in picture coordinates and is shifted by Rect's corner: Rect {-10,-10,50,50} on a
    // 100 x 100 picture draws {0,0,50,50} at {10,10,60,60} of a 60 x 60 result.
    if (!Inside.IsEmpty())
        Picture.DrawTo(Out, {Inside.Left - Rect.Left, Inside.Top - Rect.Top, Inside.Right - Rect.Left,
                             Inside.Bottom - Rect.Top},
                       Inside, TDrawOptions::Opaque());
    return Out;
}

std::uint64_t ResizeBytesNeeded(const TEditableImage& Img, int W, int H, bool WithUndoCopy)
{
    // Count + 1 pictures at the new size: every new frame plus one of working room.
    const std::uint64_t New = PictureBytes(std::uint64_t(std::max(W, 0)), std::uint64_t(std::max(H, 0)),
                                           std::uint64_t(Img.Count) + 1);
    std::uint64_t Undo = 0;
    for (const auto& F : Img.Frames)
        if (WithUndoCopy)
            Undo += PictureBytes(std::uint64_t(F.B.Width()), std::uint64_t(F.B.Height()));
    // The sum saturates at UINT64_MAX instead of wrapping round.
    return New > UINT64_MAX - Undo ? UINT64_MAX : New + Undo;
}

bool ResizeFitsMemory(const TEditableImage& Img, int W, int H, bool WithUndoCopy)
{
    const std::uint64_t Frames = PictureBytes(std::uint64_t(std::max(W, 0)), std::uint64_t(std::max(H, 0)),
                                              std::uint64_t(Img.Count));
    // Both limits must hold: the new frames alone against the document's limit, and the full
    // estimate against the memory budget.
    return Frames <= Img.MemoryLimit && FitsMemoryBudget(ResizeBytesNeeded(Img, W, H, WithUndoCopy));
}

void ResizeAnimation(TEditableImage& Img, int W, int H, bool Smooth)
{
    if (W <= 0 || H <= 0)
        return;
    RebuildFrames(Img, false, [&](const TBitmap32& B) { return ResizedPicture(B, W, H, Smooth); });
}

void CanvasSizeAnimation(TEditableImage& Img, int W, int H, int Anchor)
{
    if (W <= 0 || H <= 0)
        return;
    RebuildFrames(Img, false, [&](const TBitmap32& B) { return CanvasPicture(B, W, H, Anchor); });
}

void CropAnimation(TEditableImage& Img, const TRect& Rect)
{
    // Frames are cropped with the screen-clipped rectangle in their own picture coordinates.
    const TRect R = IntersectRect(Rect, {0, 0, Img.ScreenWidth, Img.ScreenHeight});
    if (R.IsEmpty())
        return;
    RebuildFrames(Img, true, [&](const TBitmap32& B) { return CroppedPicture(B, R); });
}

TColor32 SelectionGrey(TColor32 C)
{
    // round((56 R + 33 G + 11 B) / 100) in whole numbers, so that halves go to the even side exactly.
    const std::uint32_t T = 56 * RedComponent(C) + 33 * GreenComponent(C) + 11 * BlueComponent(C);
    // T is at most 100 x 255 = 25500. T = 12850 leaves rest 50 with 128 even, so G stays 128; T =
    // 12950 gives 129, odd, so G becomes 130.
    std::uint32_t G = T / 100;
    const std::uint32_t Rest = T % 100;
    if (Rest > 50 || (Rest == 50 && (G & 1)))
        ++G;
    return (C & 0xFF000000) | (G << 16) | (G << 8) | G;
}

TColor32 AdjustHSLPixel(TColor32 C, int Hue, int Saturation, int Lightness)
{
    // A zero adjustment returns the pixel as it is, without going through the HSL conversion.
    if (Hue == 0 && Saturation == 0 && Lightness == 0)
        return C;
    float H, S, L;
    RGBtoHSL(C, H, S, L);
    auto Towards = [](float V, int Amount) {
        const float A = float(Amount) / 100.0f;
        // A positive amount moves the value that share of the way towards 1, a negative one
        // towards 0: V = 0.4 gives 0.7 at 50 and 0.2 at -50.
        return Amount > 0 ? V + (1 - V) * A : V + V * A;
    };
    // Hue is shifted by Hue / 100 rather than scaled like saturation and lightness.
    H += float(Hue) / 100.0f;
    S = Towards(S, Saturation);
    L = Towards(L, Lightness);
    return HSLtoRGB(H, S, L, AlphaComponent(C));
}

void ApplyAdjustment(TBitmap32& Picture, const TRect& Rect, const TAdjustment& A)
{
    const TRect R = IntersectRect(Rect, Picture.BoundsRect());
    if (R.IsEmpty())
        return;
    switch (A.Kind) {
    case TAdjustKind::akHorizFlip:
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            std::reverse(Picture.ScanLine(Y) + R.Left, Picture.ScanLine(Y) + R.Right);
        return;
    case TAdjustKind::akVertFlip:
        // Rows are swapped from both ends towards the middle: for rows 0 to 4 the pairs are (0,4)
        // and (1,3), and row 2 stays.
        for (int Y = R.Top, Y2 = R.Bottom - 1; Y < Y2; ++Y, --Y2)
            std::swap_ranges(Picture.ScanLine(Y) + R.Left, Picture.ScanLine(Y) + R.Right, Picture.ScanLine(Y2) + R.Left);
        return;
    default:
        break;
    }
    // A zero HSL change skips the pixel loop entirely.
    if (A.Kind == TAdjustKind::akHSL && A.Hue == 0 && A.Saturation == 0 && A.Lightness == 0)
        return;
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        TColor32* P = Picture.ScanLine(Y);
        for (int X = R.Left; X < R.Right; ++X) {
            TColor32& C = P[X];
            switch (A.Kind) {
            case TAdjustKind::akGrayscale: C = SelectionGrey(C); break;
            // XOR with 0x00FFFFFF inverts the three colour bytes and leaves alpha alone.
            case TAdjustKind::akInvert: C ^= 0x00FFFFFF; break;
            case TAdjustKind::akHSL:
                // With IgnoreTransparency, fully transparent pixels keep their hidden colour.
                if (!A.IgnoreTransparency || AlphaComponent(C) != 0)
                    C = AdjustHSLPixel(C, A.Hue, A.Saturation, A.Lightness);
                break;
            default: break;
            }
        }
    }
}

}  // namespace loomstep
