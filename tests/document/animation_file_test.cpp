// Reading animated PNG, WebP and AVIF files: composition, delays, plays, and damaged or hostile
// files that must fail with a message before anything large is allocated.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation_file.h"
#include "editable_image.h"
#include "file_io.h"
#include "temp_dir.h"

using namespace loomstep;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Appends V in big-endian byte order, as PNG stores its numbers.
void Put32(TBytes& B, std::uint32_t V)
{
    for (int S = 24; S >= 0; S -= 8) B.push_back(std::uint8_t(V >> S));
}

// Writes a PNG chunk: its length, the type, the data, then the zlib CRC over the type and data.
void Chunk(TBytes& Png, const char* Type, const TBytes& Data)
{
    Put32(Png, std::uint32_t(Data.size()));
    const std::size_t At = Png.size();
    Png.insert(Png.end(), Type, Type + 4);
    Png.insert(Png.end(), Data.begin(), Data.end());
    Put32(Png, std::uint32_t(crc32(0, Png.data() + At, uInt(Png.size() - At))));
}

// The compressed picture data of an RGBA picture, as the system's PNG writer makes it.
TBytes IdatOf(const QImage& Picture)
{
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Picture.convertToFormat(QImage::Format_ARGB32).save(&Buffer, "PNG");
    TBytes Data;
    // Walks the chunks after the 8-byte signature. Each chunk takes 12 bytes for length, type and
    // CRC plus its data. The walk stops when fewer than 12 bytes remain, and the data of every
    // IDAT chunk is concatenated.
    for (qsizetype P = 8; P + 12 <= Png.size();) {
        const auto* U = reinterpret_cast<const std::uint8_t*>(Png.constData()) + P;
        const std::uint32_t Length = (std::uint32_t(U[0]) << 24) | (U[1] << 16) | (U[2] << 8) | U[3];
        if (std::memcmp(U + 4, "IDAT", 4) == 0) Data.insert(Data.end(), U + 8, U + 8 + Length);
        P += 12 + qsizetype(Length);
    }
    return Data;
}

// Defaults to a 1/10 s delay with disposal 0 and blend 0. By the APNG rules, disposal 1 clears to
// the background and 2 restores the previous canvas, and blend 0 replaces while 1 draws over.
struct TApngFrame {
    QImage Picture;
    std::uint32_t Left = 0, Top = 0;
    std::uint16_t DelayNum = 1, DelayDen = 10;
    std::uint8_t Dispose = 0, Blend = 0;
};

// An APNG of RGBA frames; the first frame is the default picture.
TBytes Apng(std::uint32_t W, std::uint32_t H, const std::vector<TApngFrame>& Frames, std::uint32_t Plays,
            std::uint32_t Announced = 0)
{
    TBytes Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes Ihdr;
    Put32(Ihdr, W);
    Put32(Ihdr, H);
    // Bit depth 8, colour type 6 (RGBA), and no interlace.
    Ihdr.insert(Ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(Png, "IHDR", Ihdr);
    TBytes Actl;
    // A nonzero Announced puts a frame count into acTL that does not match the frames actually
    // written.
    Put32(Actl, Announced ? Announced : std::uint32_t(Frames.size()));
    Put32(Actl, Plays);
    Chunk(Png, "acTL", Actl);
    // fcTL and fdAT chunks share one running sequence number, as APNG requires.
    std::uint32_t Seq = 0;
    for (std::size_t I = 0; I < Frames.size(); ++I) {
        const TApngFrame& F = Frames[I];
        TBytes Fctl;
        Put32(Fctl, Seq++);
        Put32(Fctl, std::uint32_t(F.Picture.width()));
        Put32(Fctl, std::uint32_t(F.Picture.height()));
        Put32(Fctl, F.Left);
        Put32(Fctl, F.Top);
        Fctl.insert(Fctl.end(), {std::uint8_t(F.DelayNum >> 8), std::uint8_t(F.DelayNum), std::uint8_t(F.DelayDen >> 8),
                                 std::uint8_t(F.DelayDen), F.Dispose, F.Blend});
        Chunk(Png, "fcTL", Fctl);
        const TBytes Data = IdatOf(F.Picture);
        // The first frame's data goes in IDAT, so it is also the default picture. Later frames use
        // fdAT, with the sequence number before the data.
        if (I == 0) {
            Chunk(Png, "IDAT", Data);
        } else {
            TBytes Fdat;
            Put32(Fdat, Seq++);
            Fdat.insert(Fdat.end(), Data.begin(), Data.end());
            Chunk(Png, "fdAT", Fdat);
        }
    }
    Chunk(Png, "IEND", {});
    return Png;
}

QImage Filled(int W, int H, QColor C)
{
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(C);
    return I;
}

// Returns the message of an EDocumentError, or "no error" if reading succeeds. The default limit
// is 1 GiB, and any other exception type propagates.
std::string ErrorOf(const TBytes& Bytes, std::size_t Limit = std::size_t(1) << 30)
{
    try {
        ReadAnimation(Bytes, Limit);
    } catch (const EDocumentError& E) {
        return E.what();
    }
    return "no error";
}

}  // namespace

