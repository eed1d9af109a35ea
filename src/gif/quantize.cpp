/*
 * Builds palettes with an octree quantizer or as fixed ramps, finds the nearest palette entry for
 * a colour through a cached search, and turns a 32-bit bitmap into palette indices with optional
 * error diffusion. TSharedPaletteBuilder feeds each added bitmap into one TColorQuantizer tree,
 * which merges nodes after every row to stay within its colour limit; Palette() then reads the
 * leaves out after an optional entry 0 kept for transparency. ReduceBitmapColors builds or borrows
 * a TFastColorLookup, picks a ditherer for the mode and lets the ditherer's column steer the walk
 * along each row, alternating direction row by row.
 */
#include "quantize.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "gif_error.h"

namespace loomstep {

namespace {

// ---------------------------------------------------------------------------------------------
// Octree quantizer

struct TOctreeNode {
    bool IsLeaf = false;
    std::uint64_t PixelCount = 0;
    std::uint64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    int Next = -1;  // the next node in its level's list of reducible nodes
    // Indices into FNodes, -1 where no child; the slot comes from ChildIndex at the parent's
    // level.
    std::array<int, 8> Child{-1, -1, -1, -1, -1, -1, -1, -1};
};

// Nodes live in one vector and point to each other by index, with freed indices reused, so growing
// the vector keeps links intact.
class TColorQuantizer {
public:
    TColorQuantizer(int MaxColors, int ColorBits) : FMaxColors(MaxColors), FColorBits(ColorBits) { FReducible.fill(-1); }

    // The tree is reduced only after each whole row, so within a row the leaf count may pass
    // FMaxColors and the previous pixel's leaf stays valid.
    void AddBitmap(const TPixels32& B)
    {
        for (int Y = 0; Y < B.Height; ++Y) {
            const std::uint32_t* Row = B.Bits + std::size_t(Y) * std::size_t(B.Width);
            // Runs of one colour reach the same leaf: the tree only changes between rows.
            std::uint32_t LastColor = 0;
            int LastLeaf = -1;
            for (int X = 0; X < B.Width; ++X) {
                const std::uint32_t C = Row[X] & 0x00FFFFFF;
                // Same colour as the previous pixel of this row: add straight to its leaf instead
                // of walking down the tree.
                if (LastLeaf >= 0 && C == LastColor) {
                    auto& L = FNodes[std::size_t(LastLeaf)];
                    ++L.PixelCount;
                    L.RedSum += (C >> 16) & 0xFF;
                    L.GreenSum += (C >> 8) & 0xFF;
                    L.BlueSum += C & 0xFF;
                    continue;
                }
                LastLeaf = Add(FRoot, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF, 0, 1, (C >> 16) & 0xFF,
                               (C >> 8) & 0xFF, C & 0xFF);
                LastColor = C;
            }
            while (FLeafCount > FMaxColors)
                Reduce();
        }
    }

    TPalette ColorTable() const
    {
        TPalette Out;
        Walk(FRoot, Out);
        return Out;
    }

private:
    // Reuses a freed index before growing the vector. A node at depth FColorBits is a counted
    // leaf; a shallower one goes to the head of its level's reducible list.
    int NewNode(int Level)
    {
        int Index;
        if (!FFree.empty()) {
            Index = FFree.back();
            FFree.pop_back();
            FNodes[std::size_t(Index)] = TOctreeNode{};
        } else {
            Index = int(FNodes.size());
            FNodes.emplace_back();
        }
        auto& N = FNodes[std::size_t(Index)];
        if (Level == FColorBits) {
            N.IsLeaf = true;
            ++FLeafCount;
        } else {
            N.Next = FReducible[std::size_t(Level)];
            FReducible[std::size_t(Level)] = Index;
        }
        return Index;
    }

    // Adds Count pixels with the given sums below the node in Slot (level Level); returns the leaf.
    // Slots are found again after every new node, since making one may move the nodes.
    int Add(int& Slot, std::uint32_t R, std::uint32_t G, std::uint32_t B, int Level, std::uint64_t Count,
            std::uint64_t Rs, std::uint64_t Gs, std::uint64_t Bs)
    {
        int Index = Slot;
        if (Index < 0) {
            Index = NewNode(Level);
            Slot = Index;  // Slot is FRoot here, outside the nodes
        }
        for (;;) {
            auto& N = FNodes[std::size_t(Index)];
            if (N.IsLeaf) {
                N.PixelCount += Count;
                N.RedSum += Rs;
                N.GreenSum += Gs;
                N.BlueSum += Bs;
                return Index;
            }
            const std::size_t K = ChildIndex(R, G, B, Level);
            ++Level;
            int Child = FNodes[std::size_t(Index)].Child[K];
            if (Child < 0) {
                Child = NewNode(Level);
                FNodes[std::size_t(Index)].Child[K] = Child;
            }
            Index = Child;
        }
    }

