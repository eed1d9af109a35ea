// The frame store: compact forms, identity and sharing, the bounded cache of expanded pictures.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "editable_image.h"
#include "frame_store.h"
#include "gif_image.h"
#include "memory_budget.h"
#include "numbered_picture.h"
#include "spill_file.h"
#include "temp_dir.h"

using namespace loomstep;
using test::Numbered;

namespace {

// W x H pixels of Colors distinct values (alpha Alpha), in a scattered order.
TBitmap32 Scattered(int W, int H, int Colors, std::uint8_t Alpha = 0xFF, unsigned Seed = 1)
{
    std::mt19937 Random(Seed);
    TBitmap32 B(W, H);
    for (int I = 0; I < W * H; ++I)
        B.Bits()[I] = Color32(std::uint8_t(Random() % Colors), std::uint8_t(Random() % Colors),
                              std::uint8_t(Random() % Colors), Alpha);
    return B;
}

// Screen-like: large flat areas, a few colours, one box of text-like strokes.
TBitmap32 ScreenLike(int W, int H)
{
    TBitmap32 B(W, H, 0xFFF0F0F0);
    B.FillRectS(0, 0, W, 24, 0xFF3050A0);
    for (int Y = 40; Y < H - 10; Y += 12)
        for (int X = 10; X < W - 10; X += 7)
            if ((X * 31 + Y * 17) % 5 != 0)
                B.FillRectS(X, Y, X + 4, Y + 8, 0xFF202020);
    return B;
}

int PaletteColors(const TCompactPicture& C)
{
    return C.Colors();
}

}  // namespace

TEST(CompactPicture, EveryKindOfPictureComesBackExactly)
{
    TBitmap32 Seethrough = Numbered(40, 30);
    Seethrough.FillRectS(0, 0, 10, 10, 0x00000000);
    Seethrough.FillRectS(20, 0, 30, 10, 0x80FF0000);
    TBitmap32 Exactly256(16, 16), Over256(17, 16);
    for (int I = 0; I < 256; ++I)
        Exactly256.Bits()[I] = 0xFF000000u | TColor32(I * 0x010101);
    for (int I = 0; I < 17 * 16; ++I)
        Over256.Bits()[I] = 0xFF000000u | TColor32(I);
    const struct {
        const char* Name;
        TBitmap32 Picture;
        bool Opaque;
    } Cases[] = {
        {"empty", TBitmap32(), true},
        {"one colour", TBitmap32(17, 9, 0xFF123456), true},
        {"256 colours", Exactly256, true},
        {"257 colours", Over256, true},
        {"transparent and half transparent", Seethrough, false},
        {"screen-like", ScreenLike(320, 200), true},
        {"dithered, 216 colours", Scattered(300, 200, 6), true},
        {"noise", Scattered(120, 80, 256), true},
        {"noise, see-through", Scattered(50, 40, 256, 0x40), false},
    };
    for (const auto& C : Cases) {
        const TCompactPicture P = TCompactPicture::Encode(C.Picture);
        EXPECT_EQ(P.Width(), C.Picture.Width()) << C.Name;
        EXPECT_EQ(P.Height(), C.Picture.Height()) << C.Name;
        EXPECT_EQ(P.Opaque(), C.Opaque) << C.Name;
        EXPECT_EQ(P.Expand(), C.Picture) << C.Name;
        // Bytes read back from elsewhere give the same pixels.
        const TCompactPicture Back = TCompactPicture::FromBytes({P.Bytes().begin(), P.Bytes().end()});
        EXPECT_EQ(Back.Expand(), C.Picture) << C.Name;
        EXPECT_EQ(Back.Opaque(), C.Opaque) << C.Name;
    }
    // The kinds chosen: a palette up to 256 distinct values, ARGB pixels past that.
    EXPECT_EQ(PaletteColors(TCompactPicture::Encode(Exactly256)), 256);
    EXPECT_EQ(PaletteColors(TCompactPicture::Encode(Over256)), 0);
    EXPECT_EQ(PaletteColors(TCompactPicture::Encode(Numbered(40, 30))), 0);
    EXPECT_EQ(PaletteColors(TCompactPicture::Encode(ScreenLike(320, 200))), 3);
    // Compact forms are compact: a screen is tens of times smaller than its pixels.
    EXPECT_LT(TCompactPicture::Encode(ScreenLike(320, 200)).Bytes().size(), 320u * 200 * 4 / 40);
}