TEST(ApngReader, ComposesBlendingAndDisposalWithExactDelaysAndPlays)
{
    // Frame 1: the whole canvas red, cleared after showing. Frame 2: a half-transparent blue
    // square blended over the cleared canvas, kept. Frame 3: a green pixel blended over frame 2,
    // then the canvas put back as before it. Frame 4: replaces (source) a corner with transparency.
    const std::vector<TApngFrame> Frames = {
        {Filled(6, 4, QColor(255, 0, 0)), 0, 0, 7, 100, /*background*/ 1, 0},
        {Filled(2, 2, QColor(0, 0, 255, 128)), 1, 1, 1, 3, 0, /*over*/ 1},
        {Filled(1, 1, QColor(0, 255, 0)), 2, 2, 13, 100, /*previous*/ 2, 1},
        {Filled(1, 1, QColor(0, 0, 0, 0)), 1, 1, 0, 0, 0, /*source*/ 0},
    };
    // Plays is given as 3 and must come back unchanged.
    const TAnimationData A = ReadApng(Apng(6, 4, Frames, 3), std::size_t(1) << 30);
    ASSERT_EQ(A.Frames.size(), 4u);
    EXPECT_EQ(A.Plays, 3);
    const std::vector<std::int32_t> Delays = {70, 333, 130, 0};  // 1/3 s rounded; 0/0 is 0/100
    for (std::size_t I = 0; I < 4; ++I) EXPECT_EQ(A.Frames[I].Delay, Delays[I]) << I;
    // Pixel values are ARGB: 0xFFFF0000 is opaque red and 0x800000FF is blue at alpha 128.
    EXPECT_EQ(A.Frames[0].Picture.Pixel(5, 3), 0xFFFF0000u);
    EXPECT_EQ(A.Frames[1].Picture.Pixel(0, 0), 0u);  // cleared by frame 1's disposal
    EXPECT_EQ(A.Frames[1].Picture.Pixel(1, 1), 0x800000FFu);
    EXPECT_EQ(A.Frames[2].Picture.Pixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(A.Frames[2].Picture.Pixel(1, 1), 0x800000FFu);
    EXPECT_EQ(A.Frames[3].Picture.Pixel(2, 2), 0x800000FFu);  // frame 3 taken back
    EXPECT_EQ(A.Frames[3].Picture.Pixel(1, 1), 0u);           // replaced, not blended
    EXPECT_EQ(A.Frames[3].Picture.Pixel(2, 1), 0x800000FFu);
}

TEST(AnimationReaders, DamagedAndHostileFilesFailWithAMessage)
{
    // The second frame is a 2 x 2 square at (1, 1) on the 4 x 4 canvas.
    const std::vector<TApngFrame> Two = {{Filled(4, 4, Qt::red)}, {Filled(2, 2, Qt::blue), 1, 1}};
    const TBytes Good = Apng(4, 4, Two, 0);
    TBytes BadCrc = Good;
    // Flipping one bit leaves the file whole but makes a checksum fail.
    BadCrc[40] ^= 1;
    // The 2 x 2 frame placed at (3, 3) reaches to 5 on a 4 x 4 canvas.
    const TBytes Outside = Apng(4, 4, {{Filled(4, 4, Qt::red)}, {Filled(2, 2, Qt::blue), 3, 3}}, 0);
    // A small file claiming a huge canvas and many frames: refused before any allocation.
    TBytes Huge = Apng(4, 4, Two, 0, 100000);
    for (std::size_t P : {16u, 20u}) {  // IHDR width and height: 60000 x 60000
        Huge[P] = 0, Huge[P + 1] = 0, Huge[P + 2] = 0xEA, Huge[P + 3] = 0x60;
    }
    const struct {
        const char* Name;
        TBytes Bytes;
        std::string Message;
    } Cases[] = {
        {"APNG cut short", TBytes(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() - 20)), anim_msg::ApngDamaged},
        {"APNG with a bad checksum", BadCrc, anim_msg::ApngDamaged},
        {"APNG frame outside the canvas", Outside, anim_msg::ApngFrameOutside},
        {"APNG too large for memory", Huge, doc_msg::TooLarge},
        {"WebP header only", TBytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}, anim_msg::WebPDamaged},
        {"AVIF box cut short",
         TBytes{0, 0, 0, 28, 'f', 't', 'y', 'p', 'a', 'v', 'i', 's', 0, 0, 0, 0, 'a', 'v', 'i', 's', 'm', 'i', 'f', '1'},
         std::string(anim_msg::AvifUnreadable)},
    };
    for (const auto& C : Cases) {
        const std::string E = ErrorOf(C.Bytes);
        // Only the start of each message is compared, so a reader may add details after it.
        EXPECT_EQ(E.substr(0, C.Message.size()), C.Message) << C.Name << ": " << E;
    }
}