    // Takes bit (7 - Level) of each channel, red as bit 2, green 1, blue 0. Example: Level 0 with
    // R 200, G 100, B 130 gives top bits 1, 0, 1, so child 5.
    static std::size_t ChildIndex(std::uint32_t R, std::uint32_t G, std::uint32_t B, int Level)
    {
        const std::uint32_t M = 0x80u >> Level;
        const int S = 7 - Level;
        return (((R & M) >> S) << 2) | (((G & M) >> S) << 1) | ((B & M) >> S);
    }

    // Takes the newest node of the deepest level that has one and folds its children in one at a
    // time, freeing each. If the leaves drop low enough before all are folded, the folded part
    // returns as one leaf and the node stays reducible; otherwise the node becomes a leaf with all
    // its children's pixels. An empty level-0 list leaves the tree unchanged.
    void Reduce()
    {
        int I = 7;
        while (I > 0 && FReducible[std::size_t(I)] < 0)
            --I;
        const int Index = FReducible[std::size_t(I)];
        if (Index < 0)
            return;
        FReducible[std::size_t(I)] = FNodes[std::size_t(Index)].Next;
        std::uint64_t Rs = 0, Gs = 0, Bs = 0;
        for (std::size_t K = 0; K < 8; ++K) {
            const int C = FNodes[std::size_t(Index)].Child[K];
            if (C < 0)
                continue;
            auto& Child = FNodes[std::size_t(C)];
            Rs += Child.RedSum;
            Gs += Child.GreenSum;
            Bs += Child.BlueSum;
            FNodes[std::size_t(Index)].PixelCount += Child.PixelCount;
            FNodes[std::size_t(Index)].Child[K] = -1;
            FFree.push_back(C);
            --FLeafCount;
            // The +1 counts the leaf that may be made below. Example: limit 4 with 5 leaves:
            // folding one child leaves 4 and 4 + 1 > 4, so another goes; at 3, 3 + 1 <= 4 and both
            // become one leaf.
            if (FLeafCount + 1 <= FMaxColors) {
                // Enough merged: the merged colours go back as one leaf under this node.
                auto& N = FNodes[std::size_t(Index)];
                const std::uint64_t Count = N.PixelCount;
                const std::uint32_t R = std::uint32_t(Rs / Count), G = std::uint32_t(Gs / Count),
                                    B = std::uint32_t(Bs / Count);
                N.PixelCount = 0;
                N.RedSum = N.GreenSum = N.BlueSum = 0;
                // The truncated merged mean picks the child slot; if a remaining child sits there,
                // the pixels join it and no leaf is added.
                const std::size_t K2 = ChildIndex(R, G, B, I);
                if (FNodes[std::size_t(Index)].Child[K2] < 0) {
                    const int Leaf = NewNode(FColorBits);  // a leaf, counted
                    FNodes[std::size_t(Index)].Child[K2] = Leaf;
                }
                auto& L = FNodes[std::size_t(FNodes[std::size_t(Index)].Child[K2])];
                L.PixelCount += Count;
                L.RedSum += Rs;
                L.GreenSum += Gs;
                L.BlueSum += Bs;
                // Pushed back as newest, so the next Reduce at this level takes it first again.
                FNodes[std::size_t(Index)].Next = FReducible[std::size_t(I)];
                FReducible[std::size_t(I)] = Index;
                return;
            }
        }
        auto& N = FNodes[std::size_t(Index)];
        N.IsLeaf = true;
        N.RedSum = Rs;
        N.GreenSum = Gs;
        N.BlueSum = Bs;
        ++FLeafCount;
    }