TEST(CompactPicture, IndicesGiveTheBytesOfTheirPixels)
{
    // A table with repeated and unused entries, indices in a scattered order: the same bytes as
    // the pixels those indices show, so that equal frames are found equal however they were made.
    std::array<TColor32, 256> Table{};
    for (std::size_t I = 0; I < Table.size(); ++I)
        Table[I] = Color32(std::uint8_t(I % 7 * 30), 0, std::uint8_t(I % 3));
    std::vector<std::uint8_t> Indices(64 * 48);
    std::mt19937 Random(7);
    for (auto& V : Indices)
        V = std::uint8_t(Random() % 40 + 100);
    TBitmap32 Pixels(64, 48);
    for (std::size_t I = 0; I < Indices.size(); ++I)
        Pixels.Bits()[I] = Table[Indices[I]];
    const TCompactPicture A = TCompactPicture::EncodeIndexed(Indices.data(), 64, 48, Table);
    const TCompactPicture B = TCompactPicture::Encode(Pixels);
    EXPECT_TRUE(std::equal(A.Bytes().begin(), A.Bytes().end(), B.Bytes().begin(), B.Bytes().end()));
    EXPECT_EQ(A.Expand(), Pixels);
}

TEST(CompactPicture, DamagedBytesAreRefused)
{
    const TCompactPicture Palette = TCompactPicture::Encode(Scattered(50, 40, 6));  // indices raw
    const TCompactPicture Screen = TCompactPicture::Encode(ScreenLike(320, 200));  // indices packed
    const TCompactPicture Argb = TCompactPicture::Encode(Numbered(60, 50));
    auto Bytes = [](const TCompactPicture& P) { return std::vector<std::uint8_t>(P.Bytes().begin(), P.Bytes().end()); };
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    } Cases[] = {
        {"nothing", {}},
        {"header cut", [&] { auto B = Bytes(Palette); B.resize(20); return B; }()},
        {"wrong magic", [&] { auto B = Bytes(Palette); B[0] = 'X'; return B; }()},
        {"unknown kind", [&] { auto B = Bytes(Palette); B[4] = 3; return B; }()},
        {"index past the palette", [&] { auto B = Bytes(Palette); B.back() = 255; return B; }()},
        {"one pixel missing", [&] { auto B = Bytes(Palette); B.pop_back(); return B; }()},
        {"a byte too many", [&] { auto B = Bytes(Argb); B.push_back(0); return B; }()},
        {"width changed", [&] { auto B = Bytes(Argb); B[8] = 61; return B; }()},
        {"packed pixels cut", [&] { auto B = Bytes(Argb); B.resize(B.size() - 10); return B; }()},
        {"packed indices cut", [&] { auto B = Bytes(Screen); B.resize(B.size() - 3); return B; }()},
        {"packed indices altered", [&] { auto B = Bytes(Screen); B[B.size() - 6] ^= 0x5A; return B; }()},
        {"opaque flag false", [&] { auto B = Bytes(Argb); B[6] = 0; return B; }()},
        {"giant size", [&] { auto B = Bytes(Argb); B[11] = 0x7F; B[15] = 0x7F; return B; }()},
    };
    for (const auto& C : Cases) {
        try {
            (void)TCompactPicture::FromBytes(C.Bytes);
            ADD_FAILURE() << C.Name << " was taken";
        } catch (const EDocumentError& E) {
            EXPECT_STREQ(E.what(), compact_msg::Damaged) << C.Name;
        }
    }
}

TEST(FrameStore, EqualPicturesAreOnePictureAndEveryChangeIsANewOne)
{
    const auto Store = TFrameStore::Create();
    TFramePicture A = Store->Add(Numbered(30, 20, 1));
    const TFramePicture B = Store->Add(Numbered(30, 20, 1));
    const TFramePicture Other = Store->Add(Numbered(30, 20, 2));
    EXPECT_EQ(A.Id(), B.Id());
    EXPECT_NE(A.Id(), Other.Id());
    EXPECT_EQ(Store->Stats().Pictures, 2u);
    EXPECT_TRUE(A.SamePixels(B));
    EXPECT_FALSE(A.SamePixels(Other));

    const TPictureId Before = A.Id();
    A.Modify([](TBitmap32& P) { P.SetPixel(3, 3, 0xFFFFFFFF); });
    EXPECT_NE(A.Id(), Before);
    EXPECT_EQ(B.Id(), Before);  // the copy keeps the picture it had
    EXPECT_EQ(B.Pixel(3, 3), Numbered(30, 20, 1).Pixel(3, 3));
    A.Modify([](TBitmap32& P) { P.SetPixel(3, 3, Numbered(30, 20, 1).Pixel(3, 3)); });
    EXPECT_EQ(A.Id(), Before);  // the same pixels again: the same picture

    // A picture given in compact form is the same picture as the pixels it describes.
    const TFramePicture C = Store->Add(TCompactPicture::Encode(Numbered(30, 20, 2)));
    EXPECT_EQ(C.Id(), Other.Id());
    EXPECT_TRUE(std::ranges::equal(C.Compact().Bytes(), TCompactPicture::Encode(Numbered(30, 20, 2)).Bytes()));
}

