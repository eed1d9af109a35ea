#include "project_file.h"

#include <algorithm>
#include <cctype>

#include "file_io.h"
#include "gif_origin.h"
#include "keep_save.h"
#include "memory_budget.h"

namespace loomstep {

namespace {

// Largest canvas side and frame count a project may declare.
constexpr std::uint32_t MaxSide = 65535;
constexpr std::uint32_t MaxFrames = 1u << 20;
// An appended write starts the file over when it is this much larger than what it uses.
constexpr std::uint64_t RewriteSlack = std::uint64_t(16) << 20;

[[noreturn]] void Damaged()
{
    throw EDocumentError(project_msg::Damaged);
}

// An image descriptor, its local table and LZW sub-blocks ending with the zero-length one,
// inside a screen of W x H.
bool SoundEncodedImage(std::span<const std::uint8_t> B, int W, int H)
{
    if (B.size() < 12 || B[0] != 0x2C)
        return false;
    const int Left = B[1] | (B[2] << 8), Top = B[3] | (B[4] << 8);
    const int Width = B[5] | (B[6] << 8), Height = B[7] | (B[8] << 8);
    if (Width == 0 || Height == 0 || Left + Width > W || Top + Height > H)
        return false;
    std::size_t At = 10;
    if (B[9] & 0x80)
        At += std::size_t(3) << ((B[9] & 7) + 1);
    if (At >= B.size())
        return false;
    const int MinCode = B[At++];
    if (MinCode < 2 || MinCode > 11)
        return false;
    while (At < B.size()) {
        const std::size_t N = B[At++];
        if (N == 0)
            return At == B.size();
        At += N;
    }
    return false;
}

void WriteFileInfo(TRecordWriter& Out, const TGifFileInfo& I)
{
    TRecordWriter P;
    P.U16(I.ScreenWidth);
    P.U16(I.ScreenHeight);
    P.U8(I.Packed);
    P.U8(I.BackgroundIndex);
    P.U8(I.Aspect);
    P.U8(0);
    P.U32(std::uint32_t(I.GlobalColors.size()));
    for (const auto& C : I.GlobalColors) {
        P.U8(C.Red);
        P.U8(C.Green);
        P.U8(C.Blue);
    }
    Out.Record("GIFS", P);
}

std::shared_ptr<const TGifFileInfo> ReadFileInfo(std::span<const std::uint8_t> Payload)
{
    TRecordReader R(Payload);
    auto I = std::make_shared<TGifFileInfo>();
    I->ScreenWidth = R.U16();
    I->ScreenHeight = R.U16();
    I->Packed = R.U8();
    I->BackgroundIndex = R.U8();
    I->Aspect = R.U8();
    R.U8();
    const std::uint32_t N = R.U32();
    if (N > 256 || R.Remaining() != std::size_t(N) * 3)
        Damaged();
    I->GlobalColors.resize(N);
    for (auto& C : I->GlobalColors) {
        C.Red = R.U8();
        C.Green = R.U8();
        C.Blue = R.U8();
    }
    return I;
}

}  // namespace

bool HasProjectExtension(const std::filesystem::path& Path)
{
    std::string E = Path.extension().string();
    std::transform(E.begin(), E.end(), E.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return E == ProjectExtension;
}

TProjectSnapshot ProjectSnapshot(const TEditableImage& Doc)
{
    TProjectSnapshot S;
    S.Looping = Doc.Looping;
    S.RepeatCount = Doc.RepeatCount;
    S.FrameIndex = std::max(0, Doc.FrameIndex);
    S.Comment = Doc.Comment;
    S.BackgroundColor = Doc.BackgroundColor;
    S.MultiPalettes = Doc.MultiPalettes;
    S.Width = Doc.ScreenWidth;
    S.Height = Doc.ScreenHeight;
    S.Frames = Doc.Frames;
    return S;
}

// ---- writing ----------------------------------------------------------------------------------

TProjectWriter::TProjectWriter(std::filesystem::path Path, unsigned Mode, bool Sync) : FFile(std::move(Path), Mode)
{
    FFile.Sync = Sync;
}

void TProjectWriter::Write(const TProjectSnapshot& S, bool Append)
{
    if (Append && FFile.FileBytes() > 2 * FLiveBytes + RewriteSlack)
        Append = false;
    if (Append)
        FFile.BeginAppend();
    else
        FFile.BeginNew();
    // What this write adds is the file's only once it is committed.
    std::map<TPictureId, TBlobRef> Pictures = FFile.Appending() ? FPictures : decltype(FPictures){};
    auto Images = FFile.Appending() ? FImages : decltype(FImages){};
    std::size_t Added = 0;

    std::vector<TBlobRef> Blobs;
    std::map<std::uint64_t, std::uint32_t> BlobIndex;  // offset -> place in Blobs
    auto Use = [&](const TBlobRef& Ref) {
        const auto [It, New] = BlobIndex.emplace(Ref.Offset, std::uint32_t(Blobs.size()));
        if (New)
            Blobs.push_back(Ref);
        return It->second;
    };
    std::vector<std::shared_ptr<const TGifFileInfo>> Files;

    TRecordWriter Frames;
    for (const TEditableFrame& F : S.Frames) {
        const TPictureId Id = F.B.Id();
        auto P = Pictures.find(Id);
        if (P == Pictures.end()) {
            const TCompactPicture C = F.B.Compact();
            P = Pictures.emplace(Id, FFile.AddBlob(C.Bytes(), TBlobKind::bkPicture)).first;
            ++Added;
        }
        TRecordWriter Frame;
        Frame.U32(Use(P->second));
        Frame.U32(std::uint32_t(F.AnimateInterval));
        Frame.U32(F.TransparentColor);
        if (!F.Comment.empty()) {
            TRecordWriter Text;
            Text.Text(F.Comment);
            Frame.Record("FCMT", Text);
        }
        if (FrameUntouched(F)) {
            const TFrameOrigin& O = *F.Origin;
            auto I = Images.find(O.Encoded.get());
            if (I == Images.end()) {
                I = Images.emplace(O.Encoded.get(), std::pair{std::shared_ptr<const void>(O.Encoded),
                                                              FFile.AddBlob(*O.Encoded, TBlobKind::bkGifImage)})
                        .first;
                ++Added;
            }
            auto FileAt = std::find(Files.begin(), Files.end(), O.File);
            if (FileAt == Files.end())
                FileAt = Files.insert(Files.end(), O.File);
            TRecordWriter Orig;
            Orig.U32(std::uint32_t(FileAt - Files.begin()));
            Orig.U32(Use(I->second.second));
            Orig.U32(std::uint32_t(O.Image));
            Orig.U8(O.HasControl ? 1 : 0);
            Orig.U8(O.Control.PackedFields);
            Orig.U16(O.Control.DelayTime);
            Orig.U8(O.Control.TransparentColorIndex);
            Frame.Record("ORIG", Orig);
        }
        Frames.Record("FRAM", Frame);
    }

    TRecordWriter Index;
    TRecordWriter Anim;
    Anim.U32(std::uint32_t(S.Width));
    Anim.U32(std::uint32_t(S.Height));
    Anim.U32(std::uint32_t(S.Frames.size()));
    Anim.U32(std::uint32_t(S.FrameIndex));
    Anim.U8(S.Looping ? 1 : 0);
    Anim.U8(S.MultiPalettes ? 1 : 0);
    Anim.U16(0);
    Anim.U32(std::uint32_t(S.RepeatCount));
    Anim.U32(S.BackgroundColor);
    Index.Record("ANIM", Anim);
    if (!S.Comment.empty()) {
        TRecordWriter Text;
        Text.Text(S.Comment);
        Index.Record("ACMT", Text);
    }
    for (const auto& F : Files)
        WriteFileInfo(Index, *F);
    WriteBlobTable(Index, Blobs);
    Index.Bytes(Frames.Result());
    FFile.Commit(Index.Result());

    FPictures = std::move(Pictures);
    FImages = std::move(Images);
    FLastWritten = Added;
    FLiveBytes = ProjectHeaderSize + Index.Result().size();
    for (const auto& B : Blobs)
        FLiveBytes += B.Length;
}

void SaveProjectFile(const TEditableImage& Doc, const std::filesystem::path& Path)
{
    if (Doc.Empty)
        throw EDocumentError("The animation has no frames.");
    TProjectWriter(Path).Write(ProjectSnapshot(Doc), false);
}

// ---- reading ----------------------------------------------------------------------------------

void LoadProjectBytes(TEditableImage& Doc, std::span<const std::uint8_t> File)
{
    // The pictures are copied out of the file in their compact form.
    if (!FitsMemoryBudget(File.size()))
        throw EDocumentError(doc_msg::TooLarge);
    TRecordReader Index(ProjectIndex(File));
    TRecordTag Tag;
    std::span<const std::uint8_t> Payload;

    bool HaveAnim = false;
    std::uint32_t W = 0, H = 0, Count = 0, Current = 0, Background = 0;
    std::int32_t Repeat = 0;
    bool Looping = false, MultiPalettes = false;
    std::string Comment;
    std::vector<std::shared_ptr<const TGifFileInfo>> Files;
    std::vector<TBlobRef> Blobs;
    bool HaveBlobs = false;
    std::vector<TFramePicture> Pictures;  // by blob, made once each
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> Images;
    TEditableFrameArray Frames;

    auto Picture = [&](std::uint32_t B) -> const TFramePicture& {
        if (B >= Blobs.size() || Blobs[B].Kind != TBlobKind::bkPicture)
            Damaged();
        if (Pictures[B].Empty()) {
            const auto Bytes = BlobIn(File, Blobs[B]);
            // The size is checked before the picture is looked at any further.
            if (Bytes.size() < 24)
                Damaged();
            TRecordReader Head(Bytes.subspan(8, 8));
            if (Head.U32() != W || Head.U32() != H)
                Damaged();
            TCompactPicture C;
            try {
                C = TCompactPicture::FromBytes(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
            } catch (const EDocumentError&) {
                Damaged();
            }
            Pictures[B] = Doc.Store()->Add(std::move(C));
        }
        return Pictures[B];
    };

    while (Index.Next(Tag, Payload)) {
        if (IsTag(Tag, "ANIM")) {
            TRecordReader R(Payload);
            W = R.U32();
            H = R.U32();
            Count = R.U32();
            Current = R.U32();
            Looping = R.U8() != 0;
            MultiPalettes = R.U8() != 0;
            R.U16();
            Repeat = R.I32();
            Background = R.U32();
            if (W == 0 || H == 0 || W > MaxSide || H > MaxSide || Count == 0 || Count > MaxFrames || Current >= Count ||
                Repeat < 0)
                Damaged();
            if (PictureBytes(W, H) > Doc.MemoryLimit)
                throw EDocumentError(doc_msg::TooLarge);
            HaveAnim = true;
        } else if (IsTag(Tag, "ACMT")) {
            Comment = TRecordReader(Payload).Text();
        } else if (IsTag(Tag, "GIFS")) {
            Files.push_back(ReadFileInfo(Payload));
        } else if (IsTag(Tag, "BLOB")) {
            if (!HaveAnim || HaveBlobs)
                Damaged();
            Blobs = ReadBlobTable(Payload, File.size());
            Pictures.resize(Blobs.size());
            Images.resize(Blobs.size());
            HaveBlobs = true;
        } else if (IsTag(Tag, "FRAM")) {
            if (!HaveBlobs || Frames.size() >= Count)
                Damaged();
            TRecordReader R(Payload);
            TEditableFrame F;
            F.B = Picture(R.U32());
            F.AnimateInterval = R.I32();
            F.TransparentColor = R.U32();
            if (F.AnimateInterval < 0)
                Damaged();
            std::shared_ptr<TFrameOrigin> Origin;
            TRecordTag Sub;
            std::span<const std::uint8_t> SubPayload;
            while (R.Next(Sub, SubPayload)) {
                if (IsTag(Sub, "FCMT")) {
                    F.Comment = TRecordReader(SubPayload).Text();
                } else if (IsTag(Sub, "ORIG")) {
                    TRecordReader O(SubPayload);
                    const std::uint32_t FileAt = O.U32(), B = O.U32();
                    Origin = std::make_shared<TFrameOrigin>();
                    Origin->Image = std::int32_t(O.U32());
                    Origin->HasControl = O.U8() != 0;
                    Origin->Control.PackedFields = O.U8();
                    Origin->Control.DelayTime = O.U16();
                    Origin->Control.TransparentColorIndex = O.U8();
                    if (FileAt >= Files.size() || B >= Blobs.size() || Blobs[B].Kind != TBlobKind::bkGifImage ||
                        Origin->Image < 0)
                        Damaged();
                    Origin->File = Files[FileAt];
                    if (Origin->File->ScreenWidth != W || Origin->File->ScreenHeight != H)
                        Damaged();
                    if (!Images[B]) {
                        const auto Bytes = BlobIn(File, Blobs[B]);
                        if (!SoundEncodedImage(Bytes, int(W), int(H)))
                            Damaged();
                        Images[B] = std::make_shared<const std::vector<std::uint8_t>>(Bytes.begin(), Bytes.end());
                    }
                    Origin->Encoded = Images[B];
                }
                // Records of later writers that this version does not know are passed over.
            }
            if (Origin) {
                Origin->Picture = F.B.Id();
                Origin->Delay = F.AnimateInterval;
                Origin->Transparent = F.TransparentColor;
                F.Origin = std::move(Origin);
            }
            Frames.push_back(std::move(F));
        }
    }
    if (!HaveAnim || Frames.size() != Count)
        Damaged();

    Doc.Frames = std::move(Frames);
    Doc.Comment = std::move(Comment);
    Doc.Looping = Looping;
    Doc.RepeatCount = Repeat;
    Doc.BackgroundColor = Background;
    Doc.MultiPalettes = MultiPalettes;
    Doc.FrameIndex = std::int32_t(Current);
    Doc.Changed();
}

}  // namespace loomstep
