/*
 * Writes a GIF for the document in which frames still as read from one GIF file are copied from
 * their original encoded images, and every other frame is encoded anew. KeepingSaveGif checks its
 * inputs and runs a TKeepingWriter once. Run walks the frames in order and calls Keep or Encode
 * for each one. FLast records the last image written, the canvas it was drawn on, the canvas it
 * leaves and its disposal, and Canvas() derives from it the canvas the next image draws on.
 * FOrigNext tracks whether that canvas still equals the one the file read had, and TSeenFrames
 * supplies each frame's pixels as a viewer would show them.
 */
#include "keep_save.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "gif_image.h"
#include "gif_origin.h"
#include "optimize.h"

namespace loomstep {

namespace {

using TShared = std::shared_ptr<const TBitmap32>;

// What the viewer's canvas holds: a picture (none: all transparent) with a rectangle cleared.
struct TScreen {
    // Null when nothing has been drawn yet; Flatten makes it a zeroed bitmap of the screen size.
    TShared Base;
    // Empty when nothing is cleared; only one cleared rectangle is held at a time (see
    // ClearedToo).
    TRect Cleared;
};

// Pixels as the viewer shows them: transparent ones 0, the others opaque.
class TSeenFrames {
public:
    // Holds only the last frame asked for, so the several Get calls made for the same frame in a
    // row compute it once.
    TSeenFrames(const TEditableImage& Doc) : FDoc(Doc) {}

