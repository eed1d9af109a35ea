/*
 * Gives pictures their pixel memory in one of two forms: a plain heap block from malloc, or a
 * fixed-size slot cut from one anonymous private mapping that a TPixelArena aligns to a 2 MiB
 * boundary and advises for huge pages. A TPixelStore holds one of these at a time. While it holds
 * a slot it also keeps a shared reference to the arena, so the mapping is unmapped only when the
 * last store using it lets go. Reset is the one place that gives memory back, and it picks free or
 * the arena's Release by whether that reference is set.
 */
#include "pixel_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace loomstep {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

// The system page size is asked for once and cached; it falls back to 4096 bytes when sysconf
// gives no positive value.
std::size_t PageSize()
{
    static const std::size_t Size = [] {
        const long P = ::sysconf(_SC_PAGESIZE);
        return P > 0 ? std::size_t(P) : std::size_t(4096);
    }();
    return Size;
}

// To must not be 0. For example, RoundUp(5000, 4096) gives 8192, and RoundUp(8192, 4096) stays
// 8192.
std::size_t RoundUp(std::size_t V, std::size_t To)
{
    return (V + To - 1) / To * To;
}

// N of 0 allocates nothing and gives nullptr. The size check comes before the multiplication, so a
// huge N throws instead of wrapping round to a small block.
TColor32* Allocate(std::size_t N)
{
    if (N == 0)
        return nullptr;
    if (N > SIZE_MAX / sizeof(TColor32))
        throw std::bad_alloc();
    auto* P = static_cast<TColor32*>(std::malloc(N * sizeof(TColor32)));
    if (!P)
        throw std::bad_alloc();
    return P;
}

}  // namespace

TPixelArena::TPixelArena(std::size_t Slots, std::size_t Pixels) : FSlots(Slots), FPixels(Pixels)
{
    if (Pixels > SIZE_MAX / sizeof(TColor32) / 2)
        throw std::bad_alloc();
    // Each slot takes whole pages, and at least one page even for 0 pixels. For example, 1920 x
    // 1080 pixels are 8294400 bytes, which is exactly 2025 pages of 4096 bytes.
    FStride = RoundUp(std::max<std::size_t>(Pixels * sizeof(TColor32), 1), PageSize());
    if (Slots > (SIZE_MAX - 2 * HugePage) / FStride)
        throw std::bad_alloc();
    const std::size_t Used = Slots * FStride;
    // With no slots there is no mapping: FMap stays null and the destructor unmaps nothing.
    if (Used == 0)
        return;
    // One huge page more than needed, so that the slots can start on a huge-page boundary.
    FMapBytes = RoundUp(Used, HugePage) + HugePage;
    void* Map = ::mmap(nullptr, FMapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Map == MAP_FAILED)
        throw std::bad_alloc();
    FMap = static_cast<std::byte*>(Map);
    // Steps forward to the next 2 MiB boundary. The step is less than one huge page, so the spare
    // huge page keeps the rounded slot area inside the mapping.
    FFirst = FMap + (RoundUp(reinterpret_cast<std::uintptr_t>(FMap), HugePage) - reinterpret_cast<std::uintptr_t>(FMap));
#ifdef MADV_HUGEPAGE
    // Advice only: where the kernel gives no huge pages the slots still work, with small pages.
    (void)::madvise(FFirst, RoundUp(Used, HugePage), MADV_HUGEPAGE);
#endif
}

TPixelArena::~TPixelArena()
{
    if (FMap)
        ::munmap(FMap, FMapBytes);
}

TColor32* TPixelArena::Slot(std::size_t I) const
{
    return reinterpret_cast<TColor32*>(FFirst + I * FStride);
}

void TPixelArena::Prefault(std::size_t I) const
{
#ifdef MADV_POPULATE_WRITE
    if (I < FSlots)
        (void)::madvise(Slot(I), FStride, MADV_POPULATE_WRITE);  // advice: older kernels refuse it
#else
    (void)I;
#endif
}

void TPixelArena::Release(TColor32* P) const
{
    // Slots start on page boundaries and never share a page.
    if (P)
        (void)::madvise(P, RoundUp(FPixels * sizeof(TColor32), PageSize()), MADV_DONTNEED);
}

TPixelStore::TPixelStore(const TPixelStore& Other)
{
    *this = Other;
}

TPixelStore::TPixelStore(TPixelStore&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)), FArena(std::move(Other.FArena))
{
}

TPixelStore& TPixelStore::operator=(const TPixelStore& Other)
{
    if (this != &Other) {
        AssignUninitialised(Other.FSize);
        if (FSize > 0)
            std::memcpy(FData, Other.FData, FSize * sizeof(TColor32));
    }
    return *this;
}

TPixelStore& TPixelStore::operator=(TPixelStore&& Other) noexcept
{
    if (this != &Other) {
        Reset();
        FData = std::exchange(Other.FData, nullptr);
        FSize = std::exchange(Other.FSize, 0);
        FArena = std::move(Other.FArena);
    }
    return *this;
}

TPixelStore::~TPixelStore()
{
    Reset();
}

void TPixelStore::Reset()
{
    // Dropping the reference after Release unmaps the arena when this store was its last user.
    if (FArena) {
        FArena->Release(FData);
        FArena.reset();
    } else {
        std::free(FData);
    }
    FData = nullptr;
    FSize = 0;
}

void TPixelStore::Assign(std::size_t N, TColor32 Fill)
{
    AssignUninitialised(N);
    std::fill(FData, FData + FSize, Fill);
}

void TPixelStore::AssignUninitialised(std::size_t N)
{
    if (N == FSize)
        return;  // the memory held already, in an arena or not
    // Allocates before Reset, so on std::bad_alloc the store keeps its old pixels and size. For N
    // of 0, Reset still gives back what was held.
    TColor32* P = Allocate(N);
    Reset();
    FData = P;
    FSize = N;
}

void TPixelStore::AssignSlot(const std::shared_ptr<TPixelArena>& Arena, std::size_t I)
{
    Reset();
    FData = Arena->Slot(I);
    FSize = Arena->SlotPixels();
    FArena = Arena;
}

bool operator==(const TPixelStore& A, const TPixelStore& B)
{
    return A.FSize == B.FSize && (A.FSize == 0 || std::memcmp(A.FData, B.FData, A.FSize * sizeof(TColor32)) == 0);
}

}  // namespace loomstep