TEST(FrameStore, PicturesGoWithTheirLastHolder)
{
    const auto Store = TFrameStore::Create();
    {
        TEditableImage Doc(Store);
        for (int I = 0; I < 5; ++I)
            Doc.AddFrame32(Numbered(40, 30, I));
        TEditableImage Copy(Store);
        Copy.Assign(&Doc, true);
        EXPECT_EQ(Store->Stats().Pictures, 5u);  // the copy shares them
        Doc.Clear();
        EXPECT_EQ(Store->Stats().Pictures, 5u);
        EXPECT_EQ(Copy.Frames[4].B.Pixel(1, 2), Numbered(40, 30, 4).Pixel(1, 2));
    }
    const TFrameStoreStats S = Store->Stats();
    EXPECT_EQ(S.Pictures, 0u);
    EXPECT_EQ(S.CompactBytes, 0u);
    EXPECT_EQ(S.CachedBytes, 0u);
}

TEST(FrameStore, TheCacheStaysWithinItsBudgetAndReadsStayPinned)
{
    const std::uint64_t PictureBytes = 100 * 80 * 4;
    const auto Store = TFrameStore::Create({std::uint64_t(1) << 30, 3 * PictureBytes, {}});
    std::vector<TFramePicture> Pictures;
    for (int I = 0; I < 10; ++I)
        Pictures.push_back(Store->Add(TCompactPicture::Encode(Numbered(100, 80, I))));
    EXPECT_EQ(Store->Stats().CachedPictures, 0u);  // given compact, nothing was expanded

    const TPictureRef First = Pictures[0].Read();
    const TBitmap32* Where = &*First;
    for (const auto& P : Pictures) {
        const TPictureRef R = P.Read();
        EXPECT_EQ(R->Pixel(5, 6), Numbered(100, 80, int(&P - Pictures.data())).Pixel(5, 6));
        EXPECT_LE(Store->Stats().CachedBytes, 3 * PictureBytes);
    }
    // Out of the cache long ago, the pinned picture is still whole, and a new read finds it.
    EXPECT_EQ(*First, Numbered(100, 80, 0));
    const TPictureRef Again = Pictures[0].Read();
    EXPECT_EQ(&*Again, Where);
}

TEST(FrameStore, ReadsAndChangesFromTwoThreads)
{
    const auto Store = TFrameStore::Create({std::uint64_t(1) << 30, 2 * 64 * 64 * 4, {}});
    std::vector<TFramePicture> Shared;
    for (int I = 0; I < 8; ++I)
        Shared.push_back(Store->Add(Numbered(64, 64, I)));
    auto Work = [&](int Seed, int& Wrong) {
        for (int Round = 0; Round < 200; ++Round) {
            const int K = (Round * 7 + Seed) % 8;
            const TPictureRef R = Shared[std::size_t(K)].Read();
            Wrong += R->Pixel(9, 10) != Numbered(64, 64, K).Pixel(9, 10);
            TFramePicture Mine = Store->Add(Numbered(64, 64, Round % 11 + 20 * Seed));
            Wrong += Mine.Pixel(1, 1) != Numbered(64, 64, Round % 11 + 20 * Seed).Pixel(1, 1);
        }
    };
    int WrongA = 0, WrongB = 0;
    std::thread Helper(Work, 1, std::ref(WrongB));
    Work(2, WrongA);
    Helper.join();
    EXPECT_EQ(WrongA + WrongB, 0);
    EXPECT_EQ(Store->Stats().Pictures, 8u);
}

