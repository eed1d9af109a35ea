#pragma once
// The frame store: the one owner of the memory of frame pictures. Pictures are immutable and
// shared; a frame holds a TFramePicture handle, a read pins the expanded pixels for as long as
// the TPictureRef lives, and every change stores a new picture.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bitmap32.h"

namespace loomstep {

// Identity of a stored picture: the same while its pixels are unchanged, new with any change.
// 0 is "no picture".
using TPictureId = std::uint64_t;

struct TStoredPicture;
class TFrameStore;

// A read of a picture: its expanded pixels, shared and const, kept expanded while this lives.
// Only a named handle gives the picture out, so that no reference outlives what pins it:
// `const TPictureRef P = F.B.Read(); Use(*P);`.
class TPictureRef {
public:
    TPictureRef();
    const TBitmap32& operator*() const& { return *FPixels; }
    const TBitmap32* operator->() const& { return FPixels.get(); }
    const TBitmap32& operator*() const&& = delete;
    const TBitmap32* operator->() const&& = delete;
    TPictureId Id() const { return FId; }

private:
    friend class TFramePicture;
    TPictureRef(std::shared_ptr<const TBitmap32> Pixels, TPictureId Id) : FPixels(std::move(Pixels)), FId(Id) {}

    std::shared_ptr<const TBitmap32> FPixels;  // never null
    TPictureId FId = 0;
};

// A frame's picture: a handle to a stored picture. Copies share the picture (changing one
// stores a new picture for it alone); an empty handle is a 0 x 0 picture.
class TFramePicture {
public:
    TFramePicture() = default;
    // Picture stored in the program's store.
    explicit TFramePicture(TBitmap32 Picture);

    // Size, known without expanding the picture.
    int Width() const;
    int Height() const;
    bool Empty() const { return Width() == 0 || Height() == 0; }
    TPictureId Id() const;
    // Whether two handles show the same pixels.
    bool SamePixels(const TFramePicture& Other) const;
    // One pixel, as TBitmap32::Pixel.
    TColor32 Pixel(int X, int Y) const;

    // The pixels, expanded if needed, pinned while the result lives.
    [[nodiscard]] TPictureRef Read() const;
    // A copy of the pixels to change freely.
    [[nodiscard]] TBitmap32 Copy() const;
    // Replaces the picture (stored in the store of the one it replaces).
    void Assign(TBitmap32 Picture);
    // Replaces the picture with another stored picture, shared.
    void Assign(const TFramePicture& Picture) { *this = Picture; }
    // Changes the picture through Change(pixels); an exception from Change leaves it as it was.
    template <class TChange>
    void Modify(TChange&& Change)
    {
        TBitmap32 P = Copy();
        std::forward<TChange>(Change)(P);
        Assign(std::move(P));
    }

private:
    friend class TFrameStore;
    explicit TFramePicture(std::shared_ptr<const TStoredPicture> Node) : FNode(std::move(Node)) {}

    std::shared_ptr<const TStoredPicture> FNode;  // null: 0 x 0
};

// Holds frame pictures. The program has one (Default()); tests and tools may make their own.
class TFrameStore : public std::enable_shared_from_this<TFrameStore> {
public:
    [[nodiscard]] static std::shared_ptr<TFrameStore> Create();
    // The program's store, which documents use unless given another.
    static const std::shared_ptr<TFrameStore>& Default();

    TFrameStore(const TFrameStore&) = delete;
    TFrameStore& operator=(const TFrameStore&) = delete;
    ~TFrameStore();

    // Stores Picture.
    [[nodiscard]] TFramePicture Add(TBitmap32 Picture);

private:
    struct TPrivate {};

public:
    explicit TFrameStore(TPrivate);
};

}  // namespace loomstep
