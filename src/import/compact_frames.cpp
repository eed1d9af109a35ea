/*
 * Records a capture as a list of LZ4-packed rectangles. Each added frame is compared with the kept
 * picture, and only the bounding box of its changed colours is packed. That box is then copied
 * into the kept picture so the next comparison sees it. Finish fixes the end time and frees the
 * comparison buffers, so it comes after the last Add. Delays turns frame times into delays on a 10
 * ms grid, and Expand replays the rectangles in order onto one surface. The frame and byte counts
 * are atomics, so they can be read while frames are added.
 */
#include "compact_frames.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace loomstep {

namespace {

constexpr std::uint32_t ColorMask = 0x00FFFFFF;
constexpr std::uint32_t Opaque = 0xFF000000;

// Whether two runs of pixels differ in colour (alpha aside).
bool Differs(const std::uint32_t* A, const std::uint32_t* B, int N)
{
    // OR-ing every XOR lets the loop run without an early exit, and the mask makes only colour
    // changes count.
    std::uint32_t Acc = 0;
    for (int I = 0; I < N; ++I)
        Acc |= (A[I] ^ B[I]) & ColorMask;
    return Acc != 0;
}

int FirstDifference(const std::uint32_t* A, const std::uint32_t* B, int N)
{
    for (int I = 0; I < N; ++I)
        if ((A[I] ^ B[I]) & ColorMask) return I;
    return N;
}

int LastDifference(const std::uint32_t* A, const std::uint32_t* B, int N)
{
    for (int I = N - 1; I >= 0; --I)
        if ((A[I] ^ B[I]) & ColorMask) return I;
    return -1;
}

}  // namespace

TCompactFrames::TCompactFrames(int Width, int Height) : FWidth(Width), FHeight(Height)
{
    // The packed input must stay within LZ4's input limit. A full frame is Width x Height x 4
    // bytes, computed in 64 bits so the product cannot overflow.
    if (Width <= 0 || Height <= 0 || std::uint64_t(Width) * std::uint64_t(Height) * 4 > std::uint64_t(LZ4_MAX_INPUT_SIZE))
        throw std::invalid_argument("The recorded area is too large");
    // The first frame is always stored whole, so these zeros are never compared against.
    FLast.assign(std::size_t(Width) * std::size_t(Height), 0);
    // The byte count starts with the size of the comparison picture.
    FBytes = FLast.size() * 4;
}

bool TCompactFrames::Add(const std::uint32_t* Pixels, std::ptrdiff_t Stride, std::int64_t Time)
{
    const std::size_t W = std::size_t(FWidth);
    auto Row = [&](int Y) { return Pixels + std::ptrdiff_t(Y) * Stride; };
    auto Last = [&](int Y) { return FLast.data() + std::size_t(Y) * W; };
    TRect R{0, 0, FWidth, FHeight};
    if (!FFrames.empty()) {
        int Top = 0;
        while (Top < FHeight && !Differs(Row(Top), Last(Top), FWidth)) ++Top;
        if (Top == FHeight) return false;  // the same picture: the kept frame lasts longer
        int Bottom = FHeight - 1;
        while (Bottom > Top && !Differs(Row(Bottom), Last(Bottom), FWidth)) --Bottom;
        int Left = FWidth, Right = -1;
        for (int Y = Top; Y <= Bottom; ++Y) {
            // Only the columns outside what is already known to change need a look.
            if (Left > 0) Left = std::min(Left, FirstDifference(Row(Y), Last(Y), Left));
            if (Right < FWidth - 1) {
                const int From = Right + 1;
                const int L = LastDifference(Row(Y) + From, Last(Y) + From, FWidth - From);
                if (L >= 0) Right = From + L;
            }
        }
        // The edges are exclusive: changes in columns 3 to 7 on rows 2 to 4 give {3, 2, 8, 5}.
        R = {Left, Top, Right + 1, Bottom + 1};
    }

    const std::size_t RW = std::size_t(R.Width());
    FScratch.resize(RW * std::size_t(R.Height()));
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        const std::uint32_t* Src = Row(Y) + R.Left;
        std::uint32_t* Packed = FScratch.data() + std::size_t(Y - R.Top) * RW;
        for (std::size_t X = 0; X < RW; ++X)
            Packed[X] = Src[X] | Opaque;
        std::memcpy(Last(Y) + R.Left, Packed, RW * 4);
    }
    const int InBytes = int(FScratch.size() * 4);
    FPackBuffer.resize(std::size_t(LZ4_compressBound(InBytes)));
    const int OutBytes = LZ4_compress_default(reinterpret_cast<const char*>(FScratch.data()),
                                              reinterpret_cast<char*>(FPackBuffer.data()), InBytes,
                                              int(FPackBuffer.size()));
    // LZ4 gives 0 on failure, and that is reported as a failed allocation.
    if (OutBytes <= 0) throw std::bad_alloc();
    TCompactFrame F;
    F.Changed = R;
    F.Packed.assign(FPackBuffer.begin(), FPackBuffer.begin() + OutBytes);
    F.Time = Time;
    FFrames.push_back(std::move(F));
    FCount.store(int(FFrames.size()), std::memory_order_relaxed);
    FBytes.fetch_add(std::uint64_t(OutBytes) + sizeof(TCompactFrame), std::memory_order_relaxed);
    return true;
}