    // Frame I over the document's background colour where it is partly transparent.
    TShared Get(int I)
    {
        if (I == FLastIndex)
            return FLast;
        const TFramePicture& Handle = FDoc.Frames[std::size_t(I)].B;
        // The read reference is kept alive by this shared pointer; when the frame is used as it
        // is, the returned bitmap aliases it.
        const auto Pinned = std::make_shared<const TPictureRef>(Handle.Read());
        const TBitmap32& F = **Pinned;
        const TColor32* P = F.Bits();
        const std::size_t N = std::size_t(F.Width()) * std::size_t(F.Height());
        // A frame whose pixels are each exactly 0 or fully opaque is already in the viewer's form
        // and is not copied.
        const bool AsItIs = Handle.Opaque() ||
                            std::all_of(P, P + N, [](TColor32 C) { return C == 0 || AlphaComponent(C) == 0xFF; });
        if (AsItIs) {
            FLast = TShared(Pinned, &F);  // the pixels stay pinned while the save uses them
        } else {
            // Partly transparent pixels are blended over the opaque background colour, so
            // half-transparent red over white becomes an opaque pink; pixels with alpha 0 become 0
            // whatever their colour bits.
            auto Seen = std::make_shared<TBitmap32>(F.Width(), F.Height(), FDoc.BackgroundColor | 0xFF000000);
            F.DrawTo(*Seen, 0, 0, TDrawOptions::Blend());
            TColor32* Q = Seen->Bits();
            for (std::size_t K = 0; K < N; ++K)
                Q[K] = AlphaComponent(P[K]) == 0 ? 0 : Q[K] | 0xFF000000;
            FLast = std::move(Seen);
        }
        FLastIndex = I;
        return FLast;
    }

private:
    const TEditableImage& FDoc;
    int FLastIndex = -1;
    TShared FLast;
};

// Returns Base itself when nothing is cleared; otherwise a new W×H bitmap copied from Base (which
// must be W×H) with the clipped Cleared rectangle zeroed.
TShared Flatten(const TScreen& S, int W, int H)
{
    if (S.Base && S.Cleared.IsEmpty())
        return S.Base;
    auto B = std::make_shared<TBitmap32>(W, H, TColor32(0));
    if (S.Base)
        std::memcpy(B->Bits(), S.Base->Bits(), std::size_t(W) * std::size_t(H) * sizeof(TColor32));
    const TRect R = IntersectRect(S.Cleared, B->BoundsRect());
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        std::fill(B->ScanLine(Y) + R.Left, B->ScanLine(Y) + R.Right, TColor32(0));
    return B;
}

// S with R cleared as well.
TScreen ClearedToo(const TScreen& S, const TRect& R, int W, int H)
{
    // A second rectangle cannot be held beside the first, so the first is applied by flattening
    // before R is recorded.
    if (S.Cleared.IsEmpty())
        return {S.Base, R};
    return {Flatten(S, W, H), R};
}

// Whether some pixel is transparent in Target but not on Canvas: drawing cannot clear it.
bool NeedsClearing(const TBitmap32& Canvas, const TBitmap32& Target)
{
    const TColor32* C = Canvas.Bits();
    const TColor32* T = Target.Bits();
    // Both bitmaps must have the same size, since their pixel arrays are compared index by index.
    for (std::size_t K = 0, N = std::size_t(Target.Width()) * std::size_t(Target.Height()); K < N; ++K)
        if (T[K] == 0 && C[K] != 0)
            return true;
    return false;
}

// A new control extension is put first among the image's extensions, ahead of any comment.
TGIFGraphicControlExtension& ControlOf(TGIFSubImage& Sub)
{
    if (auto* G = Sub.GraphicControlExtension())
        return *G;
    auto Gce = std::make_unique<TGIFGraphicControlExtension>(&Sub);
    auto* Raw = Gce.get();
    Sub.Extensions().insert(Sub.Extensions().begin(), std::move(Gce));
    return *Raw;
}

std::uint16_t DelayCs(const TEditableFrame& F)
{
    // AnimateInterval divided by 10 and truncated: 125 gives 12; negative values give 0 and large
    // ones stop at 65535.
    return std::uint16_t(std::clamp(F.AnimateInterval / 10, 0, 0xFFFF));
}

// Encoded with the table Colors given to it as a table of its own.
std::shared_ptr<const std::vector<std::uint8_t>> WithLocalTable(const std::vector<std::uint8_t>& Encoded,
                                                               const std::vector<TGIFColor>& Colors)
{
    // The first 10 bytes of Encoded are the image descriptor, whose packed byte at index 9 keeps
    // only its interlace bit and gets the local-table flag and size; Encoded must have no local
    // table of its own, or the old one would still follow.
    auto Out = std::make_shared<std::vector<std::uint8_t>>(Encoded.begin(), Encoded.begin() + 10);
    const int Bits = std::max(ColorTableBits(int(Colors.size())), 1);
    (*Out)[9] = std::uint8_t(((*Out)[9] & 0x40) | 0x80 | (Bits - 1));
    // The table is padded with zero colours up to 1 << Bits entries, and Bits is at least 1, so it
    // has at least 2 entries.
    for (int I = 0; I < (1 << Bits); ++I) {
        const TGIFColor C = I < int(Colors.size()) ? Colors[std::size_t(I)] : TGIFColor{};
        Out->insert(Out->end(), {C.Red, C.Green, C.Blue});
    }
    Out->insert(Out->end(), Encoded.begin() + 10, Encoded.end());
    return Out;
}

// Used once: Run builds FGif and hands it over, and the members below carry the state between
// frames.
class TKeepingWriter {
public:
    TKeepingWriter(const TEditableImage& Doc, std::span<const char> Untouched, const TKeepSaveChoice& Choice)
        : FDoc(Doc), FUntouched(Untouched), FChoice(Choice), FSeen(Doc), FW(Doc.ScreenWidth), FH(Doc.ScreenHeight)
    {
    }

    std::unique_ptr<TGIFImage> Run();

private:
    struct TLast {
        int Image = -1;  // in the file being written
        TScreen Before;  // the canvas it was drawn on
        TScreen Shown;   // the canvas with it drawn
        TRect Rect;
        // Encode may later change this to dmBackground when the next frame needs the last image's
        // rectangle cleared.
        TDisposalMethod Disposal = TDisposalMethod::dmNoDisposal;
    };

