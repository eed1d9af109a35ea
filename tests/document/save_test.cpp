// The save pipeline: frames to an optimised GIF, the preview animation, and round trips.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <sys/mount.h>

#include "editable_image.h"
#include "file_io.h"
#include "gif_error.h"
#include "gif_image.h"
#include "giflib_memory.h"
#include "preview_animation.h"
#include "temp_dir.h"

using namespace loomstep;

namespace {

// A document of 2 x 2 frames, each one opaque colour, with the given delays.
TEditableImage Solid(std::vector<std::pair<TColor32, int>> Frames)
{
    TEditableImage Doc;
    for (const auto& [Color, Delay] : Frames) {
        TBitmap32 B(2, 2, Color);
        const int K = Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
        Doc.Frames[std::size_t(K)].AnimateInterval = Delay;
    }
    return Doc;
}

std::unique_ptr<TGIFImage> Save(const TEditableImage& Doc, int Colors = 256, bool MergePalettes = true,
                                bool MergeColors = false)
{
    return Doc.ReturnSaveGif(Colors, TDitherMode::dmFloydSteinberg, MergeColors, MergePalettes, false);
}

TEditableImage Reopen(const TGIFImage& Gif)
{
    TEditableImage Doc;
    Doc.LoadFromStream(Gif.SaveToBytes());
    return Doc;
}

std::vector<int> Delays(const TGIFImage& Gif)
{
    std::vector<int> Out;
    for (const auto& Sub : Gif.ImageList())
        if (!Sub->Empty())
            Out.push_back(Sub->GraphicControlExtension()->Delay());
    return Out;
}

std::vector<TDisposalMethod> Disposals(const TGIFImage& Gif)
{
    std::vector<TDisposalMethod> Out;
    for (const auto& Sub : Gif.ImageList())
        if (!Sub->Empty())
            Out.push_back(Sub->GraphicControlExtension()->Disposal());
    return Out;
}

const TColor32 Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

}  // namespace

TEST(SavePipeline, IdenticalFramesAreFoldedWithTheirDelays)
{
    struct TCase {
        const char* Name;
        std::vector<std::pair<TColor32, int>> Frames;
        std::vector<int> Delays;
    };
    const TCase Cases[] = {
        {"three equal frames", {{Red, 100}, {Red, 100}, {Red, 100}}, {30}},
        {"first and third equal", {{Red, 100}, {Blue, 100}, {Red, 100}}, {10, 10, 10}},
        {"delays in hundredths, cut", {{Red, 1005}, {Blue, 9}}, {100, 0}},
        {"a sum past 16 bits starts a new image", {{Red, 400000}, {Red, 400000}, {Red, 100}}, {40000, 40010}},
    };
    for (const auto& C : Cases) {
        const auto Gif = Save(Solid(C.Frames));
        EXPECT_EQ(Delays(*Gif), C.Delays) << C.Name;
    }
}

TEST(SavePipeline, DisposalAndTransparencyFollowTheAlpha)
{
    // Opaque frames: each image is kept for the next, the last is restored to the background;
    // nothing is transparent.
    const auto Opaque = Save(Solid({{Red, 10}, {Blue, 10}, {Green, 10}}));
    EXPECT_EQ(Disposals(*Opaque), (std::vector<TDisposalMethod>{TDisposalMethod::dmNoDisposal,
                                                                TDisposalMethod::dmNoDisposal,
                                                                TDisposalMethod::dmBackground}));
    for (const auto& Sub : Opaque->ImageList())
        EXPECT_FALSE(Sub->Transparent());

    // A frame with a hole: transparent there; the frame before it must be cleared for it.
    TEditableImage Doc = Solid({{Red, 10}, {Blue, 10}});
    Doc.Frames[1].B.Modify([&](TBitmap32& P) { P.SetPixel(1, 1, 0); });
    const auto Gif = Save(Doc);
    EXPECT_EQ(Disposals(*Gif)[0], TDisposalMethod::dmBackground);
    const auto Back = Reopen(*Gif);
    ASSERT_EQ(Back.Count, 2);
    EXPECT_EQ(Back.Frames[1].B.Pixel(1, 1), 0u);
    EXPECT_EQ(Back.Frames[1].B.Pixel(0, 0), Blue);
    EXPECT_NE(Back.Frames[1].TransparentColor, clNone);

    // Two colours drop transparency: the hole shows the background's nearest colour.
    Doc.BackgroundColor = 0xFF0000F0;
    const auto Two = Reopen(*Save(Doc, 2));
    EXPECT_EQ(AlphaComponent(Two.Frames[1].B.Pixel(1, 1)), 255);
    EXPECT_EQ(Two.Frames[1].TransparentColor, clNone);
}

