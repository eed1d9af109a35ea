#include "frame_store.h"

#include <atomic>

namespace loomstep {

namespace {

const std::shared_ptr<const TBitmap32>& EmptyPicture()
{
    static const auto Empty = std::make_shared<const TBitmap32>();
    return Empty;
}

std::atomic<TPictureId> LastId{0};

}  // namespace

struct TStoredPicture {
    std::shared_ptr<TFrameStore> Store;
    TPictureId Id = 0;
    std::shared_ptr<const TBitmap32> Pixels;
};

TPictureRef::TPictureRef() : FPixels(EmptyPicture()) {}

TFramePicture::TFramePicture(TBitmap32 Picture) : TFramePicture(TFrameStore::Default()->Add(std::move(Picture))) {}

int TFramePicture::Width() const
{
    return FNode ? FNode->Pixels->Width() : 0;
}

int TFramePicture::Height() const
{
    return FNode ? FNode->Pixels->Height() : 0;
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
    return {FNode->Pixels, FNode->Id};
}

TBitmap32 TFramePicture::Copy() const
{
    return FNode ? *FNode->Pixels : TBitmap32();
}

void TFramePicture::Assign(TBitmap32 Picture)
{
    const std::shared_ptr<TFrameStore> Store = FNode ? FNode->Store : TFrameStore::Default();
    *this = Store->Add(std::move(Picture));
}

TFrameStore::TFrameStore(TPrivate) {}

TFrameStore::~TFrameStore() = default;

std::shared_ptr<TFrameStore> TFrameStore::Create()
{
    return std::make_shared<TFrameStore>(TPrivate{});
}

const std::shared_ptr<TFrameStore>& TFrameStore::Default()
{
    static const std::shared_ptr<TFrameStore> Store = Create();
    return Store;
}

TFramePicture TFrameStore::Add(TBitmap32 Picture)
{
    auto Node = std::make_shared<TStoredPicture>();
    Node->Store = shared_from_this();
    Node->Id = ++LastId;
    Node->Pixels = std::make_shared<const TBitmap32>(std::move(Picture));
    return TFramePicture(std::move(Node));
}

}  // namespace loomstep