void TCompactFrames::Finish(std::int64_t EndTime)
{
    // The end is never earlier than the last frame's time, so the last delay is never negative.
    FEndTime = FFrames.empty() ? EndTime : std::max(EndTime, FFrames.back().Time);
    // The comparison picture is not needed any more.
    FBytes.fetch_sub(FLast.size() * 4, std::memory_order_relaxed);
    std::vector<std::uint32_t>().swap(FLast);
    std::vector<std::uint32_t>().swap(FScratch);
    std::vector<std::uint8_t>().swap(FPackBuffer);
}

std::vector<int> TCompactFrames::Delays() const
{
    std::vector<int> Result;
    Result.reserve(FFrames.size());
    if (FFrames.empty()) return Result;
    const std::int64_t Start = FFrames.front().Time;
    std::int64_t Emitted = 0;  // milliseconds given out so far
    for (std::size_t I = 0; I < FFrames.size(); ++I) {
        const std::int64_t Until = (I + 1 < FFrames.size() ? FFrames[I + 1].Time : std::max(FEndTime, FFrames[I].Time)) - Start;
        // Each delay is measured against the total already given out, so rounding errors do not
        // add up. Until 33333 gives a Target of 30 and a delay of 30; Until 66667 gives 70 and a
        // delay of 40.
        const std::int64_t Target = (Until + 5000) / 10000 * 10;  // the boundary on the 10 ms grid
        // A frame shorter than the grid still gets 10. Emitted then runs ahead, and the excess
        // comes out of later frames.
        const std::int64_t Delay = std::max<std::int64_t>(10, Target - Emitted);
        // Each delay is capped at 655350 before the cast to int.
        Result.push_back(int(std::min<std::int64_t>(Delay, 655350)));
        Emitted += Delay;
    }
    return Result;
}

void TCompactFrames::Expand(const std::function<void(int, const TBitmap32&)>& Visit, const std::function<bool(int)>& Wanted) const
{
    // The first rectangle covers the whole area, so this starting colour is painted over at once.
    TBitmap32 Current(FWidth, FHeight, Opaque);
    std::vector<std::uint32_t> Rect;
    for (std::size_t I = 0; I < FFrames.size(); ++I) {
        const TCompactFrame& F = FFrames[I];
        const std::size_t RW = std::size_t(F.Changed.Width());
        Rect.resize(RW * std::size_t(F.Changed.Height()));
        const int Got = LZ4_decompress_safe(reinterpret_cast<const char*>(F.Packed.data()), reinterpret_cast<char*>(Rect.data()),
                                            int(F.Packed.size()), int(Rect.size() * 4));
        if (Got != int(Rect.size() * 4)) throw std::runtime_error("A recorded frame is damaged");
        for (int Y = F.Changed.Top; Y < F.Changed.Bottom; ++Y)
            std::memcpy(Current.ScanLine(Y) + F.Changed.Left, Rect.data() + std::size_t(Y - F.Changed.Top) * RW, RW * 4);
        // Frames that are skipped are still applied, because later rectangles build on them;
        // Wanted only picks which ones are visited.
        if (Wanted && !Wanted(int(I))) continue;
        Visit(int(I), Current);
    }
}

std::vector<int> KeepEveryDelays(const std::vector<int>& Delays, int Every)
{
    // An Every below 1 counts as 1.
    Every = std::max(1, Every);
    std::vector<int> Result;
    for (std::size_t I = 0; I < Delays.size(); ++I) {
        // Each group of Every frames becomes one delay, the sum of its members: 30, 40, 30, 40, 30
        // with Every 2 give 70, 70, 30.
        if (I % std::size_t(Every) == 0) Result.push_back(0);
        Result.back() = int(std::min<std::int64_t>(std::int64_t(Result.back()) + Delays[I], 655350));
    }
    return Result;
}

}  // namespace loomstep