    // The canvas the next image draws on: background disposal clears the last image's rectangle
    // from Shown, restore-previous gives back Before, and the rest leave Shown; before any image
    // it is all transparent.
    TScreen Canvas() const
    {
        if (FLast.Image < 0)
            return {};
        switch (FLast.Disposal) {
        case TDisposalMethod::dmBackground: return ClearedToo(FLast.Shown, FLast.Rect, FW, FH);
        case TDisposalMethod::dmPrevious: return FLast.Before;
        default: return FLast.Shown;
        }
    }
    bool ShowsThroughAsBefore(const TFrameOrigin& O, const TBitmap32& Canvas, const TBitmap32& Target) const;
    void Keep(int I, const TFrameOrigin& O);
    bool Encode(int I);
    const TPalette& SharedPalette(int I);
    TGIFSubImage& NewImage(int I);

    const TEditableImage& FDoc;
    std::span<const char> FUntouched;
    TKeepSaveChoice FChoice;
    TSeenFrames FSeen;
    const int FW;
    const int FH;
    // The one file whose images may be kept; chosen at the start of Run.
    std::shared_ptr<const TGifFileInfo> FFile;
    std::unique_ptr<TGIFImage> FGif;
    TLast FLast;
    int FOrigNext = 0;  // the canvas is the one the file read had before this image (-1: not known)
    std::vector<int> FKeptGlobal;  // kept images that use the global table of the file read
    // FPalette is built once, on the first SharedPalette call; FPaletteReserved says whether it
    // keeps an entry for transparency.
    bool FHasPalette = false;
    TPalette FPalette;
    bool FPaletteReserved = false;
};

// Pixels the image paints opaquely come from its own data, so only those it lets through are
// checked: the whole canvas outside its rectangle, and inside it the pixels at its transparent
// index.
bool TKeepingWriter::ShowsThroughAsBefore(const TFrameOrigin& O, const TBitmap32& Canvas, const TBitmap32& Target) const
{
    const TRect R = IntersectRect({O.Left(), O.Top(), O.Left() + O.Width(), O.Top() + O.Height()}, Canvas.BoundsRect());
    auto Same = [&](int Y, int X0, int X1) {
        // Compares raw 4-byte pixels; an empty span counts as the same.
        return X0 >= X1 || std::memcmp(Canvas.ScanLine(Y) + X0, Target.ScanLine(Y) + X0, std::size_t(X1 - X0) * 4) == 0;
    };
    for (int Y = 0; Y < FH; ++Y) {
        const bool Inside = Y >= R.Top && Y < R.Bottom;
        // Rows crossing the image rectangle are compared to its left and right; the other rows are
        // compared whole.
        if (!(Inside ? Same(Y, 0, R.Left) && Same(Y, R.Right, FW) : Same(Y, 0, FW)))
            return false;
    }
    if (!O.TransparentIndexUsed())
        return true;
    // The image's transparent pixels let the canvas through too.
    TGIFImage Holder;
    Holder.SetScreenSize(FW, FH);
    TGIFSubImage Sub(&Holder);
    Sub.SetEncoded(O.Encoded);
    std::vector<std::uint8_t> Indices(std::size_t(Sub.Width()) * std::size_t(Sub.Height()));
    (void)Sub.DecodeInto(Indices, true);
    const std::uint8_t Hole = O.Control.TransparentColorIndex;
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        // R is clipped to the screen, so X - O.Left() stays within the decoded row.
        const std::uint8_t* Row = Indices.data() + std::size_t(Y - O.Top()) * std::size_t(Sub.Width());
        for (int X = R.Left; X < R.Right; ++X)
            if (Row[X - O.Left()] == Hole && Canvas.Pixel(X, Y) != Target.Pixel(X, Y))
                return false;
    }
    return true;
}

TGIFSubImage& TKeepingWriter::NewImage(int I)
{
    // Appends a new image and adds the frame's comment only when some line of it is not empty.
    auto& Sub = FGif->Images(FGif->Add(std::make_unique<TGIFSubImage>(FGif.get())));
    if (auto Lines = SplitLines(FDoc.Frames[std::size_t(I)].Comment);
        std::any_of(Lines.begin(), Lines.end(), [](const std::string& L) { return !L.empty(); }))
        Sub.AddExtension(std::make_unique<TGIFCommentExtension>(&Sub))->Text() = std::move(Lines);
    return Sub;
}

void TKeepingWriter::Keep(int I, const TFrameOrigin& O)
{
    // Taken before FLast is overwritten below, since Canvas() reads FLast.
    const TScreen Before = Canvas();
    TGIFSubImage& Sub = NewImage(I);
    if (O.HasControl)
        ControlOf(Sub).SetRecord(O.Control);
    Sub.SetEncoded(O.Encoded);
    // Images without a local table rely on the file's global table, which Run restores once every
    // frame is written.
    if (!O.LocalTable())
        FKeptGlobal.push_back(FGif->ImageCount() - 1);
    const TDisposalMethod D = O.Disposal();
    // With any disposal but restore-previous, the canvas left equals the file's one before the
    // next image, because the kept image shows exactly the frame. A restore-previous brings back
    // the canvas before this image, which matched the file's only if FOrigNext was O.Image;
    // otherwise it is unknown.
    FOrigNext = D == TDisposalMethod::dmPrevious && FOrigNext != O.Image ? -1 : O.Image + 1;
    FLast.Image = FGif->ImageCount() - 1;
    FLast.Before = Before;
    // Keeping requires that the viewer shows exactly this frame, so the frame's seen pixels are
    // the canvas after it.
    FLast.Shown.Base = FSeen.Get(I);
    FLast.Shown.Cleared = {};
    FLast.Rect = IntersectRect({O.Left(), O.Top(), O.Left() + O.Width(), O.Top() + O.Height()}, {0, 0, FW, FH});
    FLast.Disposal = D;
}

const TPalette& TKeepingWriter::SharedPalette(int I)
{
    if (!FHasPalette) {
        // From the frames that are encoded anew because they changed (else from this one): their
        // pixels that will not be transparent.
        std::vector<std::vector<TColor32>> Kept;
        for (int K = 0; K < FDoc.Count; ++K) {
            if (FUntouched[std::size_t(K)] && K != I)
                continue;
            const TShared S = FSeen.Get(K);
            auto& Colours = Kept.emplace_back();
            const TColor32* P = S->Bits();
            // Each seen frame is taken to be FW×FH.
            for (std::size_t J = 0, N = std::size_t(FW) * std::size_t(FH); J < N; ++J) {
                if (P[J] != 0)
                    Colours.push_back(P[J]);
                else
                    FPaletteReserved = true;
            }
        }
        FPaletteReserved = FPaletteReserved || FChoice.MergeColors;
        std::vector<TPixels32> Views;
        for (const auto& C : Kept)
            if (!C.empty())
                Views.push_back({C.data(), int(C.size()), 1});
        // With no opaque pixel anywhere, a black and white palette stands in.
        FPalette = Views.empty() ? BlackWhitePalette() : CreateSharedPalette(Views, 256, 8, FPaletteReserved);
        FHasPalette = true;
    }
    return FPalette;
}

// False when the canvas keeps an opaque pixel where the frame must be transparent and clearing the
// last image's rectangle cannot remove it; Run then returns null.
bool TKeepingWriter::Encode(int I)
{
    const TShared TargetShared = FSeen.Get(I);
    const TBitmap32& T = *TargetShared;
    TShared CanvasShared = Flatten(Canvas(), FW, FH);
    // Drawing can only add opaque pixels, since transparent ones leave the canvas as it is; an
    // opaque canvas pixel over a transparent target pixel can only go by clearing.
    if (NeedsClearing(*CanvasShared, T)) {
        // The image before is cleared away instead of left, when that makes room.
        if (FLast.Image < 0 || FLast.Disposal == TDisposalMethod::dmBackground)
            return false;
        // The canvas as it would be if the last image were cleared away, taken from Shown even
        // when its disposal was restore-previous.
        TShared Cleared = Flatten(ClearedToo(FLast.Shown, FLast.Rect, FW, FH), FW, FH);
        if (NeedsClearing(*Cleared, T))
            return false;
        auto& Before = FGif->Images(FLast.Image);
        const bool HadControl = Before.GraphicControlExtension() != nullptr;
        auto& G = ControlOf(Before);
        // The last image written is frame I-1, so a control extension made here takes that frame's
        // delay; an existing one keeps its own.
        if (!HadControl)
            G.SetDelay(DelayCs(FDoc.Frames[std::size_t(I - 1)]));
        G.SetDisposal(TDisposalMethod::dmBackground);
        FLast.Disposal = TDisposalMethod::dmBackground;
        CanvasShared = std::move(Cleared);
        // The canvas now differs from the one the file read had, so no later image is kept without
        // comparing.
        FOrigNext = -1;
    }
    const TBitmap32& C = *CanvasShared;

    // The pixels to draw: those the canvas does not show already.
    TRect R{FW, FH, 0, 0};
    for (int Y = 0; Y < FH; ++Y) {
        const TColor32* Tr = T.ScanLine(Y);
        const TColor32* Cr = C.ScanLine(Y);
        for (int X = 0; X < FW; ++X)
            if (Tr[X] != 0 && Tr[X] != Cr[X]) {
                R.Left = std::min(R.Left, X);
                R.Right = std::max(R.Right, X + 1);
                R.Top = std::min(R.Top, Y);
                R.Bottom = Y + 1;
            }
    }
    if (R.IsEmpty())
        R = {0, 0, 1, 1};  // nothing changes: one transparent pixel keeps the frame and its delay
    const int W = R.Width(), H = R.Height();
    std::vector<std::uint8_t> Drawn(std::size_t(W) * std::size_t(H));
    bool Holes = false;
    // Collects distinct drawn colours in first-seen order, stopping after 257, which is enough to
    // tell that the exact path cannot be taken.
    std::unordered_map<TColor32, int> Index;
    std::vector<TColor32> Colours;  // in the order they first appear
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const TColor32 V = T.Pixel(R.Left + X, R.Top + Y);
            const bool Draw = V != 0 && V != C.Pixel(R.Left + X, R.Top + Y);
            Drawn[std::size_t(Y) * std::size_t(W) + std::size_t(X)] = Draw;
            // Any pixel of the rectangle not drawn needs the transparent index, whether the target
            // is transparent there or the canvas already shows it.
            Holes = Holes || !Draw;
            if (Draw && Colours.size() <= 256 && Index.emplace(V, 0).second)
                Colours.push_back(V);
        }

