/*
 * Parses button category files into templates of three state pictures with edge sizes and, from
 * version 3, caption offsets. ReadButtonCategory matches one of four 9-byte version tags, reads a
 * count, then one record per button. TReader throws TBadFile on any short or negative read, and
 * ReadButtonCategory turns that into an Error with no templates, never a partial category.
 * ButtonCategoryFiles lists a folder's .cbn files by name, and LoadButtonCategory fills a
 * TMenuEditor with the templates.
 */
#include "button_templates.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

namespace loomstep {

namespace {

// The parse error thrown by every check in this file and turned into TButtonCategory::Error at the
// top.
struct TBadFile {
    std::string Message;
};

// A forward-only cursor over a byte vector it only references, so the vector must outlive it.
class TReader {
public:
    explicit TReader(const std::vector<std::uint8_t>& Bytes) : FBytes(Bytes) {}
    std::int64_t Left() const { return std::int64_t(FBytes.size()) - FPos; }
    void Need(std::int64_t N, const char* What) const
    {
        // A negative N, from a length field with its top bit set, fails like a read past the end.
        if (N < 0 || N > Left())
            throw TBadFile{std::string("truncated file: ") + What};
    }
    std::uint8_t Byte()
    {
        Need(1, "byte");
        return FBytes[std::size_t(FPos++)];
    }
    std::int32_t Int32(const char* What)
    {
        Need(4, What);
        std::uint32_t V = 0;
        for (int I = 0; I < 4; ++I)
            V |= std::uint32_t(FBytes[std::size_t(FPos + I)]) << (8 * I);
        FPos += 4;
        return std::int32_t(V);
    }
    const std::uint8_t* Take(std::int64_t N, const char* What)
    {
        Need(N, What);
        const std::uint8_t* P = FBytes.data() + FPos;
        FPos += N;
        return P;
    }
    std::int64_t Pos() const { return FPos; }

private:
    const std::vector<std::uint8_t>& FBytes;
    std::int64_t FPos = 0;
};

std::int32_t Le32(const std::uint8_t* P)
{
    return std::int32_t(std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
                        std::uint32_t(P[3]) << 24);
}
int Le16(const std::uint8_t* P) { return P[0] | P[1] << 8; }

// One bitmap file image of Length bytes. 32-bit uncompressed ones keep their alpha and their
// pixels follow the 54 header bytes directly; others go through Qt and become opaque.
TBitmap32 ReadPicture(const std::uint8_t* P, std::int64_t Length)
{
    // Needs the 14-byte file header plus the 40-byte info header (54 bytes) and the BM signature.
    if (Length < 54 || P[0] != 'B' || P[1] != 'M')
        throw TBadFile{"a picture is not a bitmap"};
    const std::int64_t W = Le32(P + 18);
    const std::int64_t RawH = Le32(P + 22);
    const std::int64_t H = RawH < 0 ? -RawH : RawH;  // 64 bits: |INT_MIN| fits
    if (W <= 0 || H <= 0 || W > MaxTemplateSide || H > MaxTemplateSide)
        throw TBadFile{"a picture's size is out of range"};
    const int Planes = Le16(P + 26), Bits = Le16(P + 28);
    const std::int32_t Compression = Le32(P + 30);
    TBitmap32 Result;
    if (Bits == 32 && Planes == 1 && Compression == 0) {
        // Example: a 10 by 4 picture needs 160 pixel bytes after the 54 header bytes, so Length
        // must be at least 214.
        if (W * H * 4 > Length - 54)
            throw TBadFile{"a picture has fewer pixels than its header claims"};
        Result.SetSize(int(W), int(H));
        const std::uint8_t* Src = P + 54;
        for (std::int64_t Row = 0; Row < H; ++Row) {
            // A positive height stores rows bottom-up, so file row 0 fills Y = H - 1; a negative
            // height is already top-down.
            const std::int64_t Y = RawH > 0 ? H - 1 - Row : Row;
            TColor32* Dst = Result.ScanLine(int(Y));
            for (std::int64_t X = 0; X < W; ++X, Src += 4)
                Dst[X] = TColor32(std::uint32_t(Le32(Src)));
        }
        return Result;
    }
    // Other formats are decoded by Qt from the whole file image, including its header.
    const QImage Image = QImage::fromData(QByteArray(reinterpret_cast<const char*>(P), qsizetype(Length)), "BMP");
    if (Image.isNull())
        throw TBadFile{"a picture cannot be decoded"};
    Result.Assign(Image, TPictureKind::pkBitmap);
    // The decoded alpha is replaced by 255; only version 1's key colour can make these transparent
    // afterward.
    Result.ResetAlpha(255);
    return Result;
}

// Version 1: pixels of the key colour become transparent, all others opaque.
void ApplyTransparentColour(TBitmap32& B, bool HasKey, std::uint32_t Key)
{
    TColor32* P = B.Bits();
    const std::size_t N = std::size_t(B.Width()) * std::size_t(B.Height());
    for (std::size_t I = 0; I < N; ++I) {
        // Only the low 24 colour bits are compared, so the key's alpha byte is ignored; without a
        // key every pixel becomes opaque.
        const std::uint32_t Rgb = std::uint32_t(P[I]) & 0xFFFFFFu;
        P[I] = TColor32(Rgb | ((HasKey && Rgb == (Key & 0xFFFFFFu)) ? 0u : 0xFF000000u));
    }
}

void CheckEdges(std::initializer_list<std::int32_t> Edges)
{
    for (const std::int32_t E : Edges)
        if (E < 0 || E > MaxTemplateSide)
            throw TBadFile{"an edge size is out of range"};
}

// Per record: a key flag byte, then per state a key colour, two edges and a picture; only state
// 0's edges are kept, A for both x edges and B for both y edges.
TButtonTemplate ReadVersion1(TReader& R)
{
    TButtonTemplate T;
    const bool HasKey = R.Byte() != 0;
    for (int S = 0; S < 3; ++S) {
        const std::uint32_t Key = std::uint32_t(R.Int32("transparent colour"));
        const std::int32_t A = R.Int32("edge"), B = R.Int32("edge");
        if (S == 0) {
            CheckEdges({A, B});
            T.Ex1 = T.Ex2 = A;
            T.Ey1 = T.Ey2 = B;
        }
        R.Need(6, "picture header");
        // Take(0) peeks at the current position without advancing, after Need(6) guaranteed the
        // signature and the bfSize field are there.
        const std::uint8_t* Head = R.Take(0, "picture");
        // bfSize is read unsigned, so it is never negative; Take then fails if it runs past the
        // file.
        const std::int64_t Size = std::uint32_t(Le32(Head + 2));  // bfSize
        const std::uint8_t* P = R.Take(Size, "picture");
        T.States[std::size_t(S)] = ReadPicture(P, Size);
        ApplyTransparentColour(T.States[std::size_t(S)], HasKey, Key);
    }
    return T;
}

// Per state: a length, the picture, four edges and, from version 3, a caption offset; only state
// 0's edges are kept.
TButtonTemplate ReadVersion2To4(TReader& R, int Version)
{
    TButtonTemplate T;
    for (int S = 0; S < 3; ++S) {
        const std::int64_t L = R.Int32("picture length");
        const std::uint8_t* P = R.Take(L, "picture");
        T.States[std::size_t(S)] = ReadPicture(P, L);
        const std::int32_t Ex1 = R.Int32("edge"), Ex2 = R.Int32("edge"), Ey1 = R.Int32("edge"), Ey2 = R.Int32("edge");
        if (S == 0) {
            CheckEdges({Ex1, Ex2, Ey1, Ey2});
            T.Ex1 = Ex1, T.Ex2 = Ex2, T.Ey1 = Ey1, T.Ey2 = Ey2;
        }
        if (Version >= 3) {
            const std::int32_t X = R.Int32("caption offset"), Y = R.Int32("caption offset");
            T.CaptionOffsets[std::size_t(S)] = {X, Y};
        }
    }
    return T;
}

}  // namespace

TButtonCategory ReadButtonCategory(const std::vector<std::uint8_t>& Bytes)
{
    TButtonCategory Result;
    TReader R(Bytes);
    try {
        const std::uint8_t* Tag = R.Take(9, "version tag");
        static const char* const Tags[] = {"CoolStuff", "Coo2Stuff", "Coo3Stuff", "Coo4Stuff"};
        int Version = 0;
        for (int I = 0; I < 4; ++I)
            if (std::memcmp(Tag, Tags[I], 9) == 0)
                Version = I + 1;
        if (Version == 0)
            throw TBadFile{"not a button category file"};
        // Version 4 has one more byte before the count, read and ignored.
        if (Version == 4)
            R.Byte();
        const std::int64_t N = R.Int32("button count");
        // Every record holds at least three pictures of 54 header bytes.
        const std::int64_t MinRecord = 3 * 54 + (Version == 1 ? 1 + 3 * 12 : 3 * 20);
        if (N < 0 || N * MinRecord > R.Left())
            throw TBadFile{"the button count does not fit the file"};
        for (std::int64_t I = 0; I < N; ++I)
            Result.Templates.push_back(Version == 1 ? ReadVersion1(R) : ReadVersion2To4(R, Version));
        Result.Version = Version;
    } catch (const TBadFile& Bad) {
        Result.Templates.clear();
        Result.Error = Bad.Message;
    }
    return Result;
}

TButtonCategory ReadButtonCategoryFile(const std::filesystem::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::error_code Ec;
    const auto Size = std::filesystem::file_size(File, Ec);
    if (!In || Ec) {
        TButtonCategory Result;
        Result.Error = "cannot be read";
        return Result;
    }
    // Category files are small; a huge one is not a category file.
    if (Size > 256u * 1024u * 1024u) {
        TButtonCategory Result;
        Result.Error = "too large for a button category file";
        return Result;
    }
    std::vector<std::uint8_t> Bytes(Size);
    In.read(reinterpret_cast<char*>(Bytes.data()), std::streamsize(Size));
    // A shorter read than the reported size shrinks the buffer to the bytes actually read.
    Bytes.resize(std::size_t(In.gcount()));
    return ReadButtonCategory(Bytes);
}

std::vector<std::filesystem::path> ButtonCategoryFiles(const std::filesystem::path& Folder)
{
    std::vector<std::filesystem::path> Files;
    std::error_code Ec;
    // Any directory error ends the listing quietly with the files found so far; the .cbn match is
    // case-sensitive.
    for (std::filesystem::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec))
        if (It->is_regular_file(Ec) && It->path().extension() == ".cbn")
            Files.push_back(It->path());
    std::sort(Files.begin(), Files.end(),
              [](const auto& A, const auto& B) { return A.filename().string() < B.filename().string(); });
    return Files;
}

void LoadButtonCategory(TMenuEditor& Set, const TButtonCategory& Category)
{
    Set.BackgroundColor = 0xFFFFFFFF;
    Set.Clear();
    for (const auto& T : Category.Templates) {
        const int I = Set.AddNewButton(T.States[0], T.States[1], T.States[2], T.Ex1, T.Ey1, T.Ex2, T.Ey2, " ",
                                       T.CaptionOffsets[0].X, T.CaptionOffsets[0].Y, T.CaptionOffsets[1].X,
                                       T.CaptionOffsets[1].Y, T.CaptionOffsets[2].X, T.CaptionOffsets[2].Y);
        // Only the normal state's edges are stored for all three states.
        auto& B = Set.Buttons[std::size_t(I)];
        B.ex1.fill(T.Ex1), B.ex2.fill(T.Ex2), B.ey1.fill(T.Ey1), B.ey2.fill(T.Ey2);
        Set.SetButtonDimensions(I, true, Category.FixedWidth(), Category.FixedHeight());
        // The first button added becomes the selection when none is selected.
        if (Set.SelectedBtns.empty())
            Set.SelectedBtns = {I};
    }
    Set.RegenerateButtonBitmaps(true, true);
}

}  // namespace loomstep