    // Depth first in child order, so palette order follows the tree; each leaf gives its truncated
    // mean, or black if it has no pixels.
    void Walk(int Index, TPalette& Out) const
    {
        if (Index < 0)
            return;
        const auto& N = FNodes[std::size_t(Index)];
        if (N.IsLeaf) {
            if (N.PixelCount == 0)
                Out.push_back({0, 0, 0});
            else
                Out.push_back({std::uint8_t(N.RedSum / N.PixelCount), std::uint8_t(N.GreenSum / N.PixelCount),
                               std::uint8_t(N.BlueSum / N.PixelCount)});
            return;
        }
        for (const int C : N.Child)
            Walk(C, Out);
    }

    std::vector<TOctreeNode> FNodes;
    std::vector<int> FFree;
    int FRoot = -1;
    int FLeafCount = 0;
    std::array<int, 8> FReducible;  // per level, newest first
    int FMaxColors;
    int FColorBits;
};

}  // namespace

struct TSharedPaletteBuilder::TTree {
    TColorQuantizer Quantizer;
};

// With ProtectTransparent the tree gets one colour fewer, leaving entry 0 free; if that leaves no
// colour no tree is made and Palette returns FColors default colours.
TSharedPaletteBuilder::TSharedPaletteBuilder(int Colors, int ColorBits, bool ProtectTransparent)
    : FColors(std::max(Colors, 0)), FProtect(ProtectTransparent)
{
    const int MaxColors = FProtect ? Colors - 1 : Colors;
    if (MaxColors > 0)
        FTree = std::make_unique<TTree>(TTree{TColorQuantizer(MaxColors, ColorBits)});
}

TSharedPaletteBuilder::~TSharedPaletteBuilder() = default;

void TSharedPaletteBuilder::Add(const TPixels32& Bitmap)
{
    FAdded = true;
    if (FTree)
        FTree->Quantizer.AddBitmap(Bitmap);
}

// Always FColors entries: tree colours start at index 1 when protecting, those past the end are
// dropped, and unfilled entries keep TGIFColor{}.
TPalette TSharedPaletteBuilder::Palette() const
{
    TPalette Palette(std::size_t(FColors), TGIFColor{});
    if (!FTree)
        return Palette;
    const TPalette Table = FTree->Quantizer.ColorTable();
    const std::size_t First = FProtect ? 1 : 0;
    for (std::size_t I = 0; I < Table.size() && First + I < Palette.size(); ++I)
        Palette[First + I] = Table[I];
    return Palette;
}

// Throws on an empty list; otherwise every bitmap feeds one tree, so all share one palette.
TPalette CreateSharedPalette(std::span<const TPixels32> Bitmaps, int Colors, int ColorBits, bool ProtectTransparent)
{
    if (Bitmaps.empty())
        throw EGIFError(quantize_msg::InvalidBitmapList);
    TSharedPaletteBuilder Builder(Colors, ColorBits, ProtectTransparent);
    for (const auto& B : Bitmaps)
        Builder.Add(B);
    return Builder.Palette();
}

TPalette CreateFramePalette(const TPixels32& Bitmap, int Colors, int ColorBits, bool ProtectTransparent)
{
    TSharedPaletteBuilder Builder(Colors, ColorBits, ProtectTransparent);
    Builder.Add(Bitmap);
    return Builder.Palette();
}

TPalette GrayRampPalette()
{
    TPalette P(256);
    for (std::size_t I = 0; I < P.size(); ++I)
        P[I] = {std::uint8_t(I), std::uint8_t(I), std::uint8_t(I)};
    return P;
}

TPalette BlackWhitePalette()
{
    return {{0, 0, 0}, {255, 255, 255}};
}

// ---------------------------------------------------------------------------------------------
// Nearest colour

TFastColorLookup::TFastColorLookup(const TPalette& Palette, bool ProtectTransparentColorEntry)
    : FPaletteEntries(Palette), FProtect(ProtectTransparentColorEntry)
{
    // With protection entry 0 is left out of the search list, so Search never returns it.
    for (std::size_t I = FProtect ? 1 : 0; I < FPaletteEntries.size(); ++I) {
        const auto& C = FPaletteEntries[I];
        FByRed.push_back({C.Red, C.Green, C.Blue, std::int16_t(I)});
    }
    std::stable_sort(FByRed.begin(), FByRed.end(), [](const TByRed& A, const TByRed& B) { return A.Red < B.Red; });
    // Seeds the cache with each entry's own colour, the first index winning for duplicates. Entry
    // 0 is seeded too; Resolve searches again when it meets that 0 under protection.
    for (std::size_t I = 0; I < FPaletteEntries.size(); ++I) {
        const auto& C = FPaletteEntries[I];
        auto& S = Slot(C.Red, C.Green, C.Blue);
        if (S < 0)
            S = std::int16_t(I);
    }
}

TFastColorLookup::~TFastColorLookup() = default;

// Two levels over all 24-bit colours: high nibbles choose one of 4096 blocks, low nibbles one of
// its 4096 entries; a block is allocated on first use and filled with -1. Example: R 0x12, G 0x34,
// B 0x56 use block 0x135, entry 0x246.
std::int16_t& TFastColorLookup::Slot(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    auto& Block = FBlocks[std::size_t(((R >> 4) << 8) | ((G >> 4) << 4) | (B >> 4))];
    if (!Block) {
        Block = std::make_unique_for_overwrite<std::int16_t[]>(4096);
        std::fill_n(Block.get(), 4096, std::int16_t(-1));
    }
    return Block[std::size_t(((R & 15) << 8) | ((G & 15) << 4) | (B & 15))];
}

int TFastColorLookup::Search(std::uint8_t R, std::uint8_t G, std::uint8_t B) const
{
    // The smallest squared distance, the lowest index among equals; entries are visited outwards
    // from the red value, and a side ends once its red difference alone is beyond the best.
    int Best = FProtect ? 1 : 0;
    // Above 3 × 255², the largest possible distance, so the first entry tried always wins.
    int BestDistance = 196608;
    if (FByRed.empty())
        return Best;
    auto Try = [&](const TByRed& E) {
        const int Dr = int(R) - E.Red, Dg = int(G) - E.Green, Db = int(B) - E.Blue;
        const int D = Dr * Dr + Dg * Dg + Db * Db;
        if (D < BestDistance || (D == BestDistance && E.Index < Best)) {
            BestDistance = D;
            Best = E.Index;
        }
    };
    const auto Start = std::lower_bound(FByRed.begin(), FByRed.end(), int(R),
                                        [](const TByRed& E, int Red) { return E.Red < Red; });
    for (auto It = Start; It != FByRed.end(); ++It) {
        const int Dr = It->Red - int(R);
        // Strictly greater, so an entry at equal distance with a lower index is still tried.
        if (Dr * Dr > BestDistance)
            break;
        Try(*It);
    }
    for (auto It = Start; It != FByRed.begin();) {
        --It;
        const int Dr = int(R) - It->Red;
        if (Dr * Dr > BestDistance)
            break;
        Try(*It);
    }
    return Best;
}

// A cached 0 under protection can only be entry 0's seed, so it is replaced by a search, whose
// result is cached.
int TFastColorLookup::Resolve(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    auto& S = Slot(R, G, B);
    if (S < 0 || (S == 0 && FProtect))
        S = std::int16_t(Search(R, G, B));
    return S;
}

// ---------------------------------------------------------------------------------------------
// Ditherers: rows alternately left to right and right to left, starting left to right.

namespace {

// Plain nearest colour. FColumn is the next column to code and ReduceBitmapColors walks each row
// by it, so every Dither and Skip must move it by FDirection.
class TDitherEngine {
public:
    TDitherEngine(TFastColorLookup& Lookup, int Width) : FLookup(Lookup), Width(Width) {}
    virtual ~TDitherEngine() = default;

