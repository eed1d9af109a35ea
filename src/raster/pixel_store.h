#pragma once

#include <cstddef>
#include <memory>

#include "color32.h"

namespace loomstep {

// One mapping that holds the pixels of many pictures of one size, asked for with transparent
// huge pages: a document of hundreds of full-size frames then costs a few hundred page faults
// instead of one for every 4 KiB, and no zero-filling beyond the kernel's own. Slots are handed
// out in order; a slot given back returns its whole pages to the system at once, the mapping
// goes when its last picture does.
class TPixelArena {
public:
    // Room for Slots pictures of Pixels pixels each; throws std::bad_alloc when the system refuses.
    TPixelArena(std::size_t Slots, std::size_t Pixels);
    ~TPixelArena();
    TPixelArena(const TPixelArena&) = delete;
    TPixelArena& operator=(const TPixelArena&) = delete;

    std::size_t Slots() const { return FSlots; }
    std::size_t SlotPixels() const { return FPixels; }
    // Slot I (fresh slots read as 0).
    TColor32* Slot(std::size_t I) const;
    // Has the system give slot I its memory now, zero-filled: a helper thread calls this ahead of
    // the one that fills the slots, so that the kernel's filling runs beside that work.
    void Prefault(std::size_t I) const;
    // The pages of slot memory P that no picture will use again.
    void Release(TColor32* P) const;

private:
    std::size_t FSlots;
    std::size_t FPixels;
    std::size_t FStride;  // bytes from one slot to the next: whole pages
    std::byte* FMap = nullptr;
    std::size_t FMapBytes = 0;
    std::byte* FFirst = nullptr;  // slot 0, on a huge-page boundary
};

// The pixels of one picture: memory of its own, or a slot of an arena it shares with other
// pictures. Copies are deep and always own their memory; equality compares the pixels.
class TPixelStore {
public:
    TPixelStore() = default;
    TPixelStore(const TPixelStore& Other);
    TPixelStore(TPixelStore&& Other) noexcept;
    TPixelStore& operator=(const TPixelStore& Other);
    TPixelStore& operator=(TPixelStore&& Other) noexcept;
    ~TPixelStore();

    // N pixels of Fill; the memory is kept when N is the size already held.
    void Assign(std::size_t N, TColor32 Fill);
    // N pixels whose values the caller writes at once.
    void AssignUninitialised(std::size_t N);
    // Slot I of Arena, as it is.
    void AssignSlot(const std::shared_ptr<TPixelArena>& Arena, std::size_t I);
    bool InArena() const { return FArena != nullptr; }

    TColor32* data() { return FData; }
    const TColor32* data() const { return FData; }
    std::size_t size() const { return FSize; }
    TColor32* begin() { return FData; }
    TColor32* end() { return FData + FSize; }
    const TColor32* begin() const { return FData; }
    const TColor32* end() const { return FData + FSize; }
    TColor32& operator[](std::size_t I) { return FData[I]; }
    const TColor32& operator[](std::size_t I) const { return FData[I]; }

    friend bool operator==(const TPixelStore& A, const TPixelStore& B);

private:
    void Reset();

    TColor32* FData = nullptr;
    std::size_t FSize = 0;
    std::shared_ptr<TPixelArena> FArena;  // set when FData is one of its slots
};

}  // namespace loomstep