TEST(SavePipeline, ThePaletteComesFromThePicturesAsSeen)
{
    // A half-transparent red frame over white is pink, not red.
    TEditableImage Doc;
    TBitmap32 B(2, 2, 0x80FF0000);
    Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    const auto Back = Reopen(*Save(Doc));
    EXPECT_EQ(Back.Frames[0].B.Pixel(0, 0), 0xFFFF7F7Fu);

    // Opaque frames are read as they are, the others composed, in any order.
    TEditableImage Mixed = Solid({{Blue, 10}, {Red, 10}, {Green, 10}, {Red, 10}});
    Mixed.Frames[1].B.Modify([&](TBitmap32& P) { P.Clear(0x80FF0000); });
    Mixed.Frames[3].B.Modify([&](TBitmap32& P) { P.Clear(0x800000FF); });
    const auto Seen = Reopen(*Save(Mixed));
    ASSERT_EQ(Seen.Count, 4);
    EXPECT_EQ(Seen.Frames[0].B.Pixel(1, 1), Blue);
    EXPECT_EQ(Seen.Frames[1].B.Pixel(1, 1), 0xFFFF7F7Fu);
    EXPECT_EQ(Seen.Frames[2].B.Pixel(1, 1), Green);
    EXPECT_EQ(Seen.Frames[3].B.Pixel(1, 1), 0xFF7F7FFFu);
}

TEST(SavePipeline, TheBackgroundColourSurvivesAFullPalette)
{
    // 1024 colours, none of them the background: the table is full of picture colours.
    for (const bool Transparent : {false, true}) {
        for (const TColor32 Background : {clWhite32, TColor32(0xFF86CDEA)}) {
            TEditableImage Doc;
            TBitmap32 B(32, 32);
            for (int Y = 0; Y < 32; ++Y)
                for (int X = 0; X < 32; ++X)
                    B.SetPixel(X, Y, Color32(std::uint8_t(X * 7), std::uint8_t(Y * 7), 100));
            if (Transparent)
                B.SetPixel(5, 5, 0);
            Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
            Doc.BackgroundColor = Background;
            const auto Gif = Doc.ReturnSaveGif(256, TDitherMode::dmNearest, false, true, false);
            EXPECT_EQ(Gif->GlobalColorMap().Count(), 256);
            const auto Back = Reopen(*Gif);
            EXPECT_EQ(Back.BackgroundColor, Background) << Transparent;
            EXPECT_EQ(Back.Frames[0].B.Pixel(5, 5) == 0, Transparent);
        }
    }
    // Pictures whose colours fill the table exactly keep every one of them; the background then
    // stays the nearest colour.
    {
        TEditableImage Doc;
        TBitmap32 B(16, 16);
        for (int I = 0; I < 256; ++I)
            B.SetPixel(I % 16, I / 16, Color32(std::uint8_t(I), std::uint8_t(255 - I), 100));
        Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
        Doc.BackgroundColor = clWhite32;
        const auto Gif = Doc.ReturnSaveGif(256, TDitherMode::dmNearest, false, true, false);
        EXPECT_EQ(Reopen(*Gif).Frames[0].B.Copy(), B);
    }
    // A background the pictures show is only pointed at.
    TEditableImage Doc = Solid({{Blue, 10}, {Red, 10}});
    Doc.BackgroundColor = Red;
    const auto Gif = Save(Doc);
    EXPECT_EQ(Gif->GlobalColorMap().Count(), 2);
    EXPECT_EQ(Reopen(*Gif).BackgroundColor, Red);
}

