/*
 * Keeps immutable pictures in compact byte form, shares equal ones by hash and byte comparison,
 * and puts every piece of bookkeeping under the one lock in TState. Compact forms sit in a
 * most-recently-used list, and MakeRoom writes the oldest to a temporary file when the memory
 * budget is passed. Each node holds its expanded bitmap weakly, while a bounded cache holds
 * bitmaps strongly; Expand decodes outside the lock and checks again after. A node keeps its store
 * alive, and its destructor calls Forget to undo every count and list place it has. Bitmaps
 * dropped under the lock are collected in a Dropped vector so they are freed after unlocking, and
 * messages are also sent after unlocking.
 */
#include "frame_store.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "document_error.h"
#include "memory_budget.h"
#include "spill_file.h"

namespace loomstep {

namespace {

// A shared 0 x 0 bitmap, built once on first use, so that a default TPictureRef never holds null.
const std::shared_ptr<const TBitmap32>& EmptyPicture()
{
    static const auto Empty = std::make_shared<const TBitmap32>();
    return Empty;
}

// Insert pre-increments this, so the first id is 1 and 0 stays free for "no picture"; it is atomic
// and shared by all stores, so ids are unique across stores.
std::atomic<TPictureId> LastId{0};

std::uint64_t ExpandedBytes(const TStoredPicture& Node);

}  // namespace

// enable_shared_from_this lets Insert turn a raw ByHash pointer back into an owning handle through
// weak_from_this, which yields null once the last owner is gone.
struct TStoredPicture : std::enable_shared_from_this<TStoredPicture> {
    // Set last in Insert; while it is null the destructor skips Forget, so a node dropped by a
    // failed Insert uncounts nothing it never counted.
    std::shared_ptr<TFrameStore> Store;
    TPictureId Id = 0;
    int Width = 0;
    int Height = 0;
    bool Opaque = true;
    // SamePixels trusts sharing to tell pictures apart only when both nodes have this set.
    bool Canonical = true;
    std::uint64_t Hash = 0;

    std::uint64_t Size = 0;  // bytes of the compact form

    // Guarded by the store's lock:
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes;  // the compact form; null once spilled
    std::uint64_t SpillOffset = 0;  // where it is in the temporary file, once spilled
    // Meaningful only while Bytes is non-null; Touch and Forget check Bytes before using it.
    std::list<TStoredPicture*>::iterator Resident;  // place among the compact forms in memory
    std::weak_ptr<const TBitmap32> Expanded;  // while the cache or a reader holds it
    bool Cached = false;
    // Valid only while Cached is true.
    std::list<std::pair<TStoredPicture*, std::shared_ptr<const TBitmap32>>>::iterator CacheEntry;

    ~TStoredPicture()
    {
        if (Store)
            Store->Forget(*this);
    }
};

namespace {

// Counted from the dimensions alone, so Keep and Uncache add and subtract the same figure for a
// node.
std::uint64_t ExpandedBytes(const TStoredPicture& Node)
{
    return PictureBytes(std::uint64_t(Node.Width), std::uint64_t(Node.Height));
}

}  // namespace

struct TFrameStore::TState {
    mutable std::mutex Lock;
    TFrameStoreOptions Options;
    // A multimap because different pictures can have the same hash; Insert and Forget tell them
    // apart by bytes and by pointer.
    std::unordered_multimap<std::uint64_t, TStoredPicture*> ByHash;
    std::size_t Pictures = 0;
    std::uint64_t CompactBytes = 0;
    // Compact forms in memory, the most recently used first: the last ones go to the file.
    std::list<TStoredPicture*> Resident;
    std::unique_ptr<TSpillFile> Spill;
    std::uint64_t SpilledBytes = 0;
    std::size_t SpilledPictures = 0;
    bool SpillFailing = false;       // said so already
    std::uint64_t RetryAt = 0;       // compact bytes in memory at which to try the file again
    std::function<void(const std::string&)> OnMessage;
    // Expanded pictures kept for reuse, the most recently used first.
    std::list<std::pair<TStoredPicture*, std::shared_ptr<const TBitmap32>>> Cache;
    std::uint64_t CachedBytes = 0;

