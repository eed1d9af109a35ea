#pragma once

#include <cstdint>

#include "gif_image.h"
#include "quantize.h"

namespace loomstep {

enum class TGIFOptimizeOption : std::uint8_t { ooCrop = 1, ooMerge = 2 };
using TGIFOptimizeOptions = std::uint8_t;  // a set of TGIFOptimizeOption bits

namespace optimize_msg {
inline constexpr const char* Optimizing = "Optimizing...";
}

// One global colour table for the whole file, sorted by use; local tables are dropped.
void OptimizeColorMap(TGIFImage& Gif);

// The merge pass (ooMerge), then the crop pass (ooCrop). The reduction arguments are not used
// by these passes.
void Optimize(TGIFImage& Gif, TGIFOptimizeOptions Options, TColorReduction ColorReduction = TColorReduction::rmNone,
              TDitherMode DitherMode = TDitherMode::dmFloydSteinberg, int ReductionBits = 8,
              bool SkipGlobalPaletteOptimization = false);

// Pixels of Sub showing the same colour as Previous beneath them become transparent.
void MergeSubImage(TGIFSubImage& Sub, const TGIFSubImage* Previous);
// Cuts a transparent image to the smallest rectangle holding all its other pixels.
void CropSubImage(TGIFSubImage& Sub);

// Sorts a colour table by use in the images that use it and trims unused entries; false for a
// table of fewer than 2 entries. Table is Owner's local table, or, with no Owner, the file's
// global table, used by the images without a table of their own.
bool OptimizeColorTable(TGIFImage& Gif, TGIFColorMap& Table, TGIFSubImage* Owner);

// Makes the logical screen's background index name Color exactly, so that a reader gets the
// colour back: a table that holds it is only pointed at (nothing else changes); one with room
// gets it added; a full one, when MayGiveUpAnEntry, gives up its least-used entry, whose pixels
// (in the images that use the global table) take the nearest remaining colour, and otherwise
// stays as it is. An entry that is some image's transparent index is never given up.
void KeepBackgroundColor(TGIFImage& Gif, TColor Color, bool MayGiveUpAnEntry = true);

// The classic recursive quicksort: middle element as pivot, Hoare partitioning. The order it
// leaves among equal keys is part of what the optimiser writes.
template <class T, class Less>
void ClassicQuickSort(std::vector<T>& Items, int L, int R, Less Before)
{
    if (Items.empty())
        return;
    do {
        int I = L, J = R;
        const T Pivot = Items[std::size_t((L + R) >> 1)];
        do {
            while (Before(Items[std::size_t(I)], Pivot))
                ++I;
            while (Before(Pivot, Items[std::size_t(J)]))
                --J;
            if (I <= J) {
                if (I != J)
                    std::swap(Items[std::size_t(I)], Items[std::size_t(J)]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            ClassicQuickSort(Items, L, J, Before);
        L = I;
    } while (L < R);
}

}  // namespace loomstep