    virtual int Dither(int R, int G, int B)
    {
        const int I = FLookup.Lookup(std::uint8_t(R), std::uint8_t(G), std::uint8_t(B));
        FColumn += FDirection;
        return I;
    }
    virtual void NextLine()
    {
        // Example with width 5: a left-to-right row ends at FColumn 5; now the direction is -1 and
        // FColumn 4.
        FDirection = -FDirection;
        FColumn = FDirection == 1 ? 0 : Width - 1;
    }
    // A pixel that is not drawn: no colour, no error to pass on.
    virtual void Skip() { FColumn += FDirection; }

    int FDirection = 1;
    int FColumn = 0;

protected:
    static int Clamp(int V) { return V < 0 ? 0 : V > 255 ? 255 : V; }

    TFastColorLookup& FLookup;
    int Width;
};

// Shares 7, 3, 5 and 1 of 16. Current carries 7·Err to the next pixel; Below and BelowPrev hold
// partial sums for the next row, so each slot written gets 3·Err of this pixel plus 5·Err and
// 1·Err of the two before.
class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(TFastColorLookup& Lookup, int Width)
        : TDitherEngine(Lookup, Width), Errors{std::vector<int>(std::size_t(Width) + 2),
                                               std::vector<int>(std::size_t(Width) + 2),
                                               std::vector<int>(std::size_t(Width) + 2)}
    {
    }