    TPaletteBitmap Picture;
    Picture.Width = W;
    Picture.Height = H;
    Picture.Pixels.resize(std::size_t(W) * std::size_t(H));
    bool Transparent = Holes;
    if (Colours.size() + (Holes ? 1 : 0) <= 256) {
        // Few enough colours: the pixels as they are, nothing lost.
        if (Holes)
            Picture.Palette.push_back({});
        for (const TColor32 Colour : Colours) {
            Index[Colour] = int(Picture.Palette.size());
            Picture.Palette.push_back({RedComponent(Colour), GreenComponent(Colour), BlueComponent(Colour)});
        }
        if (Picture.Palette.empty())
            Picture.Palette.push_back({});
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const std::size_t K = std::size_t(Y) * std::size_t(W) + std::size_t(X);
                // Pixels not drawn take index 0, which is transparent whenever they exist.
                Picture.Pixels[K] = Drawn[K] ? std::uint8_t(Index[T.Pixel(R.Left + X, R.Top + Y)]) : 0;
            }
    } else {
        // Reduced like any frame: the rectangle opaque but where the frame is transparent (or,
        // merging colours, where the canvas shows the pixel already).
        TBitmap32 Part(W, H);
        std::vector<std::uint8_t> Hole(std::size_t(W) * std::size_t(H));
        std::vector<TColor32> Opaque;
        Transparent = false;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const std::size_t K = std::size_t(Y) * std::size_t(W) + std::size_t(X);
                const TColor32 V = T.Pixel(R.Left + X, R.Top + Y);
                Part.Bits()[K] = V;
                // Without MergeColors, pixels the canvas already shows are drawn again with
                // reduced colours; with it, they become holes too.
                Hole[K] = V == 0 || (FChoice.MergeColors && !Drawn[K]);
                Transparent = Transparent || Hole[K];
                if (!Hole[K])
                    Opaque.push_back(V);
            }
        // One palette for the frames encoded anew, unless it has no entry for transparency.
        const bool Shared = FChoice.MergePalettes && (!SharedPalette(I).empty() && (!Transparent || FPaletteReserved));
        const TPalette Table =
            Shared ? FPalette : CreateFramePalette({Opaque.data(), int(Opaque.size()), 1}, 256, 8, Transparent);
        const bool Protect = Shared ? FPaletteReserved : Transparent;
        Picture = ReduceBitmapColors({Part.Bits(), W, H}, TColorReduction::rmPalette, FChoice.DitherMode, 8, Table,
                                     Protect, Transparent ? Hole.data() : nullptr);
    }

    // Taken before FLast is overwritten, as in Keep.
    const TScreen Before = Canvas();
    TGIFSubImage& Sub = NewImage(I);
    Sub.Assign(Picture);
    Sub.SetLeft(R.Left);
    Sub.SetTop(R.Top);
    // A frame the file restored to the canvas before it is restored the same way, so that the
    // frames after it find what they were drawn over.
    const auto& Origin = FDoc.Frames[std::size_t(I)].Origin;
    // Only frames read from the same file as the kept ones, with restore-previous disposal there,
    // get that disposal again.
    const bool Restored = Origin && Origin->File == FFile && Origin->Disposal() == TDisposalMethod::dmPrevious;
    auto& G = ControlOf(Sub);
    G.SetDelay(DelayCs(FDoc.Frames[std::size_t(I)]));
    G.SetDisposal(Restored ? TDisposalMethod::dmPrevious : TDisposalMethod::dmNoDisposal);
    G.SetTransparentColorIndex(0);
    G.SetTransparent(Transparent);
    // The canvas below is built from the image's data and colour map after this call, with the
    // transparent index read back from G rather than taken as 0.
    OptimizeColorTable(*FGif, Sub.ColorMap(), &Sub);

    // What the viewer shows now, for the frames after it.
    auto Shown = std::make_shared<TBitmap32>(C);
    const auto& Data = std::as_const(Sub).Data();
    const int Hidden = Transparent ? G.TransparentColorIndex() : -1;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            if (const int V = Data[std::size_t(Y) * std::size_t(W) + std::size_t(X)]; V != Hidden)
                Shown->ScanLine(R.Top + Y)[R.Left + X] = Color32(Sub.ColorMap().Colors(V)) | 0xFF000000;
    FLast.Image = FGif->ImageCount() - 1;
    FLast.Before = Before;
    FLast.Shown.Base = std::move(Shown);
    FLast.Shown.Cleared = {};
    FLast.Rect = R;
    FLast.Disposal = Restored ? TDisposalMethod::dmPrevious : TDisposalMethod::dmNoDisposal;
    // Only a restore-previous frame can keep the match: it brings back the canvas before it, and
    // that was the file's canvas before Origin->Image exactly when FOrigNext equalled it.
    FOrigNext = Restored && FOrigNext == Origin->Image ? Origin->Image + 1 : -1;
    return true;
}

