/*
 * Implements the reader's bounds-checked reads: multi-byte values go through Take, which throws
 * before moving the position, and are put together low byte first.
 */
#include "gif_stream.h"

#include "gif_error.h"

namespace loomstep {

std::uint8_t TGIFReader::ReadByte()
{
    if (AtEnd())
        throw EGIFError(gif_msg::PrematureEnd);
    return FData[FPosition++];
}

std::uint16_t TGIFReader::ReadWord()
{
    auto B = Take(2);
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return std::uint16_t(B[0] | (B[1] << 8));
}

std::uint32_t TGIFReader::ReadDWord()
{
    auto B = Take(4);
    return std::uint32_t(B[0]) | (std::uint32_t(B[1]) << 8) | (std::uint32_t(B[2]) << 16) |
           (std::uint32_t(B[3]) << 24);
}

std::span<const std::uint8_t> TGIFReader::Take(std::size_t N)
{
    if (N > Remaining())
        throw EGIFError(gif_msg::PrematureEnd);
    auto Result = FData.subspan(FPosition, N);
    FPosition += N;
    return Result;
}

std::span<const std::uint8_t> TGIFReader::TakeSome(std::size_t N)
{
    // Clamps instead of throwing, so a block cut short by the end of data still yields what is
    // left.
    if (N > Remaining())
        N = Remaining();
    auto Result = FData.subspan(FPosition, N);
    FPosition += N;
    return Result;
}

}  // namespace loomstep