    // Puts Node's expanded picture first in the cache; what no longer fits goes to Dropped, to be
    // released once the lock is let go.
    void Keep(TStoredPicture& Node, std::shared_ptr<const TBitmap32> Pixels,
               std::vector<std::shared_ptr<const TBitmap32>>& Dropped)
    {
        // Already cached: it only moves to the front, Pixels is discarded and CachedBytes stays
        // the same.
        if (Node.Cached) {
            Cache.splice(Cache.begin(), Cache, Node.CacheEntry);
            return;
        }
        Cache.emplace_front(&Node, std::move(Pixels));
        Node.CacheEntry = Cache.begin();
        Node.Cached = true;
        CachedBytes += ExpandedBytes(Node);
        // Evicts from the back, and this can include the node just added: with a 32 MiB budget, a
        // 40 MiB picture is evicted at once, and only its readers keep it.
        while (CachedBytes > Options.CacheBudget && !Cache.empty())
            Uncache(*Cache.back().first, Dropped);
    }

    void Uncache(TStoredPicture& Node, std::vector<std::shared_ptr<const TBitmap32>>& Dropped)
    {
        if (!Node.Cached)
            return;
        // The strong pointer moves into Dropped, so the bitmap is freed when the caller's vector
        // dies after unlocking, not here.
        Dropped.push_back(std::move(Node.CacheEntry->second));
        Cache.erase(Node.CacheEntry);
        Node.Cached = false;
        CachedBytes -= ExpandedBytes(Node);
    }

    void Touch(TStoredPicture& Node)
    {
        // A spilled node has no place in Resident, so only nodes whose compact form is in memory
        // move to the front.
        if (Node.Bytes)
            Resident.splice(Resident.begin(), Resident, Node.Resident);
    }

    // Moves compact forms to the temporary file, the least recently used first, until Size more
    // bytes fit in the budget; false when they do not. Messages gets what the user should hear.
    bool MakeRoom(std::uint64_t Size, std::vector<std::string>& Messages)
    {
        // Stops when Size fits, when nothing is left to spill, or while an earlier failure waits
        // for memory to pass RetryAt; RetryAt starts at 0, so the first attempt is never held
        // back.
        while (CompactBytes + Size > Options.MemoryBudget && !Resident.empty() && CompactBytes >= RetryAt) {
            TStoredPicture& Victim = *Resident.back();
            try {
                // The temporary file is made on first need, after leftovers in its folder are
                // removed.
                if (!Spill) {
                    const std::filesystem::path Folder = TemporaryFolder();
                    TSpillFile::RemoveLeftovers(Folder);
                    Spill = std::make_unique<TSpillFile>(Folder);
                }
                // Bytes is released only after Write returns, so a failed write leaves the victim
                // in memory and in Resident, unchanged.
                Victim.SpillOffset = Spill->Write(*Victim.Bytes);
            } catch (const EDocumentError& E) {
                // Only the first failure in a row gets a message; a successful write below clears
                // SpillFailing and re-arms it.
                if (!SpillFailing)
                    Messages.push_back(std::string(store_msg::KeptInMemory) + "\n" + E.what());
                SpillFailing = true;
                // Not again for every picture: once memory has grown by an eighth of the budget.
                RetryAt = CompactBytes + std::max<std::uint64_t>(Options.MemoryBudget / 8, std::uint64_t(16) << 20);
                break;
            }
            SpillFailing = false;
            Victim.Bytes.reset();
            Resident.pop_back();
            CompactBytes -= Victim.Size;
            SpilledBytes += Victim.Size;
            ++SpilledPictures;
        }
        // False after a failure or an empty Resident; Insert then decides whether memory can still
        // take the picture.
        return CompactBytes + Size <= Options.MemoryBudget;
    }