std::unique_ptr<TGIFImage> TKeepingWriter::Run()
{
    // The frames kept come from one file, of the document's size.
    for (int I = 0; I < FDoc.Count && !FFile; ++I)
        if (FUntouched[std::size_t(I)])
            if (const auto& O = FDoc.Frames[std::size_t(I)].Origin)
                FFile = O->File;
    if (!FFile || FFile->ScreenWidth != FW || FFile->ScreenHeight != FH)
        return nullptr;

    FGif = std::make_unique<TGIFImage>();
    FGif->SetScreenSize(FW, FH);
    for (int I = 0; I < FDoc.Count; ++I) {
        const auto& O = FDoc.Frames[std::size_t(I)].Origin;
        bool Kept = false;
        if (FUntouched[std::size_t(I)] && O && O->File == FFile) {
            // When the canvas is the file's canvas before this image, the original image gives the
            // same pixels it gave there, so no comparison is needed.
            if (FOrigNext == O->Image) {
                Kept = true;
            } else {
                const TShared Target = FSeen.Get(I);
                Kept = ShowsThroughAsBefore(*O, *Flatten(Canvas(), FW, FH), *Target);
            }
        }
        if (Kept)
            Keep(I, *O);
        else if (!Encode(I))
            return nullptr;
    }

    // The global table of the file read, for the kept images that use it; the background colour
    // goes into it when there is room, else those images take it as a table of their own.
    const TColor Background = WinColor(FDoc.BackgroundColor);
    if (!FKeptGlobal.empty()) {
        auto& Global = FGif->GlobalColorMap();
        for (const auto& C : FFile->GlobalColors)
            Global.Add(ColorValue(C));
        int At = Global.IndexOf(Background);
        // The background colour is added only when the file's table lacks it and has room.
        if (At < 0 && Global.Count() < TGIFColorMap::MaxColors)
            At = Global.Add(Background);
        if (At < 0) {
            for (const int K : FKeptGlobal) {
                auto& Sub = FGif->Images(K);
                // With no room for the background colour, each image that used the global table
                // gets those colours as a local table of its own, and the global table is dropped.
                Sub.SetEncoded(WithLocalTable(*FDoc.Frames[std::size_t(K)].Origin->Encoded, FFile->GlobalColors));
            }
            Global.Clear();
        } else {
            FGif->SetBackgroundColorIndex(At);
        }
    }
    if (FGif->GlobalColorMap().Count() == 0)
        FGif->SetBackgroundColor(Background);
    // Keeps the pixel aspect ratio of the file read.
    FGif->Header().FLogicalScreenDescriptor.AspectRatio = FFile->Aspect;

    if (FDoc.Count > 0 && FDoc.Looping) {
        // The loop extension goes on the first image, with the repeat count clamped to 16 bits.
        auto& First = FGif->Images(0);
        First.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&First))
            ->SetLoops(std::uint16_t(std::clamp(FDoc.RepeatCount, 0, 0xFFFF)));
    }
    if (auto Lines = SplitLines(FDoc.Comment);
        std::any_of(Lines.begin(), Lines.end(), [](const std::string& L) { return !L.empty(); })) {
        // The document comment is written as a trailing block that holds only a comment extension.
        auto Block = std::make_unique<TGIFSubImage>(FGif.get());
        Block->AddExtension(std::make_unique<TGIFCommentExtension>(Block.get()))->Text() = std::move(Lines);
        FGif->Add(std::move(Block));
    }
    return std::move(FGif);
}

}  // namespace