TEST(FrameStore, OpeningAGifKeepsItsFramesCompact)
{
    // Forty 64 x 48 frames, each image the whole screen with its own table (a converted video),
    // every fifth one a patch over the frame before.
    TGIFImage Gif;
    Gif.SetScreenSize(64, 48);
    for (int K = 0; K < 40; ++K) {
        TPaletteBitmap P;
        const bool Patch = K % 5 == 4;
        P.Width = Patch ? 10 : 64;
        P.Height = Patch ? 8 : 48;
        for (int I = 0; I < 16; ++I)
            P.Palette.push_back({std::uint8_t(I * 16 + K), std::uint8_t(K * 5), std::uint8_t(255 - I * 16)});
        for (int I = 0; I < P.Width * P.Height; ++I)
            P.Pixels.push_back(std::uint8_t((I / 3 + K) % 16));
        auto& Sub = Gif.Images(Gif.Add(P));
        if (Patch) {
            Sub.SetLeft(20);
            Sub.SetTop(10);
        }
    }
    const std::vector<std::uint8_t> Bytes = Gif.SaveToBytes();
    const auto Store = TFrameStore::Create();
    TEditableImage Doc(Store);
    Doc.LoadFromStream(Bytes);
    ASSERT_EQ(Doc.Count, 40);
    const TFrameStoreStats S = Store->Stats();
    EXPECT_EQ(S.CachedPictures, 0u);  // nothing was left expanded
    EXPECT_LE(S.CompactBytes, 40u * 64 * 48 * 4 / 3);
    // The patch frames show the frame before them around the patch.
    EXPECT_EQ(Doc.Frames[4].B.Pixel(0, 0), Doc.Frames[3].B.Pixel(0, 0));
    EXPECT_NE(Doc.Frames[4].B.Pixel(20, 10), Doc.Frames[3].B.Pixel(20, 10));
}

namespace {

// The temporary file of the frames that this process has open, if any: its path and mode.
std::optional<std::pair<std::string, mode_t>> OpenSpillFile(const std::filesystem::path& Folder)
{
    for (const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Ec;
        const std::string Target = std::filesystem::read_symlink(E.path(), Ec).string();
        if (!Ec && Target.starts_with((Folder / TSpillFile::NamePrefix).string())) {
            struct stat S {};
            if (::stat(E.path().c_str(), &S) == 0)
                return std::pair{Target, S.st_mode & 0777};
        }
    }
    return std::nullopt;
}

std::uint64_t NoiseBytes(int W, int H)
{
    return TCompactPicture::Encode(Scattered(W, H, 256)).Bytes().size();
}

}  // namespace

TEST(FrameStore, PastTheBudgetFramesGoToAPrivateFileThatHasNoName)
{
    test::TTempDir Dir("frame-store");
    const std::uint64_t One = NoiseBytes(60, 40);
    const auto Store = TFrameStore::Create({3 * One, 0, Dir.Path()});
    std::vector<TFramePicture> Pictures;
    for (int I = 0; I < 12; ++I)
        Pictures.push_back(Store->Add(TCompactPicture::Encode(Scattered(60, 40, 256, 0xFF, unsigned(I)))));
    const TFrameStoreStats S = Store->Stats();
    EXPECT_EQ(S.Pictures, 12u);
    EXPECT_LE(S.CompactBytes, 3 * One);
    EXPECT_GE(S.SpilledPictures, 8u);  // all but the last three or four used
    // Private, and gone from the folder while it is still in use.
    const auto File = OpenSpillFile(Dir.Path());
    ASSERT_TRUE(File);
    EXPECT_EQ(File->second, mode_t(0600));
    EXPECT_TRUE(File->first.ends_with(" (deleted)")) << File->first;
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
    // Every picture comes back exactly, from memory or from the file, and is found equal.
    for (int I = 0; I < 12; ++I) {
        EXPECT_EQ(Pictures[std::size_t(I)].Copy(), Scattered(60, 40, 256, 0xFF, unsigned(I))) << I;
        EXPECT_EQ(Store->Add(Scattered(60, 40, 256, 0xFF, unsigned(I))).Id(), Pictures[std::size_t(I)].Id()) << I;
    }
    Pictures.clear();
    EXPECT_EQ(Store->Stats().SpilledBytes, 0u);
    EXPECT_EQ(Store->Stats().Pictures, 0u);
}

