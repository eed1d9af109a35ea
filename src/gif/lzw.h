#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif_stream.h"
#include "gif_types.h"

namespace loomstep {

// Decodes one image's data (minimum code size, sub-blocks, terminator) from the reader into
// Pixels (Width x Height indices, rows top to bottom), which the caller has filled with the value
// that unreached pixels keep. However the codes end, the reader is left after the image's
// zero-size sub-block (or at the end of the data). Returns how many pixels the codes reached.
std::size_t DecodeLZW(TGIFReader& Reader, std::span<std::uint8_t> Pixels, int Width, int Height, bool Interlaced,
               const TGIFWarningEvent& OnWarning);

// Writes the image data of Width x Height indices as LZW codes in sub-blocks. Every index must be
// below ColorCount ("Color not in color table"). At every pixel offset of Restarts (rising) the
// codes start over with a clear code, so that the parts between can be coded apart.
void EncodeLZW(std::vector<std::uint8_t>& Out, int BitsPerPixel, int ColorCount,
               std::span<const std::uint8_t> Data, int Width, int Height,
               std::span<const std::size_t> Restarts = {});

// The largest value among the pixel indices (0 for none).
std::uint8_t HighestIndex(std::span<const std::uint8_t> Data);

// Row order of an interlaced image: the display row of every stored row.
std::vector<int> InterlacedRowOrder(int Height);

}  // namespace loomstep