bool FrameUntouched(const TEditableFrame& F)
{
    const auto& O = F.Origin;
    // Needs an origin with a file and encoded data, the same picture Id, and the same delay and
    // transparent colour as when read.
    return O && O->File && O->Encoded && O->Picture == F.B.Id() && O->Delay == F.AnimateInterval &&
           O->Transparent == F.TransparentColor;
}

std::vector<char> UntouchedFrames(const TEditableImage& Doc)
{
    std::vector<char> U(Doc.Frames.size());
    for (std::size_t I = 0; I < U.size(); ++I)
        U[I] = FrameUntouched(Doc.Frames[I]);
    return U;
}

std::unique_ptr<TGIFImage> KeepingSaveGif(const TEditableImage& Doc, std::span<const char> Untouched,
                                          const TKeepSaveChoice& Choice)
{
    // Null for an empty document, a flag list of the wrong length, or no frame flagged.
    if (Doc.Empty || Untouched.size() != std::size_t(Doc.Count) ||
        std::none_of(Untouched.begin(), Untouched.end(), [](char U) { return U != 0; }))
        return nullptr;
    // The plain save joins a frame that repeats the one before into it; so does this one, by
    // leaving such documents to it.
    for (std::size_t I = 1; I < Doc.Frames.size(); ++I)
        if (Doc.Frames[I].B.Id() == Doc.Frames[I - 1].B.Id())
            return nullptr;
    return TKeepingWriter(Doc, Untouched, Choice).Run();
}

}  // namespace loomstep
