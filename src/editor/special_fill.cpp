/*
 * Paints a special fill over a whole bitmap. It first clears the bitmap to an opaque colour 1,
 * then draws either a gradient swatch style between the two colours or a picture loaded from a
 * file, which is centred, stretched or tiled and merged over that base.
 */
#include "special_fill.h"

#include <QFileInfo>

#include <algorithm>

#include "gradient.h"
#include "picture_loader.h"

namespace loomstep {

void PaintSpecialFill(TBitmap32& B, const TSpecialFill& Fill)
{
    // The high byte forces full alpha, so the base stays opaque whatever alpha Color1 carries.
    B.Clear(Fill.Color1 | 0xFF000000);
    if (B.Empty()) return;
    if (Fill.Kind == TSpecialFill::fkGradient) {
        // Clamping keeps the index within 0 .. 7, so GradNum 0 picks the first style and 12 picks
        // the eighth.
        const int Style = GradientSwatchStyles[std::clamp(Fill.GradNum, 1, 8) - 1];
        DrawGradient(B, Style, Fill.Color1, {0, 0, B.Width(), B.Height()}, Fill.Color2);
        return;
    }
    if (Fill.PictureFile.isEmpty() || !QFileInfo(Fill.PictureFile).isFile()) return;
    TBitmap32 Picture;
    try {
        LoadPictureToBitmap32(Fill.PictureFile.toStdString(), Picture);
    } catch (...) {
        return;  // an unreadable picture fills like a missing one
    }
    // A picture that reads as 0 x 0 would tile forever.
    if (Picture.Empty()) return;
    const auto Blend = TDrawOptions::Blend(TCombineMode::cmMerge);
    switch (Fill.Placement) {
    case TSpecialFill::fpCenter:
        // Integer halving centres the picture. A picture larger than B gets negative offsets: 100
        // wide in 60 gives -20.
        Picture.DrawTo(B, (B.Width() - Picture.Width()) / 2, (B.Height() - Picture.Height()) / 2, Blend);
        break;
    case TSpecialFill::fpStretch:
        Picture.DrawTo(B, B.BoundsRect(), TDrawOptions::Blend(TCombineMode::cmMerge, 255, TResampler::Linear));
        break;
    case TSpecialFill::fpTile:
        // Tiles start at the top-left corner and step by the picture's size, so the last row and
        // column may reach past B's right and bottom edges.
        for (int Y = 0; Y < B.Height(); Y += Picture.Height())
            for (int X = 0; X < B.Width(); X += Picture.Width()) Picture.DrawTo(B, X, Y, Blend);
        break;
    }
}

}  // namespace loomstep