TEST(AnimationReaders, OpeningADamagedFileLeavesTheDocumentAsItWas)
{
    test::TTempDir Dir("loomstep-anim");
    TBytes Cut = Apng(4, 4, {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}}, 2);
    Cut.resize(Cut.size() - 30);
    WriteFileAtomic(Dir / "cut.png", Cut);
    TEditableImage Doc;
    TBitmap32 One(3, 3, 0xFF123456);
    Doc.AddFrame32(One);
    // The failed load must throw and leave the existing 3 x 3 frame in place.
    EXPECT_THROW(Doc.LoadFromFile(Dir / "cut.png"), EDocumentError);
    ASSERT_EQ(Doc.Count, 1);
    EXPECT_EQ(Doc.Frames[0].B.Pixel(1, 1), 0xFF123456u);

    WriteFileAtomic(Dir / "good.png", Apng(4, 4, {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}}, 2));
    Doc.LoadFromFile(Dir / "good.png");
    // A successful load replaces the frames instead of adding to them: 2, not 3.
    EXPECT_EQ(Doc.Count, 2);
    EXPECT_TRUE(Doc.Looping);
    EXPECT_EQ(Doc.RepeatCount, 1);  // two plays: one repetition
}

TEST(AnimationFiles, AStillPictureIsNoAnimation)
{
    test::TTempDir Dir("loomstep-anim");
    Filled(5, 5, Qt::red).save(QString::fromStdString((Dir / "still.png").string()));
    WriteFileAtomic(Dir / "moving.png", Apng(4, 4, {{Filled(4, 4, Qt::red)}, {Filled(4, 4, Qt::blue)}}, 0));
    WriteFileAtomic(Dir / "named.gif", TBytes{'x'});
    WriteFileAtomic(Dir / "still.webp", TBytes{'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    // A PNG is judged by its content, while a .gif counts by its name even with one byte in it. A
    // WebP with only a VP8L chunk and a missing file both count as no animation.
    EXPECT_FALSE(IsAnimationFile(Dir / "still.png"));
    EXPECT_TRUE(IsAnimationFile(Dir / "moving.png"));
    EXPECT_TRUE(IsAnimationFile(Dir / "named.gif"));  // by its name, as before
    EXPECT_FALSE(IsAnimationFile(Dir / "still.webp"));
    EXPECT_FALSE(IsAnimationFile(Dir / "missing.png"));
}

TEST(AnimationFiles, PlaysAndLoopingMapBothWays)
{
    const struct {
        bool Looping;
        std::int32_t Repeat, Plays;
    } Cases[] = {{false, 0, 1}, {true, 0, 0}, {true, 1, 2}, {true, 4, 5}};
    for (const auto& C : Cases) {
        EXPECT_EQ(PlaysOf(C.Looping, C.Repeat), C.Plays);
        bool L;
        std::int32_t R;
        LoopingOf(C.Plays, L, R);
        EXPECT_EQ(L, C.Looping);
        EXPECT_EQ(R, C.Repeat);
    }
}