    int Dither(int R, int G, int B) override
    {
        const int In[3] = {R, G, B};
        int V[3];
        for (int C = 0; C < 3; ++C)
            V[C] = Clamp(In[C] + (Current[C] + Errors[C][P] + 8) / 16);
        const int I = FLookup.Lookup(std::uint8_t(V[0]), std::uint8_t(V[1]), std::uint8_t(V[2]));
        const auto& E = FLookup.Entry(I);
        const int Chosen[3] = {E.Red, E.Green, E.Blue};
        for (int C = 0; C < 3; ++C) {
            const int Err = V[C] - Chosen[C];
            if (Err != 0) {
                Errors[C][P] = BelowPrev[C] + 3 * Err;
                BelowPrev[C] = Below[C] + 5 * Err;
                Below[C] = Err;
                Current[C] = 7 * Err;
            } else {
                Current[C] = 0;
            }
        }
        P = std::size_t(std::ptrdiff_t(P) + FDirection);
        FColumn += FDirection;
        return I;
    }

    void Skip() override
    {
        // A skipped pixel passes no error along its row; P still advances.
        for (int& C : Current)
            C = 0;
        P = std::size_t(std::ptrdiff_t(P) + FDirection);
        FColumn += FDirection;
    }

    void NextLine() override
    {
        for (int C = 0; C < 3; ++C) {
            // Flushes the last pending sum into the slot past the row's end, then clears the
            // carried errors.
            Errors[C][P] = BelowPrev[C];
            Current[C] = Below[C] = BelowPrev[C] = 0;
        }
        TDitherEngine::NextLine();
        P = FDirection == 1 ? 0 : std::size_t(Width) + 1;
    }

private:
    std::vector<int> Errors[3];
    std::size_t P = 0;
    int Current[3] = {}, Below[3] = {}, BelowPrev[3] = {};
};

// Error spread over three rows (Stucki, Sierra) or two (Burkes); Weights[row][k + 2] is the share
// k columns ahead (negative: behind) in the scan direction.
class TRowsDitherer : public TDitherEngine {
public:
    using TWeights = std::array<std::array<int, 5>, 3>;

    // Each error row has two spare columns on both sides, so K from -2 to 2 stays inside even at
    // the row's ends.
    TRowsDitherer(TFastColorLookup& Lookup, int Width, int Divisor, const TWeights& Weights, int Rows)
        : TDitherEngine(Lookup, Width), FDivisor(Divisor), FWeights(Weights), FRows(Rows)
    {
        for (auto& Channel : Errors)
            for (auto& Row : Channel)
                Row.assign(std::size_t(Width) + 4, 0);
    }

    int Dither(int R, int G, int B) override
    {
        const std::size_t X = std::size_t(FColumn) + 2;
        const int In[3] = {R, G, B};
        int V[3];
        for (int C = 0; C < 3; ++C)
            V[C] = Clamp(In[C] + (Errors[C][0][X] + FDivisor / 2) / FDivisor);
        const int I = FLookup.Lookup(std::uint8_t(V[0]), std::uint8_t(V[1]), std::uint8_t(V[2]));
        const auto& E = FLookup.Entry(I);
        const int Chosen[3] = {E.Red, E.Green, E.Blue};
        for (int C = 0; C < 3; ++C) {
            const int Err = V[C] - Chosen[C];
            if (Err == 0)
                continue;
            // K times FDirection turns ahead and behind into the scan direction, so reverse rows
            // mirror the weights.
            for (int Row = 0; Row < FRows; ++Row)
                for (int K = -2; K <= 2; ++K)
                    if (const int W = FWeights[std::size_t(Row)][std::size_t(K + 2)])
                        Errors[C][std::size_t(Row)][std::size_t(std::ptrdiff_t(X) + K * FDirection)] += W * Err;
        }
        FColumn += FDirection;
        return I;
    }

