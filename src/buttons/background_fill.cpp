/*
 * Paints wizard backgrounds: DrawBackgroundFill clears to the simple colour, then lays a swatch's
 * gradient or a placed picture over it, and LoadBackgroundPicture turns a file into that picture
 * or an empty bitmap.
 */
#include "background_fill.h"

#include <exception>

#include "gradient.h"
#include "picture_loader.h"

namespace loomstep {

int GradientStyleOfSwatch(int GradNum)
{
    // Example: GradNum 0 or 9 becomes 1, which reads GradientSwatchStyles[0].
    if (GradNum < 1 || GradNum > 8)
        GradNum = 1;
    return GradientSwatchStyles[GradNum - 1];
}

void DrawPlacedPicture(TBitmap32& Dst, const TBitmap32& Picture, TPicturePlacement Placement)
{
    if (Picture.Empty() || Dst.Empty())
        return;
    const int W = Dst.Width(), H = Dst.Height();
    const int PW = Picture.Width(), PH = Picture.Height();
    switch (Placement) {
    case TPicturePlacement::ppCenter:
        // Truncating division; a picture larger than Dst gets a negative offset, e.g. a 300-wide
        // picture on a 200-wide Dst starts at -50.
        Picture.DrawTo(Dst, (W - PW) / 2, (H - PH) / 2, TDrawOptions::Blend());
        break;
    case TPicturePlacement::ppStretch:
        Picture.DrawTo(Dst, TRect{0, 0, W, H}, TDrawOptions::Blend(TCombineMode::cmBlend, 255, TResampler::Draft));
        break;
    case TPicturePlacement::ppTile:
        // The last tile row and column may extend past Dst's edges.
        for (int Y = 0; Y < H; Y += PH)
            for (int X = 0; X < W; X += PW)
                Picture.DrawTo(Dst, X, Y, TDrawOptions::Blend());
        break;
    }
}

void DrawBackgroundFill(TBitmap32& Dst, const TBackgroundFill& Fill)
{
    Dst.Clear(Fill.Color);
    switch (Fill.Kind) {
    case TBackgroundKind::bkColor:
        break;
    case TBackgroundKind::bkGradient:
        DrawGradient(Dst, GradientStyleOfSwatch(Fill.GradNum), Fill.GradColor1, Dst.BoundsRect(), Fill.GradColor2);
        break;
    case TBackgroundKind::bkPicture:
        DrawPlacedPicture(Dst, Fill.Picture, Fill.Placement);
        break;
    }
}

TBitmap32 LoadBackgroundPicture(const std::filesystem::path& FileName)
{
    TBitmap32 Result;
    // The error-code overload keeps a missing or inaccessible path from throwing; both give an
    // empty bitmap.
    std::error_code Ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, Ec))
        return Result;
    try {
        LoadPictureToBitmap32(FileName, Result);
    } catch (const std::exception&) {
        Result = TBitmap32();
    }
    return Result;
}

}  // namespace loomstep
