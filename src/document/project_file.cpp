/*
 * Saves the editor document as a project file and reads it back, on top of the container's blobs
 * and index records. CommitSnapshot writes each distinct picture, and each kept encoded GIF image,
 * as a blob unless TProjectBlobs shows the file already holds it; it then builds the index and
 * commits. ReadProject checks the whole index, and every blob it uses, before the document's
 * fields are replaced. ReadProjectSummary reads only the header, the index and the first frame's
 * picture with pread.
 */
#include "project_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compact_picture.h"
#include "file_io.h"
#include "gif_origin.h"
#include "keep_save.h"
#include "memory_budget.h"

namespace loomstep {

namespace {

// Bits of the DOCU record's flags field.
constexpr std::uint32_t FlagLooping = 1;
constexpr std::uint32_t FlagMultiPalettes = 2;
// The longest delay a frame can have: what a GIF can hold, in milliseconds.
constexpr std::int32_t MaxDelay = 655350;
// The smallest record: a tag and a length.
constexpr std::size_t RecordHeader = 8;

[[noreturn]] void Damaged()
{
    throw EDocumentError(project_msg::Damaged);
}

std::span<const std::uint8_t> TextBytes(const std::string& S)
{
    return {reinterpret_cast<const std::uint8_t*>(S.data()), S.size()};
}

// The file the kept images of a snapshot come from: that of its first unchanged frame.
std::shared_ptr<const TGifFileInfo> KeptFile(const TProjectSnapshot& S)
{
    // Null when no frame passes FrameUntouched; then no encoded images and no GIFS record are
    // written.
    for (const auto& F : S.Frames)
        if (FrameUntouched(F))
            return F.Origin->File;
    return nullptr;
}

struct TDocRecord {
    std::uint32_t Width = 0, Height = 0, Frames = 0, Current = 0, Flags = 0, Repeat = 0, Background = 0;
};

TDocRecord ReadDocRecord(std::span<const std::uint8_t> Payload, std::size_t IndexBytes)
{
    // Seven u32 values, 28 bytes; a shorter payload raises Damaged through the reader. An 800-byte
    // index can claim at most 100 frames, which bounds what later steps reserve.
    TRecordReader R(Payload);
    TDocRecord D;
    D.Width = R.U32();
    D.Height = R.U32();
    D.Frames = R.U32();
    D.Current = R.U32();
    D.Flags = R.U32();
    D.Repeat = R.U32();
    D.Background = R.U32();
    // Every frame has a record of its own in the index.
    if (D.Width < 1 || D.Width > 0xFFFF || D.Height < 1 || D.Height > 0xFFFF || D.Frames < 1 ||
        D.Frames > IndexBytes / RecordHeader)
        Damaged();
    return D;
}

// The records of an index, each kind in order.
struct TIndex {
    TDocRecord Doc;
    std::vector<TBlobRef> Blobs;
    // Frame payloads in file order, parsed later by ParseFrame.
    std::vector<std::span<const std::uint8_t>> Frames;
    std::span<const std::uint8_t> Gif;
    std::string Comment;
    TProjectInfo Info;
};

TIndex ParseIndex(std::span<const std::uint8_t> Index, std::uint64_t FileSize)
{
    TIndex Result;
    TRecordReader R(Index);
    TRecordTag Tag;
    std::span<const std::uint8_t> Payload;
    bool HasDoc = false, HasBlobs = false;
    // DOCU and BLOB must each appear once. For GIFS, CMNT, SRCE and WHEN, a later record replaces
    // an earlier one.
    while (R.Next(Tag, Payload)) {
        if (IsTag(Tag, "DOCU")) {
            if (HasDoc)
                Damaged();
            Result.Doc = ReadDocRecord(Payload, Index.size());
            HasDoc = true;
        } else if (IsTag(Tag, "BLOB")) {
            if (HasBlobs)
                Damaged();
            Result.Blobs = ReadBlobTable(Payload, FileSize);
            HasBlobs = true;
        } else if (IsTag(Tag, "FRAM")) {
            Result.Frames.push_back(Payload);
        } else if (IsTag(Tag, "GIFS")) {
            Result.Gif = Payload;
        } else if (IsTag(Tag, "CMNT")) {
            Result.Comment = TRecordReader(Payload).Text();
        } else if (IsTag(Tag, "SRCE")) {
            Result.Info.SourceFile = TRecordReader(Payload).Text();
        } else if (IsTag(Tag, "WHEN")) {
            Result.Info.SavedAt = std::int64_t(TRecordReader(Payload).U64());
        }
        // Records of later versions are passed over.
    }
    // The frame count DOCU names must equal the number of FRAM records found.
    if (!HasDoc || !HasBlobs || Result.Frames.size() != Result.Doc.Frames)
        Damaged();
    return Result;
}

struct TFrameRecord {
    std::uint32_t Picture = 0;
    std::int32_t Delay = 0;
    std::uint32_t Transparent = clNone;
    std::string Comment;
    bool HasImage = false;
    std::uint32_t Image = 0;  // blob
    // Copied to and from TFrameOrigin::Image.
    std::uint32_t ImageNumber = 0;
    bool HasControl = false;
    TGIFGCERec Control;
};

TFrameRecord ParseFrame(std::span<const std::uint8_t> Payload, std::size_t BlobCount)
{
    TFrameRecord F;
    TRecordReader R(Payload);
    TRecordTag Tag;
    std::span<const std::uint8_t> Field;
    bool HasPicture = false;
    // Fields may come in any order, and unknown tags are passed over. A field shorter than its
    // values raises Damaged.
    while (R.Next(Tag, Field)) {
        TRecordReader V(Field);
        if (IsTag(Tag, "PICT")) {
            F.Picture = V.U32();
            HasPicture = true;
        } else if (IsTag(Tag, "DLAY")) {
            F.Delay = V.I32();
        } else if (IsTag(Tag, "TRNS")) {
            F.Transparent = V.U32();
        } else if (IsTag(Tag, "CMNT")) {
            F.Comment = V.Text();
        } else if (IsTag(Tag, "GIFI")) {
            // GIFI holds the image blob (u32), the image number (u32), a control-present flag
            // (u8), packed fields (u8), delay (u16) and transparent index (u8). The trailing u32
            // that BuildIndex writes is passed over.
            F.HasImage = true;
            F.Image = V.U32();
            F.ImageNumber = V.U32();
            F.HasControl = V.U8() != 0;
            F.Control.PackedFields = V.U8();
            F.Control.DelayTime = V.U16();
            F.Control.TransparentColorIndex = V.U8();
        }
    }
    // The picture is required. Blob indexes must lie inside the blob table, so later lookups need
    // no check of their own. A negative or too long delay is damaged.
    if (!HasPicture || F.Picture >= BlobCount || F.Delay < 0 || F.Delay > MaxDelay ||
        (F.HasImage && F.Image >= BlobCount))
        Damaged();
    return F;
}

std::shared_ptr<const TGifFileInfo> ParseGifRecord(std::span<const std::uint8_t> Payload, const TDocRecord& Doc)
{
    TRecordReader R(Payload);
    auto File = std::make_shared<TGifFileInfo>();
    // GIFS holds screen width and height (u16), packed fields, background index, aspect, one
    // unread byte, the colour count (u32), then three bytes per colour.
    File->ScreenWidth = R.U16();
    File->ScreenHeight = R.U16();
    File->Packed = R.U8();
    File->BackgroundIndex = R.U8();
    File->Aspect = R.U8();
    (void)R.U8();
    const std::uint32_t Colors = R.U32();
    // The colour count is checked before the table is read, so the read asks at most 768 bytes; a
    // shorter table raises Damaged. The GIF screen must match the document's size.
    if (Colors > 256 || File->ScreenWidth != Doc.Width || File->ScreenHeight != Doc.Height)
        Damaged();
    const auto Table = R.Bytes(std::size_t(Colors) * 3);
    for (std::size_t I = 0; I < Colors; ++I)
        File->GlobalColors.push_back({Table[3 * I], Table[3 * I + 1], Table[3 * I + 2]});
    return File;
}

// An encoded image as the file read had it: a whole descriptor and table inside the screen.
std::shared_ptr<const std::vector<std::uint8_t>> CheckedImage(std::span<const std::uint8_t> Bytes, const TDocRecord& Doc)
{
    // The bytes are copied, so the shared vector outlives the buffer the file was read into.
    auto Encoded = std::make_shared<const std::vector<std::uint8_t>>(Bytes.begin(), Bytes.end());
    TGIFImage Holder;
    Holder.SetScreenSize(int(Doc.Width), int(Doc.Height));
    TGIFSubImage Sub(&Holder);
    // Any parse error of the encoded image becomes Damaged, so readers see one message.
    try {
        Sub.SetEncoded(Encoded);
    } catch (const std::exception&) {
        Damaged();
    }
    // The image must lie inside the document's screen, and its bytes must end in a zero byte.
    if (Sub.Left() + Sub.Width() > int(Doc.Width) || Sub.Top() + Sub.Height() > int(Doc.Height) ||
        Encoded->back() != 0)
        Damaged();
    return Encoded;
}

TFramePicture StoredPicture(std::span<const std::uint8_t> Bytes, const TDocRecord& Doc, TFrameStore& Store)
{
    TCompactPicture Compact;
    try {
        // Decoding errors become Damaged. The picture must have exactly the document's size.
        Compact = TCompactPicture::FromBytes(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
    } catch (const EDocumentError&) {
        Damaged();
    }
    if (std::uint32_t(Compact.Width()) != Doc.Width || std::uint32_t(Compact.Height()) != Doc.Height)
        Damaged();
    return Store.Add(std::move(Compact));
}

std::vector<std::uint8_t> BuildIndex(const TProjectSnapshot& S, std::span<const TBlobRef> Blobs,
                                     std::span<const std::uint32_t> Pictures, std::span<const std::int64_t> Images,
                                     const TGifFileInfo* File)
{
    TRecordWriter Index;
    TRecordWriter Doc;
    // DOCU holds width, height, frame count, current frame, flags, repeat count and background
    // colour, each a u32, in the order ReadDocRecord reads them.
    Doc.U32(std::uint32_t(S.Width));
    Doc.U32(std::uint32_t(S.Height));
    Doc.U32(std::uint32_t(S.Frames.size()));
    // The current frame is clamped into 0..count-1, and a negative repeat count is written as 0.
    Doc.U32(std::uint32_t(std::clamp(S.FrameIndex, 0, int(S.Frames.size()) - 1)));
    Doc.U32((S.Looping ? FlagLooping : 0) | (S.MultiPalettes ? FlagMultiPalettes : 0));
    Doc.U32(std::uint32_t(std::max(S.RepeatCount, 0)));
    Doc.U32(S.BackgroundColor);
    Index.Record("DOCU", Doc);
    WriteBlobTable(Index, Blobs);
    if (!S.Comment.empty())
        Index.Record("CMNT", TextBytes(S.Comment));
    for (std::size_t I = 0; I < S.Frames.size(); ++I) {
        const auto& F = S.Frames[I];
        TRecordWriter Frame, V;
        V.U32(Pictures[I]);
        Frame.Record("PICT", V);
        // V is emptied before each field, so each payload holds only its own value.
        V = {};
        // Delays are clamped to 0..MaxDelay, because ParseFrame refuses any delay outside that
        // range.
        V.U32(std::uint32_t(std::clamp(F.AnimateInterval, 0, MaxDelay)));
        Frame.Record("DLAY", V);
        V = {};
        V.U32(F.TransparentColor);
        Frame.Record("TRNS", V);
        if (!F.Comment.empty())
            Frame.Record("CMNT", TextBytes(F.Comment));
        // -1 in Images means the frame has no kept GIF image.
        if (Images[I] >= 0) {
            const auto& O = *F.Origin;
            V = {};
            V.U32(std::uint32_t(Images[I]));
            V.U32(std::uint32_t(O.Image));
            V.U8(O.HasControl ? 1 : 0);
            V.U8(O.Control.PackedFields);
            V.U16(O.Control.DelayTime);
            V.U8(O.Control.TransparentColorIndex);
            V.U32(0);
            Frame.Record("GIFI", V);
        }
        Index.Record("FRAM", Frame);
    }
    // File is null unless some frame keeps an image, which matches the reader's rule that GIFS is
    // required only then.
    if (File) {
        TRecordWriter G;
        G.U16(File->ScreenWidth);
        G.U16(File->ScreenHeight);
        G.U8(File->Packed);
        G.U8(File->BackgroundIndex);
        G.U8(File->Aspect);
        G.U8(0);
        G.U32(std::uint32_t(File->GlobalColors.size()));
        for (const auto& C : File->GlobalColors) {
            G.U8(C.Red);
            G.U8(C.Green);
            G.U8(C.Blue);
        }
        Index.Record("GIFS", G);
    }
    if (!S.Info.SourceFile.empty())
        Index.Record("SRCE", TextBytes(S.Info.SourceFile));
    // 0 stands for no save time, so no WHEN record is written for it.
    if (S.Info.SavedAt != 0) {
        TRecordWriter W;
        W.U64(std::uint64_t(S.Info.SavedAt));
        Index.Record("WHEN", W);
    }
    return std::move(Index.Result());
}

// Owns a read-only descriptor for ReadProjectSummary and closes it on destruction; the open error
// names the path.
class TFd {
public:
    explicit TFd(const std::filesystem::path& Path) : FFd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (FFd < 0)
            throw EFileError(Path, std::string("Cannot open file: ") + std::strerror(errno));
    }
    ~TFd() { ::close(FFd); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    std::uint64_t Size() const
    {
        struct stat S {};
        // When fstat fails the size is 0, so the caller treats the file as too short.
        return ::fstat(FFd, &S) == 0 ? std::uint64_t(S.st_size) : 0;
    }
    // Exactly Length bytes at Offset, or damaged.
    std::vector<std::uint8_t> Read(std::uint64_t Offset, std::uint64_t Length) const
    {
        // Length has already been bounded against the file size by the header or blob-table
        // checks.
        std::vector<std::uint8_t> B(Length);
        std::size_t Got = 0;
        while (Got < B.size()) {
            // Partial reads continue and EINTR is retried. Reaching the end of the file before
            // Length bytes is Damaged.
            const ssize_t N = ::pread(FFd, B.data() + Got, B.size() - Got, off_t(Offset + Got));
            if (N < 0 && errno == EINTR)
                continue;
            if (N <= 0)
                Damaged();
            Got += std::size_t(N);
        }
        return B;
    }

private:
    int FFd;
};

}  // namespace

// Reads the project into Doc, reporting each frame made.
static void ReadInto(std::span<const std::uint8_t> Bytes, TEditableImage& Doc, TProjectInfo* Info,
                     const std::function<void(TProgressStage, int)>& Progress);

bool HasProjectExtension(const std::filesystem::path& Path)
{
    std::string Ext = Path.extension().string();
    // The comparison ignores case, so upper-case extensions match too.
    std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return Ext == ProjectFileExtension;
}

TProjectSnapshot SnapshotOf(const TEditableImage& Doc, TProjectInfo Info)
{
    TProjectSnapshot S;
    // The snapshot copies what the commit needs, so CommitSnapshot works from these copies and
    // does not read Doc.
    S.Frames = Doc.Frames;
    S.Width = Doc.ScreenWidth;
    S.Height = Doc.ScreenHeight;
    S.FrameIndex = Doc.FrameIndex;
    S.Looping = Doc.Looping;
    S.RepeatCount = Doc.RepeatCount;
    S.BackgroundColor = Doc.BackgroundColor;
    S.MultiPalettes = Doc.MultiPalettes;
    S.Comment = Doc.Comment;
    S.Info = std::move(Info);
    return S;
}

std::uint64_t CommitSnapshot(TProjectFileWriter& Writer, const TProjectSnapshot& S, TProjectBlobs& Blobs)
{
    // ReadDocRecord refuses zero frames and a size below 1 by 1, so such a document is refused
    // here rather than written as a file that cannot be read.
    if (S.Frames.empty() || S.Width < 1 || S.Height < 1)
        throw EDocumentError("An empty animation is not saved.");
    const auto File = KeptFile(S);
    TProjectBlobs Added;
    std::vector<TBlobRef> Table;
    // PictureAt maps a picture id to its entry in this commit's table, so frames sharing a picture
    // share one entry. ImageAt does the same for encoded images, keyed by origin address.
    std::unordered_map<std::uint64_t, std::uint32_t> PictureAt;
    std::unordered_map<const void*, std::uint32_t> ImageAt;
    std::vector<std::uint32_t> Pictures(S.Frames.size());
    std::vector<std::int64_t> Images(S.Frames.size(), -1);
    std::uint64_t Live = 0;
    // Adds a blob to the table, counts its length once per entry, and returns the entry's index.
    auto Use = [&](const TBlobRef& Ref) {
        Table.push_back(Ref);
        Live += Ref.Length;
        return std::uint32_t(Table.size() - 1);
    };
    for (std::size_t I = 0; I < S.Frames.size(); ++I) {
        const auto& F = S.Frames[I];
        const TPictureId Id = F.B.Id();
        if (const auto It = PictureAt.find(Id); It != PictureAt.end()) {
            Pictures[I] = It->second;
        } else {
            // A picture the file already holds from an earlier commit through this writer is
            // referred to, not written again.
            const auto Known = Blobs.Pictures.find(Id);
            TBlobRef Ref;
            if (Known != Blobs.Pictures.end()) {
                Ref = Known->second;
            } else {
                const TCompactPicture Compact = F.B.Compact();
                Ref = Writer.AddBlob(Compact.Bytes(), TBlobKind::bkPicture);
                Added.Pictures.emplace(Id, Ref);
            }
            Pictures[I] = PictureAt[Id] = Use(Ref);
        }
        // An encoded image is kept only for frames that FrameUntouched accepts and whose origin
        // file is the one KeptFile chose, since the index holds a single GIFS record.
        if (!File || !FrameUntouched(F) || F.Origin->File != File)
            continue;
        const void* Key = F.Origin.get();
        if (const auto It = ImageAt.find(Key); It != ImageAt.end()) {
            Images[I] = It->second;
            continue;
        }
        const auto Known = Blobs.Images.find(Key);
        TBlobRef Ref;
        if (Known != Blobs.Images.end()) {
            Ref = Known->second.second;
        } else {
            Ref = Writer.AddBlob(*F.Origin->Encoded, TBlobKind::bkGifImage);
            // The pair keeps the origin alive, so its address stays a unique key while the entry
            // exists.
            Added.Images.emplace(Key, std::pair{std::shared_ptr<const void>(F.Origin), Ref});
        }
        Images[I] = ImageAt[Key] = Use(Ref);
    }
    const auto Index = BuildIndex(S, Table, Pictures, Images, File.get());
    // Added joins Blobs only once Commit has returned, so Blobs never names a blob of a commit
    // that did not finish.
    Writer.Commit(Index);
    // The file holds them now; pictures of the blobs kept only by the file before stay there too.
    Blobs.Pictures.merge(Added.Pictures);
    Blobs.Images.merge(Added.Images);
    // The bytes the new commit uses: its distinct blobs, the index and the header. Blobs of 1000
    // and 500 bytes with a 300-byte index give 1880.
    return Live + Index.size() + ProjectHeaderSize;
}

void WriteProjectFile(const std::filesystem::path& Path, const TEditableImage& Doc)
{
    TProjectFileWriter Writer(Path);
    Writer.Sync = false;  // a file the user saves is safe through its rename
    Writer.BeginNew();
    TProjectBlobs Blobs;
    // A fresh TProjectBlobs makes every blob get written. If an exception leaves the temporary
    // open, the writer's destructor removes it.
    CommitSnapshot(Writer, SnapshotOf(Doc), Blobs);
}

void ReadProject(std::span<const std::uint8_t> Bytes, TEditableImage& Doc, TProjectInfo* Info)
{
    // The progress listener may stop the reading (Esc in the editor); the document is replaced
    // only at the end, so it stays as it was.
    auto Progress = [&Doc](TProgressStage Stage, int Percent) {
        if (Doc.OnProgress)
            Doc.OnProgress(Stage, Percent, false, {}, "");
    };
    // Progress starts at 0 and ends at 100 on success; on failure it ends at 0 before the error is
    // passed on.
    Progress(TProgressStage::psStarting, 0);
    try {
        ReadInto(Bytes, Doc, Info, Progress);
    } catch (...) {
        Progress(TProgressStage::psEnding, 0);
        throw;
    }
    Progress(TProgressStage::psEnding, 100);
}

static void ReadInto(std::span<const std::uint8_t> Bytes, TEditableImage& Doc, TProjectInfo* Info,
                     const std::function<void(TProgressStage, int)>& Progress)
{
    // ProjectIndex picks the newest sound commit, and ParseIndex checks the records against the
    // file size. The memory check that follows asks 3 × 4,000,000 = 12,000,000 bytes for a 1000 by
    // 1000 document.
    const TIndex Index = ParseIndex(ProjectIndex(Bytes), Bytes.size());
    const TDocRecord& D = Index.Doc;
    // A few expanded frames must fit: the one shown, the one drawn on and the cache's.
    if (PictureBytes(D.Width, D.Height, 3) > Doc.MemoryLimit)
        throw EDocumentError(doc_msg::TooLarge);

    std::vector<TFrameRecord> Records;
    Records.reserve(Index.Frames.size());
    for (const auto& Payload : Index.Frames)
        Records.push_back(ParseFrame(Payload, Index.Blobs.size()));
    // A frame with a kept image requires the GIFS record. Without such frames, no GIF file info is
    // made.
    const bool Kept = std::any_of(Records.begin(), Records.end(), [](const TFrameRecord& R) { return R.HasImage; });
    if (Kept && Index.Gif.empty())
        Damaged();
    const auto File = Kept ? ParseGifRecord(Index.Gif, D) : nullptr;

    // Each picture once, handed to the store as it is kept in the file.
    std::unordered_map<std::uint32_t, TFramePicture> Pictures;
    std::unordered_map<std::uint32_t, std::shared_ptr<const std::vector<std::uint8_t>>> Images;
    TEditableFrameArray Frames;
    Frames.reserve(Records.size());
    for (const auto& R : Records) {
        const TBlobRef& P = Index.Blobs[R.Picture];
        // A blob used as the wrong kind is damaged.
        if (P.Kind != TBlobKind::bkPicture)
            Damaged();
        // Frames naming the same picture blob share one decoded picture, so it is read and handed
        // to the store once.
        auto It = Pictures.find(R.Picture);
        if (It == Pictures.end())
            It = Pictures.emplace(R.Picture, StoredPicture(BlobIn(Bytes, P), D, *Doc.Store())).first;
        TEditableFrame F;
        F.B = It->second;
        F.AnimateInterval = R.Delay;
        F.TransparentColor = R.Transparent;
        F.Comment = R.Comment;
        if (R.HasImage) {
            const TBlobRef& G = Index.Blobs[R.Image];
            if (G.Kind != TBlobKind::bkGifImage)
                Damaged();
            // Frames sharing an image blob share one checked copy of its bytes.
            auto Im = Images.find(R.Image);
            if (Im == Images.end())
                Im = Images.emplace(R.Image, CheckedImage(BlobIn(Bytes, G), D)).first;
            auto O = std::make_shared<TFrameOrigin>();
            O->File = File;
            O->Encoded = Im->second;
            // The stored u32 is capped at the largest int.
            O->Image = int(std::min<std::uint32_t>(R.ImageNumber, 0x7FFFFFFF));
            O->HasControl = R.HasControl;
            O->Control = R.Control;
            O->Picture = F.B.Id();
            O->Delay = F.AnimateInterval;
            O->Transparent = F.TransparentColor;
            F.Origin = std::move(O);
        }
        Frames.push_back(std::move(F));
        // Percent of frames made: the third of four reports 75. The listener may throw here,
        // before Doc is touched.
        Progress(TProgressStage::psRunning, int(100 * Frames.size() / Records.size()));
    }

    Doc.Frames = std::move(Frames);
    Doc.Comment = Index.Comment;
    Doc.Looping = (D.Flags & FlagLooping) != 0;
    Doc.MultiPalettes = (D.Flags & FlagMultiPalettes) != 0;
    // The repeat count is capped at 65535, and a current frame out of range falls back to frame 0.
    Doc.RepeatCount = std::int32_t(std::min<std::uint32_t>(D.Repeat, 0xFFFF));
    Doc.BackgroundColor = D.Background;
    Doc.FrameIndex = int(D.Current < D.Frames ? D.Current : 0);
    Doc.Changed();
    if (Info)
        *Info = Index.Info;
}

void ReadProjectFile(const std::filesystem::path& Path, TEditableImage& Doc, TProjectInfo* Info)
{
    // The whole file is read into memory, unlike ReadProjectSummary.
    const TFileBytes File(Path);
    ReadProject(File.Bytes(), Doc, Info);
}

TProjectSummary ReadProjectSummary(const std::filesystem::path& Path)
{
    const TFd Fd(Path);
    const std::uint64_t Size = Fd.Size();
    // A file too short for a header still reports NotProject when it lacks the signature; a 5-byte
    // file can never match the 8-byte signature.
    if (Size < ProjectHeaderSize) {
        const auto Head = Fd.Read(0, std::min<std::uint64_t>(Size, ProjectSignature.size()));
        throw EDocumentError(HasProjectSignature(Head) ? project_msg::Damaged : project_msg::NotProject);
    }
    const auto Header = Fd.Read(0, ProjectHeaderSize);
    std::vector<std::uint8_t> IndexBytes;
    // Each candidate's index is read into IndexBytes. ReadProjectHeader stops at the first one
    // that passes, so IndexBytes holds that one.
    ReadProjectHeader(Header, Size, [&](const TProjectCommit& C) {
        IndexBytes = Fd.Read(C.IndexOffset, C.IndexLength);
        return Crc32(IndexBytes) == C.IndexCrc;
    });
    const TIndex Index = ParseIndex(IndexBytes, Size);
    const TDocRecord& D = Index.Doc;
    // Checked against the system budget, not a document's limit: 2 pictures of W × H at 4 bytes
    // each.
    if (PictureBytes(D.Width, D.Height, 2) > MemoryBudgetBytes())
        throw EDocumentError(doc_msg::TooLarge);
    // ParseIndex guarantees at least one FRAM record, so front() exists. Only this frame's picture
    // is read.
    const TFrameRecord First = ParseFrame(Index.Frames.front(), Index.Blobs.size());
    const TBlobRef& P = Index.Blobs[First.Picture];
    if (P.Kind != TBlobKind::bkPicture)
        Damaged();
    // The blob is read with pread and checked against its CRC, as BlobIn does for a file in
    // memory.
    const auto Bytes = Fd.Read(P.Offset, P.Length);
    if (Crc32(Bytes) != P.Crc)
        Damaged();
    TCompactPicture Compact;
    try {
        Compact = TCompactPicture::FromBytes(Bytes);
    } catch (const EDocumentError&) {
        Damaged();
    }
    if (std::uint32_t(Compact.Width()) != D.Width || std::uint32_t(Compact.Height()) != D.Height)
        Damaged();
    TProjectSummary S;
    S.Info = Index.Info;
    S.Width = int(D.Width);
    S.Height = int(D.Height);
    S.Frames = int(D.Frames);
    // Only the first frame is expanded to full size.
    S.First = Compact.Expand();
    return S;
}

}  // namespace loomstep
