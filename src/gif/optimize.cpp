/*
 * Rewrites the colour tables and frames of a GIF image in place. OptimizeColorMap counts how often
 * each entry of the global and local tables is used, pools equal colours and builds one global
 * table ordered by use, then remaps every image's pixels, transparent index and background index
 * to it. KeepBackgroundColor makes the global table hold a wanted background colour, giving up its
 * least-used entry when the table is full and that is allowed. Optimize runs MergeSubImage, which
 * turns pixels repeating the previous frame into transparency, and then CropSubImage, which cuts
 * fully transparent borders. Each pass goes from the last frame back to the second.
 * OptimizeColorTable reorders one table by use.
 */
#include "optimize.h"

#include <algorithm>
#include <limits>

#include "gif_error.h"

namespace loomstep {

namespace {

// One colour-table entry as it moves through OptimizeColorMap. NewIndex stays 256 until the new
// table is assigned.
struct TOptimizeEntry {
    std::uint32_t Count = 0;
    int OldIndex = 0;
    int NewIndex = 256;
    TGIFColor Color;
    // Packs the colour into one number, so that sorting by it puts equal colours next to each
    // other.
    std::uint32_t Value = 0;  // red + 256 green + 65536 blue
    int Histogram = 0;
    int Id = 0;       // place in the combined list before it is sorted by use
    int SameAs = -1;  // for a merged duplicate: the Id of the entry it was merged into
};

// Working state for one colour table and the images that draw with it.
struct THistogram {
    TGIFColorMap* Map = nullptr;
    std::vector<TGIFSubImage*> Images;
    std::vector<TOptimizeEntry> Entries;  // working order
    // Filled last. Old indices whose entries were dropped keep 0.
    std::vector<int> NewIndexOf;          // by old index
};

// Squared RGB distance, from 0 up to 3 * 255 * 255 = 195075.
int Distance(const TGIFColor& A, const TGIFColor& B)
{
    const int Dr = int(A.Red) - B.Red, Dg = int(A.Green) - B.Green, Db = int(A.Blue) - B.Blue;
    return Dr * Dr + Dg * Dg + Db * Db;
}

// Position of the nearest colour among the first N of the table; ties keep the lower position.
int Nearest(const std::vector<TGIFColor>& Table, int N, const TGIFColor& C)
{
    int Best = 0;
    // The largest possible distance. Because the test below is strict, Best stays 0 when N is 0.
    int BestDistance = 195075;
    for (int I = 0; I < N; ++I) {
        const int D = Distance(Table[std::size_t(I)], C);
        if (D < BestDistance) {
            BestDistance = D;
            Best = I;
        }
    }
    return Best;
}

// The pixel value that is transparent in this image, or -1 when the image has no graphic control
// extension or does not use transparency.
int TransparentIndex(const TGIFSubImage& Sub)
{
    const auto* G = Sub.GraphicControlExtension();
    return Sub.Transparent() && G ? G->TransparentColorIndex() : -1;
}

// Counts the pixel uses of each table entry. It must run while Entries is still in old-index
// order, because it indexes Entries by pixel value.
void Count(TGIFImage& Gif, THistogram& H)
{
    const int N = H.Map->Count();
    for (TGIFSubImage* Sub : H.Images) {
        const int T = TransparentIndex(*Sub);
        for (auto& P : Sub->Data()) {
            if (int(P) == T)
                continue;
            // Rewrites pixels outside the table to 0 inside the image itself, so the remap in
            // OptimizeColorMap only meets indices its tables cover.
            if (int(P) >= N) {
                Gif.Warning(gif_msg::ColorNotInTable);
                P = 0;
            }
            auto& E = H.Entries[P];
            // Stops counting this image's pixels once the counter saturates.
            if (++E.Count == std::numeric_limits<std::uint32_t>::max())
                break;
        }
    }
}

// Sorts the whole vector with Before as the order. An empty vector is skipped so the last index is
// never -1.
template <class Less>
void Sort(std::vector<TOptimizeEntry>& Items, Less Before)
{
    if (!Items.empty())
        ClassicQuickSort(Items, 0, int(Items.size()) - 1, Before);
}

bool ByCountDescending(const TOptimizeEntry& A, const TOptimizeEntry& B)
{
    return A.Count > B.Count;
}

// Whether two pixels, each in its own image, show the same colour through the table that image
// draws with.
bool SameColor(const TGIFSubImage& A, int Ia, const TGIFSubImage& B, int Ib)
{
    const auto& Ma = A.ActiveColorMap();
    const auto& Mb = B.ActiveColorMap();
    // The same table and index match even if the index is past the table's end. Past-end indices
    // in different tables never match.
    if (&Ma == &Mb && Ia == Ib)
        return true;
    if (Ia >= Ma.Count() || Ib >= Mb.Count())
        return false;
    return Ma.Entries()[std::size_t(Ia)] == Mb.Entries()[std::size_t(Ib)];
}

TDisposalMethod DisposalOf(const TGIFSubImage& Sub)
{
    const auto* G = Sub.GraphicControlExtension();
    return G ? G->Disposal() : TDisposalMethod::dmNone;
}

}  // namespace

// Merges every table into one global table of at most 256 colours, keeping the slot at index 255
// free for transparency when any image uses it.
void OptimizeColorMap(TGIFImage& Gif)
{
    // 1. One histogram for the global table (if any image uses it), one per local table.
    std::vector<THistogram> Histograms;
    auto Make = [](TGIFColorMap& Map) {
        THistogram H;
        H.Map = &Map;
        for (int I = 0; I < Map.Count(); ++I) {
            TOptimizeEntry E;
            E.OldIndex = I;
            E.Color = Map.Entries()[std::size_t(I)];
            E.Value = E.Color.Red + 256u * E.Color.Green + 65536u * E.Color.Blue;
            H.Entries.push_back(E);
        }
        return H;
    };
    // The global table gets a histogram only if some non-empty image has no local table of its
    // own.
    if (Gif.GlobalColorMap().Count() > 0) {
        THistogram H = Make(Gif.GlobalColorMap());
        for (auto& Sub : Gif.ImageList())
            if (!Sub->Empty() && Sub->ColorMap().Count() == 0)
                H.Images.push_back(Sub.get());
        if (!H.Images.empty())
            Histograms.push_back(std::move(H));
    }
    for (auto& Sub : Gif.ImageList())
        if (!Sub->Empty() && Sub->ColorMap().Count() > 0) {
            THistogram H = Make(Sub->ColorMap());
            H.Images.push_back(Sub.get());
            Histograms.push_back(std::move(H));
        }
    bool UseTransparency = false;
    for (const auto& H : Histograms)
        for (const auto* Sub : H.Images)
            UseTransparency = UseTransparency || TransparentIndex(*Sub) >= 0;

    // 2, 3. Count, sort each by use, drop what is unused.
    for (int K = 0; K < int(Histograms.size()); ++K) {
        auto& H = Histograms[std::size_t(K)];
        Count(Gif, H);
        Sort(H.Entries, ByCountDescending);
        // After the descending sort, every zero-count entry sits at the tail, so cutting at the
        // first one removes exactly the unused entries.
        const auto Unused = std::find_if(H.Entries.begin(), H.Entries.end(), [](const auto& E) { return E.Count == 0; });
        H.Entries.erase(Unused, H.Entries.end());
        for (auto& E : H.Entries)
            E.Histogram = K;
    }

    // 4. One list; equal colours pooled into the first of them.
    std::vector<TOptimizeEntry> All;
    for (const auto& H : Histograms)
        All.insert(All.end(), H.Entries.begin(), H.Entries.end());
    // Sorting by Value makes equal colours adjacent, even when they come from different tables.
    // Example: global red used 5 times and local red used 3 times pool to one red entry with count
    // 8; the local entry keeps count 0.
    Sort(All, [](const TOptimizeEntry& A, const TOptimizeEntry& B) { return A.Value > B.Value; });
    for (std::size_t I = 0, Distinct = 0; I < All.size(); ++I) {
        if (I > 0 && All[I].Color == All[Distinct].Color) {
            All[Distinct].Count += All[I].Count;
            All[I].Count = 0;
            // Points at the surviving entry by its position in the Value order. The Id loop below
            // sets each entry's Id to that position, so PlaceOf can find it after the next sort.
            All[I].SameAs = int(Distinct);  // its place now, which is its Id below
        } else {
            Distinct = I;
        }
    }

    // 5. By use; the first ones (room left for transparency) make the new table.
    for (std::size_t I = 0; I < All.size(); ++I)
        All[I].Id = int(I);
    // Pooled duplicates now have count 0, so they land behind every colour in use.
    Sort(All, ByCountDescending);
    std::vector<int> PlaceOf(All.size());
    for (std::size_t I = 0; I < All.size(); ++I)
        PlaceOf[std::size_t(All[I].Id)] = int(I);
    // With transparency, at most 255 colours are kept, so black can take the last slot.
    const int Limit = UseTransparency ? 255 : 256;
    int FinalCount = 0;
    while (FinalCount < int(All.size()) && FinalCount < Limit && All[std::size_t(FinalCount)].Count > 0)
        ++FinalCount;
    std::vector<TGIFColor> Table;
    for (int I = 0; I < FinalCount; ++I) {
        All[std::size_t(I)].NewIndex = I;
        Table.push_back(All[std::size_t(I)].Color);
    }
    // Colours in use that did not fit take the nearest kept colour.
    for (std::size_t I = std::size_t(FinalCount); I < All.size(); ++I)
        if (All[I].Count > 0)
            All[I].NewIndex = Nearest(Table, FinalCount, All[I].Color);
    // Runs after the loop above because a duplicate's survivor may itself be one of the colours
    // that did not fit. Reading its NewIndex only now gives the survivor's final index.
    for (std::size_t I = std::size_t(FinalCount); I < All.size(); ++I)
        if (All[I].Count == 0)
            All[I].NewIndex = All[std::size_t(PlaceOf[std::size_t(All[I].SameAs)])].NewIndex;

    // 6. The background's nearest new colour.
    const TColor Background = Gif.BackgroundColor();
    // TColor is read as red in the low byte, then green, then blue. Only the first FinalCount
    // colours are searched, so the background never lands on the transparency slot.
    const int NewBackground =
        Nearest(Table, FinalCount,
                TGIFColor{std::uint8_t(Background), std::uint8_t(Background >> 8), std::uint8_t(Background >> 16)});

    // 7. Black for transparency after the colours.
    int NewTransparent = -1;
    if (UseTransparency) {
        NewTransparent = FinalCount;
        Table.push_back({0, 0, 0});
        ++FinalCount;
    }

    // 8-10. The new global table; images remapped.
    for (auto& H : Histograms)
        H.NewIndexOf.assign(std::size_t(H.Map->Count()), 0);
    // Each entry, pooled duplicates included, records its new index under the table and old index
    // it came from.
    for (const auto& E : All)
        Histograms[std::size_t(E.Histogram)].NewIndexOf[std::size_t(E.OldIndex)] = E.NewIndex;
    for (auto& Sub : Gif.ImageList())
        Sub->ColorMap().Clear();
    auto& Global = Gif.GlobalColorMap();
    Global.Clear();
    for (const auto& C : Table)
        Global.Add(ColorValue(C));
    Global.SetOptimized(true);
    for (auto& H : Histograms)
        for (TGIFSubImage* Sub : H.Images) {
            const int T = UseTransparency ? TransparentIndex(*Sub) : -1;
            for (auto& P : Sub->Data())
                P = std::uint8_t(int(P) == T ? NewTransparent : H.NewIndexOf[P]);
            if (T >= 0)
                Sub->GraphicControlExtension()->SetTransparentColorIndex(NewTransparent);
        }
    Gif.SetBackgroundColorIndex(NewBackground);
}

// Makes the global table contain Color and points the background index at it. The steps run in
// order of cost: the current index, then an existing entry, then a free slot, then, if
// MayGiveUpAnEntry is set, replacing an entry.
void KeepBackgroundColor(TGIFImage& Gif, TColor Color, bool MayGiveUpAnEntry)
{
    TGIFColorMap& Map = Gif.GlobalColorMap();
    const TGIFColor Wanted{std::uint8_t(Color), std::uint8_t(Color >> 8), std::uint8_t(Color >> 16)};
    const auto Entries = Map.Entries();
    const int Current = Gif.BackgroundColorIndex();
    // An index past the table's end skips this check.
    if (Current < Map.Count() && Entries[std::size_t(Current)] == Wanted)
        return;
    if (const int Found = Map.IndexOf(Color); Found >= 0) {
        Gif.SetBackgroundColorIndex(Found);
        return;
    }
    if (Map.Count() < TGIFColorMap::MaxColors) {
        Gif.SetBackgroundColorIndex(Map.Add(Color));
        return;
    }
    if (!MayGiveUpAnEntry)
        return;
    // Full: the least-used entry makes room. Its pixels move to the nearest other colour.
    std::vector<std::uint64_t> Uses(std::size_t(Map.Count()), 0);
    // Entries that some global-table image uses as its transparent index must not be replaced.
    std::vector<char> Kept(std::size_t(Map.Count()), 0);
    for (const auto& Sub : Gif.ImageList()) {
        if (Sub->Empty() || Sub->ColorMap().Count() > 0)
            continue;
        const int T = TransparentIndex(*Sub);
        if (T >= 0 && T < Map.Count())
            Kept[std::size_t(T)] = 1;
        for (const std::uint8_t P : Sub->Data())
            if (P < Uses.size())
                ++Uses[P];
    }
    // The least-used replaceable entry wins. On equal use, the lowest index wins.
    int Freed = -1;
    for (int I = 0; I < Map.Count(); ++I)
        if (!Kept[std::size_t(I)] && (Freed < 0 || Uses[std::size_t(I)] < Uses[std::size_t(Freed)]))
            Freed = I;
    if (Freed < 0)
        return;  // every entry is someone's transparency: nothing can go
    std::vector<TGIFColor> Table(Entries.begin(), Entries.end());
    const TGIFColor Gone = Table[std::size_t(Freed)];
    int Into = -1;
    // Finds the nearest other entry to the colour being replaced. On equal distance, the lowest
    // index wins.
    for (int I = 0, Best = 0; I < int(Table.size()); ++I) {
        const int D = Distance(Table[std::size_t(I)], Gone);
        if (I != Freed && (Into < 0 || D < Best)) {
            Into = I;
            Best = D;
        }
    }
    if (Uses[std::size_t(Freed)] > 0)
        for (const auto& Sub : Gif.ImageList())
            if (!Sub->Empty() && Sub->ColorMap().Count() == 0)
                for (auto& P : Sub->Data())
                    if (P == Freed)
                        P = std::uint8_t(Into);
    // The table is rebuilt through Clear and Add so its order stays the same, and the Optimized
    // flag is restored afterwards.
    Table[std::size_t(Freed)] = Wanted;
    const bool Optimized = Map.Optimized();
    Map.Clear();
    for (const TGIFColor& C : Table)
        Map.Add(ColorValue(C));
    Map.SetOptimized(Optimized);
    Gif.SetBackgroundColorIndex(Freed);
}

// Sets pixels of Sub that show the same colour as Previous at the same canvas point to Sub's
// transparent index, so Previous shows through there.
void MergeSubImage(TGIFSubImage& Sub, const TGIFSubImage* Previous)
{
    if (Sub.Empty() || !Previous || Previous->Empty())
        return;
    const TDisposalMethod Pd = DisposalOf(*Previous);
    // With these disposals, Previous is not left on screen when Sub is drawn, so nothing can show
    // through.
    if (Pd == TDisposalMethod::dmBackground || Pd == TDisposalMethod::dmPrevious)
        return;
    const TGIFRect A = Sub.BoundsRect(), B = Previous->BoundsRect();
    const int L = std::max(A.Left, B.Left), T = std::max(A.Top, B.Top);
    const int R = std::min(A.Right, B.Right), Bo = std::min(A.Bottom, B.Bottom);
    if (L >= R || T >= Bo)
        return;
    const bool WasTransparent = TransparentIndex(Sub) >= 0;
    int Transparent = TransparentIndex(Sub);
    // Without a transparent index, one must be found or added. A full table, or a missing or full
    // global table, leaves no room for it.
    if (!WasTransparent) {
        const int Local = Sub.ColorMap().Count();
        const int Global = Sub.Image() ? Sub.Image()->GlobalColorMap().Count() : 0;
        if (Local == 256 || (Local == 0 && (Global == 0 || Global == 256)))
            return;
    }
    const int PreviousTransparent = TransparentIndex(*Previous);
    // Images on the global table reuse a transparent index that another global-table image already
    // uses. Otherwise colour value 0 is appended to Sub's active table.
    auto Obtain = [&] {
        if (Sub.ColorMap().Count() == 0 && Sub.Image())
            for (const auto& Other : Sub.Image()->ImageList())
                if (Other.get() != &Sub && TransparentIndex(*Other) >= 0 && Other->ColorMap().Count() == 0)
                    return TransparentIndex(*Other);
        return Sub.ActiveColorMap().Add(0);
    };
    for (int Y = T; Y < Bo; ++Y)
        for (int X = L; X < R; ++X) {
            std::uint8_t& P = Sub.Data()[std::size_t(Y - Sub.Top()) * std::size_t(Sub.Width()) + std::size_t(X - Sub.Left())];
            const int Q = Previous->Data()[std::size_t(Y - Previous->Top()) * std::size_t(Previous->Width()) +
                                           std::size_t(X - Previous->Left())];
            // Pixels that are already transparent, and points where Previous is itself
            // transparent, are left as they are.
            if ((Transparent >= 0 && int(P) == Transparent) || Q == PreviousTransparent)
                continue;
            if (!SameColor(Sub, P, *Previous, Q))
                continue;
            // Obtain runs only at the first match, so nothing is added to a table when no pixel
            // matches.
            if (Transparent < 0)
                Transparent = Obtain();
            P = std::uint8_t(Transparent);
        }
    // A newly chosen index is written to the extension, which is created if the image has none.
    if (!WasTransparent && Transparent >= 0) {
        auto* G = Sub.GraphicControlExtension();
        if (!G)
            G = Sub.AddExtension(std::make_unique<TGIFGraphicControlExtension>(&Sub));
        G->SetTransparent(true);
        G->SetTransparentColorIndex(Transparent);
    }
}

// Shrinks a transparent image to the smallest rectangle holding its non-transparent pixels and
// moves its position to match. Example: a 4x3 image whose only opaque pixel is at (2,1) becomes
// 1x1 at Left+2, Top+1.
void CropSubImage(TGIFSubImage& Sub)
{
    const int T = TransparentIndex(Sub);
    if (Sub.Empty() || T < 0)
        return;
    const int W = Sub.Width(), H = Sub.Height();
    const auto& D = Sub.Data();
    auto At = [&](int X, int Y) { return int(D[std::size_t(Y) * std::size_t(W) + std::size_t(X)]); };
    auto ColumnEmpty = [&](int X) {
        for (int Y = 0; Y < H; ++Y)
            if (At(X, Y) != T)
                return false;
        return true;
    };
    // Columns are trimmed first, so the row tests only look at the columns that remain.
    int L = 0, R = W;
    while (L < R && ColumnEmpty(L))
        ++L;
    while (R > L && ColumnEmpty(R - 1))
        --R;
    std::vector<std::uint8_t> Cut;
    int Top = 0, Bottom = H;
    // A fully transparent image becomes one transparent pixel at its old top-left corner.
    if (L >= R) {
        L = 0;
        R = 1;
        Bottom = 1;
        Cut = {std::uint8_t(T)};
    } else {
        auto RowEmpty = [&](int Y) {
            for (int X = L; X < R; ++X)
                if (At(X, Y) != T)
                    return false;
            return true;
        };
        while (Top < Bottom && RowEmpty(Top))
            ++Top;
        while (Bottom > Top && RowEmpty(Bottom - 1))
            --Bottom;
        // Copies the kept part of each kept row. The image data is replaced only after the new
        // position and size are set.
        for (int Y = Top; Y < Bottom; ++Y)
            Cut.insert(Cut.end(), D.begin() + std::ptrdiff_t(std::size_t(Y) * std::size_t(W) + std::size_t(L)),
                       D.begin() + std::ptrdiff_t(std::size_t(Y) * std::size_t(W) + std::size_t(R)));
    }
    const int NewLeft = Sub.Left() + L, NewTop = Sub.Top() + Top;
    Sub.SetLeft(NewLeft);
    Sub.SetTop(NewTop);
    Sub.SetSize(R - L, Bottom - Top);
    Sub.Data() = std::move(Cut);
}

// Only Options is used. Frame 0 is never merged or cropped.
void Optimize(TGIFImage& Gif, TGIFOptimizeOptions Options, TColorReduction, TDitherMode, int, bool)
{
    if (Gif.ImageCount() == 0)
        return;
    Gif.Progress(TProgressStage::psStarting, 0, optimize_msg::Optimizing);
    const int N = Gif.ImageCount();
    if (Options & std::uint8_t(TGIFOptimizeOption::ooMerge))
        for (int I = N - 1; I >= 1; --I) {
            // Skips back over frames that have a graphic control extension and restore-previous
            // disposal, stopping at frame 0. Going from the last frame down means each frame is
            // compared with a predecessor that has not been merged yet.
            int J = I - 1;
            while (J > 0 && DisposalOf(Gif.Images(J)) == TDisposalMethod::dmPrevious &&
                   Gif.Images(J).GraphicControlExtension())
                --J;
            MergeSubImage(Gif.Images(I), &Gif.Images(J));
        }
    if (Options & std::uint8_t(TGIFOptimizeOption::ooCrop))
        for (int I = N - 1; I >= 1; --I) {
            auto& Sub = Gif.Images(I);
            if (Sub.Empty() || TransparentIndex(Sub) < 0)
                continue;
            const auto& Before = Gif.Images(I - 1);
            const TDisposalMethod Pd = DisposalOf(Before);
            // A frame with background disposal that follows a kept frame is left uncropped, so the
            // area its disposal clears keeps its full size.
            if (Before.GraphicControlExtension() && Sub.GraphicControlExtension() &&
                (Pd == TDisposalMethod::dmNone || Pd == TDisposalMethod::dmNoDisposal) &&
                DisposalOf(Sub) == TDisposalMethod::dmBackground)
                continue;
            CropSubImage(Sub);
        }
    Gif.Progress(TProgressStage::psEnding, 100, optimize_msg::Optimizing);
}

// Reorders Table by use among Owner, or among every image without a local table when Owner is
// null, and drops the unused tail. Returns false only when the table has fewer than two entries.
// Example: counts [1,5,0] give order 1,0,2 and a two-entry table.
bool OptimizeColorTable(TGIFImage& Gif, TGIFColorMap& Table, TGIFSubImage* Owner)
{
    const int N = Table.Count();
    if (N < 2)
        return false;
    Table.SetOptimized(true);
    std::vector<TGIFSubImage*> Users;
    if (Owner)
        Users.push_back(Owner);
    else
        for (auto& Sub : Gif.ImageList())
            if (Sub->ColorMap().Count() == 0)
                Users.push_back(Sub.get());
    std::vector<TOptimizeEntry> Uses(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I)
        Uses[std::size_t(I)].OldIndex = I;
    for (const auto* Sub : Users)
        for (const auto P : Sub->Data())
            if (int(P) < N)
                ++Uses[P].Count;
    Sort(Uses, ByCountDescending);
    // When the sorted order matches the present order, nothing is remapped or dropped.
    bool Unchanged = true;
    for (int I = 0; I < N; ++I)
        Unchanged = Unchanged && Uses[std::size_t(I)].OldIndex == I;
    if (Unchanged)
        return true;
    std::vector<int> NewIndexOf(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I)
        NewIndexOf[std::size_t(Uses[std::size_t(I)].OldIndex)] = I;
    for (auto* Sub : Users) {
        for (auto& P : Sub->Data())
            if (int(P) < N)
                P = std::uint8_t(NewIndexOf[P]);
        if (const int T = TransparentIndex(*Sub); T >= 0 && T < N)
            Sub->GraphicControlExtension()->SetTransparentColorIndex(NewIndexOf[std::size_t(T)]);
    }
    const std::vector<TGIFColor> Old(Table.Entries().begin(), Table.Entries().end());
    // Keep is the length of the used prefix, since every zero-count entry comes after every used
    // one.
    int Keep = N;
    for (int I = 0; I < N; ++I)
        if (Uses[std::size_t(I)].Count == 0) {
            Keep = I;
            break;
        }
    Table.Clear();
    for (int I = 0; I < Keep; ++I)
        Table.Add(ColorValue(Old[std::size_t(Uses[std::size_t(I)].OldIndex)]));
    Table.SetOptimized(true);
    return true;
}

}  // namespace loomstep
