#pragma once
// The frame store: the one owner of the memory of frame pictures.
//
// A stored picture is immutable and shared. It is kept in its compact form (compact_picture.h)
// and expanded on demand into a bounded cache; a TPictureRef pins an expanded picture for as long
// as it lives, and any change stores a new picture. Equal pictures are stored once, so a
// picture's identity (TPictureId) stays while its pixels are unchanged and changes with any change.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bitmap32.h"
#include "compact_picture.h"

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

    // Size and kind, known without expanding the picture.
    int Width() const;
    int Height() const;
    bool Empty() const { return Width() == 0 || Height() == 0; }
    // Every pixel has alpha 255.
    bool Opaque() const;
    TPictureId Id() const;
    // Whether two handles show the same pixels.
    bool SamePixels(const TFramePicture& Other) const;
    // One pixel, as TBitmap32::Pixel.
    TColor32 Pixel(int X, int Y) const;

    // The pixels, expanded if needed, pinned while the result lives.
    [[nodiscard]] TPictureRef Read() const;
    // A copy of the pixels to change freely.
    [[nodiscard]] TBitmap32 Copy() const;
    // The compact form as it is kept (the bytes are shared, or read back from the temporary file).
    [[nodiscard]] TCompactPicture Compact() const;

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
    explicit TFramePicture(std::shared_ptr<TStoredPicture> Node) : FNode(std::move(Node)) {}

    std::shared_ptr<TStoredPicture> FNode;  // null: 0 x 0
};

namespace store_msg {
inline constexpr const char* KeptInMemory =
    "The frames cannot be written to the temporary folder; they are kept in memory while it lasts.";
inline constexpr const char* NoRoom =
    "There is no room for more frames: the memory is full and the temporary folder cannot take them.";
}

struct TFrameStoreOptions {
    std::uint64_t MemoryBudget = 0;  // bytes of compact forms kept in memory; past it they go to the temporary file
    std::uint64_t CacheBudget = 0;   // bytes of expanded pictures kept for reuse, besides those in use
    std::filesystem::path TemporaryFolder;  // where the temporary file goes; empty: the system's
};

// Half a gigabyte to a quarter of the machine's memory for compact forms, 32 to 256 MiB of cache;
// LOOMSTEP_FRAME_MEMORY (MiB) sets the first.
TFrameStoreOptions DefaultFrameStoreOptions();

struct TFrameStoreStats {
    std::size_t Pictures = 0;        // stored pictures alive
    std::uint64_t CompactBytes = 0;  // their compact forms in memory
    std::uint64_t SpilledBytes = 0;  // compact forms in the temporary file
    std::size_t SpilledPictures = 0;
    std::uint64_t CachedBytes = 0;   // expanded pictures the cache holds
    std::size_t CachedPictures = 0;
};

// Holds frame pictures. The program has one (Default()); tests and tools may make their own.
// Safe to use from several threads. Compact forms past the memory budget go to a private
// temporary file, the least recently used first; when that file cannot be written they stay in
// memory (OnMessage says so once), and when memory runs out as well, adding a picture fails with
// EDocumentError(store_msg::NoRoom) and stores nothing.
class TFrameStore : public std::enable_shared_from_this<TFrameStore> {
public:
    [[nodiscard]] static std::shared_ptr<TFrameStore> Create(TFrameStoreOptions Options = DefaultFrameStoreOptions());
    // The program's store, which documents use unless given another.
    static const std::shared_ptr<TFrameStore>& Default();

    TFrameStore(const TFrameStore&) = delete;
    TFrameStore& operator=(const TFrameStore&) = delete;
    ~TFrameStore();

    // Stores Picture in compact form; it stays expanded in the cache for the next read.
    [[nodiscard]] TFramePicture Add(TBitmap32 Picture);
    // Stores a picture given in compact form as it is, without expanding it.
    [[nodiscard]] TFramePicture Add(TCompactPicture Picture);

    TFrameStoreOptions Options() const;
    void SetOptions(const TFrameStoreOptions& Options);
    TFrameStoreStats Stats() const;
    // Removes the temporary files of this kind that crashed runs left in the store's folder.
    void RemoveLeftovers() const;
    // Hears the store's messages (the temporary file failing), on the thread that adds pictures.
    void SetMessageHandler(std::function<void(const std::string&)> OnMessage);

private:
    struct TState;
    struct TPrivate {};

public:
    TFrameStore(TPrivate, TFrameStoreOptions Options);

private:
    friend class TFramePicture;
    friend struct TStoredPicture;

    TFramePicture Insert(TCompactPicture Compact, std::shared_ptr<const TBitmap32> Expanded);
    void Keep(TStoredPicture& Node, std::shared_ptr<const TBitmap32> Pixels,
              std::vector<std::shared_ptr<const TBitmap32>>& Dropped);
    std::shared_ptr<const TBitmap32> Expand(TStoredPicture& Node);
    TCompactPicture CompactOf(const TStoredPicture& Node);
    void Forget(TStoredPicture& Node);
    std::shared_ptr<const std::vector<std::uint8_t>> BytesOf(const TStoredPicture& Node);

    std::unique_ptr<TState> FState;
};

}  // namespace loomstep