TEST(FrameStore, AFileThatCannotBeWrittenKeepsFramesInMemoryUntilMemoryRunsOut)
{
    test::TTempDir Dir("frame-store");
    const std::uint64_t One = NoiseBytes(60, 40);
    std::vector<std::string> Messages;
    struct TCase {
        const char* Name;
        std::function<void()> Break, Mend;
        std::filesystem::path Folder;
    };
    // A folder that is a file cannot take the file at all; a file size limit stops it after a
    // few pictures, as a full disk does.
    std::ofstream(Dir / "not-a-folder") << "x";
    rlimit Old{};
    ::getrlimit(RLIMIT_FSIZE, &Old);
    const TCase Cases[] = {
        {"no folder", [] {}, [] {}, Dir / "not-a-folder"},
        {"disk full",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit Small = Old;
             Small.rlim_cur = 2 * One;
             ::setrlimit(RLIMIT_FSIZE, &Small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &Old); }, Dir.Path()},
    };
    for (const auto& C : Cases) {
        Messages.clear();
        const auto Store = TFrameStore::Create({2 * One, 0, C.Folder});
        Store->SetMessageHandler([&](const std::string& M) { Messages.push_back(M); });
        C.Break();
        std::vector<TFramePicture> Pictures;
        for (int I = 0; I < 10; ++I)
            Pictures.push_back(Store->Add(TCompactPicture::Encode(Scattered(60, 40, 256, 0xFF, unsigned(I)))));
        ASSERT_EQ(Messages.size(), 1u) << C.Name;  // said once
        EXPECT_TRUE(Messages[0].starts_with(store_msg::KeptInMemory)) << C.Name;
        EXPECT_GT(Store->Stats().CompactBytes, 2 * One) << C.Name;
        // When memory runs out too, a picture is refused and nothing is stored; a document
        // being opened stays as it was.
        SetMemoryBudgetForTesting(std::uint64_t(64) << 20);  // less than a picture and the reserve kept free
        EXPECT_THROW((void)Store->Add(Scattered(60, 40, 256, 0xFF, 99)), EDocumentError) << C.Name;
        EXPECT_EQ(Store->Stats().Pictures, 10u) << C.Name;
        TEditableImage Doc(Store);
        Doc.AddFrame32(Scattered(60, 40, 256, 0xFF, 0));  // an equal picture: shared, no room needed
        TGIFImage Gif;
        Gif.SetScreenSize(60, 40);
        TPaletteBitmap P;
        P.Width = 60;
        P.Height = 40;
        P.Palette.assign(256, TGIFColor{});
        for (int I = 0; I < 256; ++I)
            P.Palette[std::size_t(I)] = {std::uint8_t(I), std::uint8_t(I * 7), std::uint8_t(I * 13)};
        for (int I = 0; I < 60 * 40; ++I)
            P.Pixels.push_back(std::uint8_t(I * 37 % 251));
        Gif.Add(P);
        try {
            Doc.LoadFromStream(Gif.SaveToBytes());
            ADD_FAILURE() << C.Name << ": opened";
        } catch (const EDocumentError& E) {
            EXPECT_STREQ(E.what(), store_msg::NoRoom) << C.Name;
        }
        EXPECT_EQ(Doc.Count, 1) << C.Name;
        SetMemoryBudgetForTesting(std::nullopt);
        C.Mend();
        for (int I = 0; I < 10; ++I)
            EXPECT_EQ(Pictures[std::size_t(I)].Copy(), Scattered(60, 40, 256, 0xFF, unsigned(I))) << C.Name << I;
    }
}

TEST(FrameStore, FilesLeftByACrashAreRemovedAtTheNextStartWhenTheirProcessIsGone)
{
    test::TTempDir Dir("frame-store");
    // A process that has ended: a child that exited and was reaped.
    const pid_t Gone = ::fork();
    if (Gone == 0)
        ::_exit(0);
    ASSERT_GT(Gone, 0);
    ::waitpid(Gone, nullptr, 0);
    const std::string Prefix = TSpillFile::NamePrefix;
    const std::string Left = Prefix + std::to_string(Gone) + "-a1B2c3";
    const std::string Running = Prefix + std::to_string(::getpid()) + "-a1B2c3";
    for (const std::string& Name : {Left, Running, Prefix + "notes.txt", Prefix + std::to_string(Gone) + "-long-name", std::string("other")})
        std::ofstream(Dir / Name) << "x";
    TSpillFile::RemoveLeftovers(Dir.Path());
    EXPECT_FALSE(std::filesystem::exists(Dir / Left));
    EXPECT_TRUE(std::filesystem::exists(Dir / Running));  // its process still runs
    EXPECT_TRUE(std::filesystem::exists(Dir / (Prefix + "notes.txt")));
    EXPECT_TRUE(std::filesystem::exists(Dir / (Prefix + std::to_string(Gone) + "-long-name")));
    EXPECT_TRUE(std::filesystem::exists(Dir / "other"));
}