TEST(SavePipeline, LoopCommentsAndTables)
{
    TEditableImage Doc = Solid({{Red, 10}, {Blue, 10}});
    Doc.Comment = "first line\r\nsecond\r\n";
    Doc.Frames[1].Comment = "frame note\r\n";
    for (const auto& [Looping, Repeat, Expected] :
         std::vector<std::tuple<bool, int, int>>{{false, 0, -1}, {true, 0, 0}, {true, 3, 3}}) {
        Doc.Looping = Looping;
        Doc.RepeatCount = Repeat;
        const auto Gif = Save(Doc);
        const TGIFAppExtNSLoop* Loop = nullptr;
        for (const auto& Ext : Gif->Images(0).Extensions())
            if (auto* L = dynamic_cast<const TGIFAppExtNSLoop*>(Ext.get()))
                Loop = L;
        if (Expected < 0) {
            EXPECT_EQ(Loop, nullptr);
        } else {
            ASSERT_NE(Loop, nullptr);
            EXPECT_EQ(Loop->Loops(), Expected);
        }
        const auto Back = Reopen(*Gif);
        EXPECT_EQ(Back.Count, 2);
        EXPECT_EQ(Back.Looping, Looping);
        EXPECT_EQ(Back.RepeatCount, Repeat);
        EXPECT_EQ(Back.Comment, "first line\r\nsecond\r\n");
        EXPECT_EQ(Back.Frames[1].Comment, "frame note\r\n");
    }
    // The animation comment is the last block, without an image.
    const auto Gif = Save(Doc);
    EXPECT_TRUE(Gif->Images(Gif->ImageCount() - 1).Empty());

    // One shared table, or a table of its own per image sorted by use.
    const auto Shared = Save(Doc, 256, true);
    EXPECT_GT(Shared->GlobalColorMap().Count(), 0);
    for (const auto& Sub : Shared->ImageList())
        EXPECT_EQ(Sub->ColorMap().Count(), 0);
    const auto Own = Save(Doc, 256, false);
    for (const auto& Sub : Own->ImageList())
        if (!Sub->Empty()) {
            EXPECT_GT(Sub->ColorMap().Count(), 0);
            EXPECT_TRUE(Sub->ColorMap().Optimized());
        }
}

TEST(SavePipeline, MergedColoursAndProgress)
{
    // The second frame repeats most of the first: with MergeColors it shrinks to what changed.
    // (The last image, restored to the background after one that is kept, is never cut.)
    TEditableImage Doc;
    TBitmap32 A(8, 8, Red);
    TBitmap32 B = A;
    B.SetPixel(5, 6, Blue);
    TBitmap32 C = B;
    C.SetPixel(0, 0, Green);
    Doc.AddFrame(&A, TFrameResizeMode::tfrmFitTopLeft);
    Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    Doc.AddFrame(&C, TFrameResizeMode::tfrmFitTopLeft);
    std::vector<int> Percents;
    Doc.OnProgress = [&](TProgressStage, int P, bool, const TGIFRect&, const std::string&) { Percents.push_back(P); };
    const auto Gif = Save(Doc, 256, true, true);
    EXPECT_EQ(Gif->Images(1).BoundsRect(), (TGIFRect{5, 6, 6, 7}));
    EXPECT_EQ(Percents.front(), 0);
    EXPECT_EQ(Percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end()));
    EXPECT_TRUE(Gif->Images(2).Transparent());
    const auto Back = Reopen(*Gif);
    EXPECT_EQ(Back.Frames[1].B.Copy(), B);
    EXPECT_EQ(Back.Frames[2].B.Copy(), C);
}

TEST(SavePipeline, AProgressReportThatAbortsStopsTheSaveWhileTheHelperWorks)
{
    TEditableImage Doc;
    for (int I = 0; I < 40; ++I) {
        TBitmap32 B(64, 64, Color32(std::uint8_t(I * 6), 50, 90));
        Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    }
    struct EStop {};
    for (int StopAt : {1, 10}) {
        int Reports = 0;
        Doc.OnProgress = [&](TProgressStage Stage, int, bool, const TGIFRect&, const std::string&) {
            if (Stage == TProgressStage::psRunning && ++Reports == StopAt) throw EStop{};
        };
        EXPECT_THROW(Save(Doc, 256, false, true), EStop) << StopAt;
    }
}