    std::filesystem::path TemporaryFolder() const
    {
        if (!Options.TemporaryFolder.empty())
            return Options.TemporaryFolder;
        std::error_code Ec;
        std::filesystem::path P = std::filesystem::temp_directory_path(Ec);
        // If the system folder cannot be found, /tmp is used.
        return Ec ? std::filesystem::path("/tmp") : P;
    }
};

// Keeps an expanded picture in the cache; a cache that cannot grow keeps nothing, which only costs
// a later expansion.
void TFrameStore::Keep(TStoredPicture& Node, std::shared_ptr<const TBitmap32> Pixels,
                       std::vector<std::shared_ptr<const TBitmap32>>& Dropped)
{
    try {
        FState->Keep(Node, std::move(Pixels), Dropped);
    } catch (const std::bad_alloc&) {
    }
}

TPictureRef::TPictureRef() : FPixels(EmptyPicture()) {}

// Goes through Add on the default store, so it can throw EDocumentError(store_msg::NoRoom).
TFramePicture::TFramePicture(TBitmap32 Picture) : TFramePicture(TFrameStore::Default()->Add(std::move(Picture))) {}

int TFramePicture::Width() const
{
    return FNode ? FNode->Width : 0;
}

int TFramePicture::Height() const
{
    return FNode ? FNode->Height : 0;
}

bool TFramePicture::Opaque() const
{
    // An empty handle counts as opaque.
    return FNode ? FNode->Opaque : true;
}

TPictureId TFramePicture::Id() const
{
    return FNode ? FNode->Id : 0;
}

bool TFramePicture::SamePixels(const TFramePicture& Other) const
{
    if (FNode == Other.FNode)
        return true;
    if (Width() != Other.Width() || Height() != Other.Height())
        return false;
    // Equal pixels in one store are one picture, when both forms are this program's own.
    if (FNode && Other.FNode && FNode->Store == Other.FNode->Store && FNode->Canonical && Other.FNode->Canonical)
        return false;
    // Otherwise both pictures are expanded, reading spilled bytes back if needed, and compared
    // pixel by pixel.
    const TPictureRef A = Read(), B = Other.Read();
    return *A == *B;
}

TColor32 TFramePicture::Pixel(int X, int Y) const
{
    const TPictureRef P = Read();
    return P->Pixel(X, Y);
}

TPictureRef TFramePicture::Read() const
{
    if (!FNode)
        return {};
    // The TPictureRef keeps the expanded bitmap alive and the cache's entry for it in use.
    return {FNode->Store->Expand(*FNode), FNode->Id};
}

TBitmap32 TFramePicture::Copy() const
{
    const TPictureRef P = Read();
    // The copy is taken while P pins the bitmap.
    return *P;
}

TCompactPicture TFramePicture::Compact() const
{
    return FNode ? FNode->Store->CompactOf(*FNode) : TCompactPicture();
}

void TFramePicture::Assign(TBitmap32 Picture)
{
    // An empty handle has no store, so the default one is used.
    const std::shared_ptr<TFrameStore> Store = FNode ? FNode->Store : TFrameStore::Default();
    *this = Store->Add(std::move(Picture));
}

TFrameStoreOptions DefaultFrameStoreOptions()
{
    const std::uint64_t Physical = PhysicalMemoryBytes();
    TFrameStoreOptions O;
    // With 8 GiB of physical memory this is 2 GiB; with 1 GiB it would be 256 MiB, so it is raised
    // to 512 MiB.
    O.MemoryBudget = std::max<std::uint64_t>(Physical / 4, std::uint64_t(512) << 20);
    if (const char* Mib = std::getenv("LOOMSTEP_FRAME_MEMORY")) {
        char* End = nullptr;
        const unsigned long long V = std::strtoull(Mib, &End, 10);
        // Accepted only when the whole value is digits: "512" gives 512 MiB, while "512M" leaves
        // the default.
        if (End != Mib && *End == 0)
            O.MemoryBudget = std::uint64_t(V) << 20;
    }
    // 8 GiB gives 128 MiB; 1 GiB gives 16 MiB, raised to 32; 32 GiB gives 512 MiB, cut to 256.
    O.CacheBudget = std::clamp<std::uint64_t>(Physical / 64, std::uint64_t(32) << 20, std::uint64_t(256) << 20);
    return O;
}

// TPrivate lets make_shared in Create reach this public constructor while code outside the class
// cannot name the tag.
TFrameStore::TFrameStore(TPrivate, TFrameStoreOptions Options) : FState(std::make_unique<TState>())
{
    FState->Options = Options;
}

TFrameStore::~TFrameStore() = default;

std::shared_ptr<TFrameStore> TFrameStore::Create(TFrameStoreOptions Options)
{
    // A store must be owned by a shared_ptr, because Insert calls shared_from_this.
    return std::make_shared<TFrameStore>(TPrivate{}, Options);
}

const std::shared_ptr<TFrameStore>& TFrameStore::Default()
{
    static const std::shared_ptr<TFrameStore> Store = Create();
    return Store;
}

TFrameStoreOptions TFrameStore::Options() const
{
    const std::lock_guard Guard(FState->Lock);
    return FState->Options;
}

void TFrameStore::SetOptions(const TFrameStoreOptions& Options)
{
    // Declared before the guard, so the bitmaps evicted below are freed after the lock is
    // released.
    std::vector<std::shared_ptr<const TBitmap32>> Dropped;
    const std::lock_guard Guard(FState->Lock);
    FState->Options = Options;
    // A smaller cache budget takes effect at once, while a smaller memory budget only spills on
    // the next Insert.
    while (FState->CachedBytes > Options.CacheBudget && !FState->Cache.empty())
        FState->Uncache(*FState->Cache.back().first, Dropped);
}

TFrameStoreStats TFrameStore::Stats() const
{
    const std::lock_guard Guard(FState->Lock);
    TFrameStoreStats S;
    S.Pictures = FState->Pictures;
    S.CompactBytes = FState->CompactBytes;
    S.SpilledBytes = FState->SpilledBytes;
    S.SpilledPictures = FState->SpilledPictures;
    S.CachedBytes = FState->CachedBytes;
    S.CachedPictures = FState->Cache.size();
    return S;
}

void TFrameStore::RemoveLeftovers() const
{
    std::filesystem::path Folder;
    {
        const std::lock_guard Guard(FState->Lock);
        Folder = FState->TemporaryFolder();
    }
    // The folder is read under the lock and the files are removed unlocked.
    TSpillFile::RemoveLeftovers(Folder);
}

void TFrameStore::SetMessageHandler(std::function<void(const std::string&)> OnMessage)
{
    const std::lock_guard Guard(FState->Lock);
    FState->OnMessage = std::move(OnMessage);
}

TFramePicture TFrameStore::Add(TBitmap32 Picture)
{
    // Encoding and hashing happen before the lock is taken.
    TCompactPicture Compact = TCompactPicture::Encode(Picture);
    return Insert(std::move(Compact), std::make_shared<const TBitmap32>(std::move(Picture)));
}

TFramePicture TFrameStore::Add(TCompactPicture Picture)
{
    return Insert(std::move(Picture), nullptr);
}

TFramePicture TFrameStore::Insert(TCompactPicture Compact, std::shared_ptr<const TBitmap32> Expanded)
{
    // A zero-width compact picture gives an empty handle and stores no node.
    if (Compact.Width() == 0)
        return {};
    const std::span<const std::uint8_t> Bytes = Compact.Bytes();
    const std::uint64_t Hash = HashBytes(Bytes);
    std::vector<std::shared_ptr<const TBitmap32>> Dropped;
    std::vector<std::string> Messages;
    // Copied under the lock and called after it, so a handler that calls back into the store does
    // not block on the lock.
    std::function<void(const std::string&)> OnMessage;
    std::shared_ptr<TStoredPicture> Node;
    {
        const std::lock_guard Guard(FState->Lock);
        // An equal picture stored already is shared.
        const auto [First, Last] = FState->ByHash.equal_range(Hash);
        for (auto It = First; It != Last && !Node; ++It) {
            TStoredPicture& Other = *It->second;
            if (Other.Size != Bytes.size())
                continue;
            std::shared_ptr<const std::vector<std::uint8_t>> Theirs = Other.Bytes;
            // A spilled candidate is read back from the file, under the lock, to be compared.
            if (!Theirs) {
                auto Read = std::make_shared<std::vector<std::uint8_t>>(Other.Size);
                FState->Spill->Read(Other.SpillOffset, *Read);
                Theirs = std::move(Read);
            }
            if (std::memcmp(Theirs->data(), Bytes.data(), Bytes.size()) == 0)
                Node = Other.weak_from_this().lock();  // null while it is going away
        }
        if (Node) {
            FState->Touch(*Node);
            // The supplied bitmap is attached only when no expanded copy is alive; otherwise it is
            // freed when Insert returns.
            if (Expanded && Node->Expanded.expired()) {
                Node->Expanded = Expanded;
                Keep(*Node, Expanded, Dropped);
            }
        } else {
            // Room in the budget, or in the temporary file, or at least in memory.
            if (!FState->MakeRoom(Bytes.size(), Messages) &&
                !FitsMemoryBudget(Bytes.size() + (std::uint64_t(64) << 20)))
                throw EDocumentError(store_msg::NoRoom);
            OnMessage = FState->OnMessage;
            Node = std::make_shared<TStoredPicture>();
            Node->Id = ++LastId;
            Node->Width = Compact.Width();
            Node->Height = Compact.Height();
            Node->Opaque = Compact.Opaque();
            Node->Canonical = Compact.Canonical();
            Node->Hash = Hash;
            Node->Size = Bytes.size();
            Node->Bytes = Compact.SharedBytes();
            // If emplace throws, the pop below takes the node out of Resident before the node is
            // destroyed.
            FState->Resident.push_front(Node.get());
            try {
                FState->ByHash.emplace(Hash, Node.get());
            } catch (...) {
                FState->Resident.pop_front();
                throw;
            }
            // From here on nothing throws before the node is counted: its destructor uncounts it.
            Node->Resident = FState->Resident.begin();
            // Set after every step that can throw, so that only a fully counted node calls Forget
            // when it dies.
            Node->Store = shared_from_this();
            ++FState->Pictures;
            FState->CompactBytes += Bytes.size();
            if (Expanded) {
                Node->Expanded = Expanded;
                Keep(*Node, std::move(Expanded), Dropped);
            }
        }
    }
    // Messages go out after unlocking, on the calling thread.
    if (OnMessage)
        for (const std::string& M : Messages)
            OnMessage(M);
    return TFramePicture(std::move(Node));
}

std::shared_ptr<const std::vector<std::uint8_t>> TFrameStore::BytesOf(const TStoredPicture& Node)
{
    std::uint64_t Offset;
    {
        const std::lock_guard Guard(FState->Lock);
        // A compact form in memory is shared, not copied.
        if (Node.Bytes)
            return Node.Bytes;
        Offset = Node.SpillOffset;
    }
    // A spilled picture stays where it is while its holder reads it; the file is read unlocked.
    auto Read = std::make_shared<std::vector<std::uint8_t>>(Node.Size);
    FState->Spill->Read(Offset, *Read);
    return Read;
}

std::shared_ptr<const TBitmap32> TFrameStore::Expand(TStoredPicture& Node)
{
    std::vector<std::shared_ptr<const TBitmap32>> Dropped;
    {
        const std::lock_guard Guard(FState->Lock);
        // A live copy is moved to the front of the cache only if it is cached, so a picture held
        // only by readers is not added again.
        if (auto Pixels = Node.Expanded.lock()) {
            if (Node.Cached)
                Keep(Node, Pixels, Dropped);
            return Pixels;
        }
        // Marks the compact form as recently used before decoding, so MakeRoom spills other forms
        // first.
        FState->Touch(Node);
    }
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes = BytesOf(Node);
    // Two threads can decode the same picture at once; the check below keeps the first result.
    auto Pixels = std::make_shared<const TBitmap32>(TCompactPicture::Parse(std::move(Bytes), false).Expand());
    const std::lock_guard Guard(FState->Lock);
    // The bitmap this thread decoded is freed when it goes out of scope.
    if (auto Other = Node.Expanded.lock())
        return Other;  // expanded meanwhile by another thread
    Node.Expanded = Pixels;
    Keep(Node, Pixels, Dropped);
    return Pixels;
}

TCompactPicture TFrameStore::CompactOf(const TStoredPicture& Node)
{
    return TCompactPicture::Parse(BytesOf(Node), false);
}

void TFrameStore::Forget(TStoredPicture& Node)
{
    // Declared before the guard, so a cached bitmap is freed after the lock is released.
    std::vector<std::shared_ptr<const TBitmap32>> Dropped;
    const std::lock_guard Guard(FState->Lock);
    // Matched by pointer, not by bytes, so only this node's entry is removed among those sharing
    // its hash.
    const auto [First, Last] = FState->ByHash.equal_range(Node.Hash);
    for (auto It = First; It != Last; ++It)
        if (It->second == &Node) {
            FState->ByHash.erase(It);
            break;
        }
    --FState->Pictures;
    // Bytes tells whether the compact form is counted in memory or in the file.
    if (Node.Bytes) {
        FState->CompactBytes -= Node.Size;
        FState->Resident.erase(Node.Resident);
    } else {
        FState->Spill->Free(Node.SpillOffset, Node.Size);
        FState->SpilledBytes -= Node.Size;
        --FState->SpilledPictures;
    }
    FState->Uncache(Node, Dropped);
}

}  // namespace loomstep