    void NextLine() override
    {
        // Row 0 is done: cleared and rotated to the end, so the next row's errors become row 0;
        // only the first FRows rows rotate, two for Burkes.
        for (auto& Channel : Errors) {
            std::fill(Channel[0].begin(), Channel[0].end(), 0);
            std::rotate(Channel.begin(), Channel.begin() + 1, Channel.begin() + FRows);
        }
        TDitherEngine::NextLine();
    }

private:
    int FDivisor;
    TWeights FWeights;
    int FRows;
    std::array<std::array<std::vector<int>, 3>, 3> Errors;  // [channel][row][x + 2]
};

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Mode, TFastColorLookup& Lookup, int Width)
{
    switch (Mode) {
    case TDitherMode::dmFloydSteinberg:
        return std::make_unique<TFloydSteinbergDitherer>(Lookup, Width);
    // Each divisor is its weights' sum, so a pixel's whole error is passed on: Stucki 12 + 20 + 10
    // = 42, Sierra 8 + 17 + 7 = 32, Burkes 12 + 20 = 32.
    case TDitherMode::dmStucki:
        return std::make_unique<TRowsDitherer>(
            Lookup, Width, 42, TRowsDitherer::TWeights{{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}}, 3);
    case TDitherMode::dmSierra:
        return std::make_unique<TRowsDitherer>(
            Lookup, Width, 32, TRowsDitherer::TWeights{{{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}}, 3);
    case TDitherMode::dmBurkes:
        return std::make_unique<TRowsDitherer>(
            Lookup, Width, 32, TRowsDitherer::TWeights{{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {0, 0, 0, 0, 0}}}, 2);
    case TDitherMode::dmNearest:
        break;
    }
    // Nearest and any other mode use the plain engine without diffusion.
    return std::make_unique<TDitherEngine>(Lookup, Width);
}

}  // namespace

// Only rmPalette is accepted, and an empty palette gives an empty result. A Shared lookup keeps
// its cache across calls; without one a lookup is built for this call.
TPaletteBitmap ReduceBitmapColors(const TPixels32& Bitmap, TColorReduction ColorReduction, TDitherMode DitherMode,
                                  int /*ReductionBits*/, const TPalette& CustomPalette, bool ProtectTransparent,
                                  const std::uint8_t* Transparent, TFastColorLookup* Shared)
{
    if (ColorReduction != TColorReduction::rmPalette)
        throw EGIFError("Unsupported color reduction");
    if (Bitmap.Width <= 0 || Bitmap.Height <= 0)
        throw EGIFError(quantize_msg::InvalidDimensions);
    TPaletteBitmap Out;
    if (CustomPalette.empty())
        return Out;
    Out.Width = Bitmap.Width;
    Out.Height = Bitmap.Height;
    Out.Palette = CustomPalette;
    Out.Palette.resize(256, TGIFColor{});
    // Zero-filled, so a pixel skipped as transparent keeps index 0.
    Out.Pixels.assign(std::size_t(Bitmap.Width) * std::size_t(Bitmap.Height), 0);
    std::optional<TFastColorLookup> Own;
    if (!Shared)
        Own.emplace(CustomPalette, ProtectTransparent);
    auto Ditherer = MakeDitherer(DitherMode, Shared ? *Shared : *Own, Bitmap.Width);
    for (int Y = 0; Y < Bitmap.Height; ++Y) {
        const std::uint32_t* Src = Bitmap.Bits + std::size_t(Y) * std::size_t(Bitmap.Width);
        std::uint8_t* Dst = Out.Pixels.data() + std::size_t(Y) * std::size_t(Bitmap.Width);
        const std::uint8_t* Hole = Transparent ? Transparent + std::size_t(Y) * std::size_t(Bitmap.Width) : nullptr;
        // The ditherer serpentines across rows, so the loop follows its column and ends once it
        // steps outside the row on either side.
        for (int X = Ditherer->FColumn; X >= 0 && X < Bitmap.Width; X = Ditherer->FColumn) {
            // Transparent holds one byte per pixel, row by row; nonzero marks a hole.
            if (Hole && Hole[X]) {
                Ditherer->Skip();
                continue;  // index 0
            }
            const std::uint32_t P = Src[X];
            Dst[X] = std::uint8_t(Ditherer->Dither(int((P >> 16) & 0xFF), int((P >> 8) & 0xFF), int(P & 0xFF)));
        }
        Ditherer->NextLine();
    }
    return Out;
}

}  // namespace loomstep
