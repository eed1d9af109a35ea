#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "editable_image.h"

namespace loomstep {

// The floating selection's operations on the editor's selection record and the working picture.
// The selection's pixels always lie drawn in the working picture; SelBg keeps what lies under
// them so that the selection can be lifted again.

// How a selection pixel F lands on the pixel B below: opaque replaces, transparent keeps, the rest
// blends by F's alpha without lowering B's alpha.
void CombineForegroundOnBackground(TColor32 F, TColor32& B, std::uint8_t MasterAlpha = 255);
TDrawOptions SelectionDrawOptions();

// A selection larger than this many pixels is refused: a handle stops before it.
inline constexpr std::int64_t MaxSelectionPixels = 64'000'000;

// The rectangle a Select-tool drag from (X0, Y0) to (X, Y) covers in a W x H picture; both pixels
// are included.
TRect DragRect(int X0, int Y0, int X, int Y, int W, int H);

// Floats Rect cut from Source (nothing under it is kept). False, with nothing floating, when the
// rectangle is a point.
bool FloatRect(TEditorSelectionRecord& S, const TRect& Rect, const TBitmap32& Source);
// Puts Picture at (X, Y) over Work, keeping what lay under it.
void PlaceSelection(TEditorSelectionRecord& S, const TBitmap32& Picture, int X, int Y, TBitmap32& Work);
// SelPic and SelRect are set; keeps what lies under it and draws it.
void LiftAtOrigin(TEditorSelectionRecord& S, TBitmap32& Work);
// Moves by (Dx, Dy); what lies under the new place is taken from Background (Work itself or the
// picture without the selection).
void MoveSelection(TEditorSelectionRecord& S, int Dx, int Dy, const TBitmap32& Background, TBitmap32& Work);
// Draws SelBg back and SelPic over it after SelPic changed in place.
void RedrawSelection(TEditorSelectionRecord& S, TBitmap32& Work);
// Grows the selection by G on every side (room for a shadow): what lay under it goes back, SelPic
// gets G transparent pixels around it and what lies under the new rectangle becomes SelBg.
void GrowSelection(TEditorSelectionRecord& S, int G, TBitmap32& Work);
// Puts back what lay under the selection (no blending).
void DrawBackground(const TEditorSelectionRecord& S, TBitmap32& Work);
// Del: a placed picture is taken away and the selection ends; a piece cut out of the picture
// leaves a transparent hole of BgCol's colour and stays floating. Returns whether it floats.
bool DeleteSelection(TEditorSelectionRecord& S, TBitmap32& Work, TColor32 BgCol);
// The move that centres the selection in a W x H picture.
std::pair<int, int> CenterOffset(const TEditorSelectionRecord& S, int W, int H);

// Handles 1..8 clockwise from the top-left, at view positions from the view corners A
// (Left, Top) and B (Right, Bottom).
std::array<std::pair<int, int>, 8> HandlePositions(int Ax, int Ay, int Bx, int By);
// The first handle whose square (4 before to 3 after its position) holds (X, Y); 0 for none.
int HandleAt(const std::array<std::pair<int, int>, 8>& Handles, int X, int Y);

// One resize step of handle Handle to picture point (X, Y); Start is the picture without the
// selection. The first step keeps SelPic as OrigSizePic. False when nothing changed (the size
// would pass the pixel budget).
bool ResizeSelection(TEditorSelectionRecord& S, int Handle, int X, int Y, bool KeepAspect, const TBitmap32& Start,
                     TBitmap32& Work);

// Picture turned clockwise by Angle degrees and cropped to its non-zero pixels.
TBitmap32 RotatedPicture(const TBitmap32& Picture, int Angle, bool Smooth);
// Turns the floating selection about its centre; the old area is cleared as Del clears it.
void RotateSelection(TEditorSelectionRecord& S, int Angle, bool Smooth, TBitmap32& Work, TColor32 BgCol);

// The clipboard's alpha block: a 32-bit little-endian count N, then N alpha bytes row by row.
inline constexpr const char* AlphaBlockMime = "application/x-loomstep-bitmap32-alpha";
inline constexpr const char* AlphaCountMessage =
    "Alpha Count does not match Bitmap pixel Count, PasteBitmap32FromClipboard(const Dest: TBitmap32);";
class EAlphaBlock : public std::runtime_error {
public:
    EAlphaBlock() : std::runtime_error(AlphaCountMessage) {}
};
std::vector<std::uint8_t> EncodeAlphaBlock(const TBitmap32& Picture);
// Sets every pixel's alpha from the block; a count other than the pixel count, or a block shorter
// than its count says, raises EAlphaBlock and leaves Picture as it was.
void ApplyAlphaBlock(TBitmap32& Picture, std::span<const std::uint8_t> Block);

}  // namespace loomstep