TEST(SavePipeline, FailedSavesKeepTheOldFile)
{
    const test::TTempDir Temp("loomstep-save");
    const auto& Dir = Temp.Path();
    std::filesystem::create_directories(Dir / "taken" / "inside");
    const auto Path = Dir / "a.gif";
    std::ofstream(Path) << "old";
    const TEditableImage Doc = Solid({{Red, 10}});
    EXPECT_THROW(Doc.SaveToFile(Dir / "missing" / "a.gif"), EFileError);
    EXPECT_THROW(Doc.SaveToFile(Dir / "taken"), EFileError);  // renaming over a folder fails
    EXPECT_EQ(ReadFileBytes(Path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    Doc.SaveToFile(Path);
    TEditableImage Back;
    Back.LoadFromFile(Path);
    EXPECT_EQ(Back.Count, 1);
    std::size_t Files = 0;
    for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(Dir))
        ++Files;
    EXPECT_EQ(Files, 2u);  // a.gif and the folder: no temporary files left
}

TEST(PreviewAnimation, FramesOverTheBackgroundWithTheirTransparency)
{
    TEditableImage Doc = Solid({{0xFF000000, 70000}, {Blue, 20}});
    Doc.Frames[1].B.Modify([&](TBitmap32& P) { P.SetPixel(0, 0, 0); });
    Doc.Frames[1].Comment = "a\r\nb\r\n";
    Doc.Looping = true;
    Doc.RepeatCount = 2;
    Doc.FrameIndex = 1;
    const auto P = Doc.ReturnPreviewGIF(true, false);
    ASSERT_EQ(P->Count(), 2);
    EXPECT_EQ(P->Frames[0].Delay, 70000);  // milliseconds past 16 bits are kept
    EXPECT_EQ(P->Frames[0].Picture.Pixel(0, 0), 0xFF000001u);  // real black cannot pass for the key
    EXPECT_EQ(P->Frames[0].TransparentColor, clNone);
    EXPECT_EQ(P->Frames[1].Picture.Pixel(0, 0), 0u);
    EXPECT_EQ(P->Frames[1].TransparentColor, clBlack);
    EXPECT_EQ(P->Frames[1].Comment, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(P->Frames[1].Disposal, TDisposalMethod::dmBackground);
    EXPECT_EQ(P->FrameIndex, 1);
    EXPECT_TRUE(P->Looping);

    const auto Merged = Doc.ReturnPreviewGIF(false, true);
    EXPECT_EQ(Merged->Frames[1].Picture.Pixel(0, 0), 0xFFFFFFFFu);  // the white background
    EXPECT_EQ(Merged->Frames[1].TransparentColor, clNone);

    // Written as a GIF and read back: the same frames, delays, loop and comments.
    TPreviewAnimation Back;
    Back.ReadGif(P->WriteGif());
    ASSERT_EQ(Back.Count(), 2);
    EXPECT_EQ(Back.Frames[0].Delay, 70000);
    EXPECT_EQ(Back.Frames[1].Delay, 20);
    EXPECT_EQ(Back.Frames[1].Picture.Pixel(0, 0), 0u);
    EXPECT_EQ(Back.Frames[1].Picture.Pixel(1, 1), Blue);
    EXPECT_EQ(Back.Frames[1].Comment, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Back.Looping);
    EXPECT_EQ(Back.RepeatCount, 2);
    std::vector<std::uint8_t> Stream;
    Doc.SaveToStream(Stream);
    EXPECT_EQ(std::string(Stream.begin(), Stream.begin() + 6), "GIF89a");
}

// Every valid corpus file opened, saved and opened again keeps its frames (equal ones folded),
// delays, loop and comments, and its pixels where its colours fit the palette; giflib reads
// every file written.
TEST(SaveRoundTrip, CorpusFiles)
{
    const std::filesystem::path Corpus = LOOMSTEP_CORPUS_DIR;
    std::ifstream Manifest(Corpus / "MANIFEST.tsv");
    std::string Line;
    std::getline(Manifest, Line);
    int Checked = 0, PixelExact = 0;
    while (std::getline(Manifest, Line)) {
        std::istringstream S(Line);
        std::vector<std::string> F;
        for (std::string Field; std::getline(S, Field, '\t');)
            F.push_back(Field);
        if (F.size() < 6 || F[5] != "valid" || !F[0].ends_with(".gif"))
            continue;
        TEditableImage Doc;
        try {
            Doc.LoadFromFile(Corpus / "gif" / F[0]);
        } catch (const std::exception&) {
            continue;  // the files the reader refuses are covered elsewhere
        }
        if (Doc.Empty || Doc.ScreenWidth * Doc.ScreenHeight > 4'000'000)
            continue;
        const auto Gif = Doc.ReturnSaveGif(256, TDitherMode::dmFloydSteinberg, false, !Doc.MultiPalettes, false);
        const auto Bytes = Gif->SaveToBytes();
        GifFileType* G = test::GiflibSlurp(Bytes);
        EXPECT_NE(G, nullptr) << F[0] << ": giflib cannot read the saved file";
        if (G) {
            int Err;
            DGifCloseFile(G, &Err);
        }
        TEditableImage Back;
        Back.LoadFromStream(Bytes);
        ++Checked;

        // The frames expected: equal neighbours folded, delays cut to hundredths and added.
        std::vector<TPictureRef> Pictures;
        std::vector<int> Delays;
        for (const auto& Fr : Doc.Frames) {
            if (!Pictures.empty() && Fr.B.Copy() == *Pictures.back()) {
                Delays.back() += Fr.AnimateInterval / 10 * 10;
                continue;
            }
            Pictures.push_back(Fr.B.Read());
            Delays.push_back(Fr.AnimateInterval / 10 * 10);
        }
        ASSERT_EQ(Back.Count, int(Pictures.size())) << F[0];
        EXPECT_EQ(Back.Looping, Doc.Looping) << F[0];
        EXPECT_EQ(Back.RepeatCount, Doc.RepeatCount) << F[0];
        std::set<TColor32> Colors;
        bool Transparent = false;
        for (const auto& P : Pictures)
            for (int I = 0; I < P->Width() * P->Height(); ++I)
                if (AlphaComponent(P->Bits()[I]) == 0)
                    Transparent = true;
                else
                    Colors.insert(P->Bits()[I]);
        const bool Fits = Colors.size() + (Transparent ? 1 : 0) <= 256;
        for (int K = 0; K < Back.Count; ++K) {
            EXPECT_EQ(Back.Frames[std::size_t(K)].AnimateInterval, std::min(Delays[std::size_t(K)], 655350))
                << F[0] << " frame " << K;
            if (Fits) {
                EXPECT_TRUE(Back.Frames[std::size_t(K)].B.Copy() == *Pictures[std::size_t(K)]) << F[0] << " frame " << K;
            }
        }
        PixelExact += Fits ? 1 : 0;
    }
    EXPECT_GT(Checked, 200);
    EXPECT_GT(PixelExact, 100);
}

// A disk that fills up while the file is written: a small memory file system, where this
// machine lets the tests mount one (as root); otherwise the test is skipped.
TEST(SavePipeline, AFullDiskKeepsTheOldFile)
{
    const test::TTempDir Temp("loomstep-full");
    const auto Mount = Temp / "disk";
    std::filesystem::create_directories(Mount);
    if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto Path = Mount / "a.gif";
    std::ofstream(Path) << "old";
    TEditableImage Doc;
    TBitmap32 Noise(200, 200);
    std::mt19937 Gen(1);
    for (int I = 0; I < 200 * 200; ++I)
        Noise.Bits()[I] = 0xFF000000u | (Gen() & 0xFFFFFF);
    Doc.AddFrame(&Noise, TFrameResizeMode::tfrmFitTopLeft);
    try {
        Doc.SaveToFile(Path);
        ADD_FAILURE() << "the save did not fail";
    } catch (const EFileError& E) {
        EXPECT_STREQ(E.what(), "Cannot write file: No space left on device");
    }
    EXPECT_EQ(ReadFileBytes(Path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Mount), {}), 1);
    ::umount(Mount.c_str());
}
