// The project file holds the whole document without loss, stores each distinct picture once,
// appends only what changed, and refuses damaged or hostile files with the document unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QTemporaryDir>

#include "file_io.h"
#include "gif_bytes.h"
#include "gif_origin.h"
#include "keep_save.h"
#include "project_file.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& P)
{
    std::ifstream In(P, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
}

void WriteAll(const std::filesystem::path& P, const std::vector<std::uint8_t>& B)
{
    std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

// Three frames of 5 x 3 with alpha and many colours; frame 3 repeats frame 1.
TEditableImage Painted()
{
    TEditableImage Doc;
    for (int K = 0; K < 3; ++K) {
        TBitmap32 B(5, 3);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 5; ++X)
                B.SetPixel(X, Y, K == 1 ? Color32(std::uint8_t(X * 50), std::uint8_t(Y * 80), 7, std::uint8_t(40 + X * 40))
                                        : Color32(std::uint8_t(X * 9 + Y), 200, std::uint8_t(Y * 70)));
        Doc.AddFrame32(B);
        Doc.Frames.back().AnimateInterval = 70 + K * 10;
    }
    Doc.Frames[1].TransparentColor = 0x00123456;
    Doc.Frames[1].Comment = "second\nframe";
    Doc.Comment = "made by a test";
    Doc.Looping = true;
    Doc.RepeatCount = 3;
    Doc.BackgroundColor = Color32(1, 2, 3);
    Doc.MultiPalettes = true;
    Doc.FrameIndex = 2;
    Doc.Changed();
    return Doc;
}

void ExpectSameDocument(const TEditableImage& A, const TEditableImage& B)
{
    ASSERT_EQ(A.Count, B.Count);
    for (std::size_t I = 0; I < A.Frames.size(); ++I) {
        EXPECT_TRUE(A.Frames[I].B.SamePixels(B.Frames[I].B)) << "frame " << I + 1;
        EXPECT_EQ(A.Frames[I].AnimateInterval, B.Frames[I].AnimateInterval);
        EXPECT_EQ(A.Frames[I].TransparentColor, B.Frames[I].TransparentColor);
        EXPECT_EQ(A.Frames[I].Comment, B.Frames[I].Comment);
    }
    EXPECT_EQ(A.Comment, B.Comment);
    EXPECT_EQ(A.Looping, B.Looping);
    EXPECT_EQ(A.RepeatCount, B.RepeatCount);
    EXPECT_EQ(A.BackgroundColor, B.BackgroundColor);
    EXPECT_EQ(A.MultiPalettes, B.MultiPalettes);
    EXPECT_EQ(A.FrameIndex, B.FrameIndex);
}

std::size_t Occurrences(const std::vector<std::uint8_t>& File, std::span<const std::uint8_t> Part)
{
    std::size_t N = 0;
    for (auto It = File.begin(); (It = std::search(It, File.end(), Part.begin(), Part.end())) != File.end(); ++It)
        ++N;
    return N;
}

}  // namespace

TEST(ProjectFile, HoldsTheWholeDocumentAndEachPictureOnce)
{
    QTemporaryDir Dir;
    const std::filesystem::path Path = Dir.filePath("a.LoomStep").toStdString();
    const TEditableImage Doc = Painted();
    Doc.SaveToFile(Path);  // the extension chooses the project file
    const auto File = ReadAll(Path);
    ASSERT_TRUE(HasProjectSignature(File));
    EXPECT_EQ(Occurrences(File, Doc.Frames[0].B.Compact().Bytes()), 1u);  // frames 1 and 3 share it

    TEditableImage Read;
    Read.LoadFromFile(Path);
    ExpectSameDocument(Read, Doc);
    EXPECT_EQ(Read.Frames[0].B.Id(), Read.Frames[2].B.Id());
}

TEST(ProjectFile, FramesReadFromAGifKeepTheirEncodingThroughTheProject)
{
    TGifBuilder B;
    B.Header().Screen(4, 2, 4).Loop(0);
    B.GraphicControl(1, 10).SimpleImage(4, 2, {0, 1, 2, 1, 2, 1, 0, 1});
    B.GraphicControl(1, 20).SimpleImage(4, 2, {3, 3, 0, 0, 1, 1, 2, 2});
    TEditableImage Gif;
    Gif.LoadFromStream(B.Trailer().Bytes());
    Gif.Frames[1].AnimateInterval = 500;  // no longer as read: its encoding is not kept

    QTemporaryDir Dir;
    const std::filesystem::path Path = Dir.filePath("g.loomstep").toStdString();
    SaveProjectFile(Gif, Path);
    TEditableImage Read;
    Read.LoadFromFile(Path);
    ExpectSameDocument(Read, Gif);
    EXPECT_EQ(UntouchedFrames(Read), (std::vector<char>{1, 0}));
    ASSERT_TRUE(Read.Frames[0].Origin);
    EXPECT_EQ(*Read.Frames[0].Origin->Encoded, *Gif.Frames[0].Origin->Encoded);
    EXPECT_EQ(Read.Frames[0].Origin->File->GlobalColors, Gif.Frames[0].Origin->File->GlobalColors);
}

TEST(ProjectFile, AnAppendedWriteAddsOnlyChangedPicturesAndReadsAsTheLatest)
{
    QTemporaryDir Dir;
    const std::filesystem::path Path = Dir.filePath("r.loomstep").toStdString();
    TEditableImage Doc = Painted();
    TProjectWriter W(Path, 0600, true);
    W.Write(ProjectSnapshot(Doc), true);
    EXPECT_EQ(W.LastWritten(), 2u);
    Doc.Frames[1].B.Modify([](TBitmap32& P) { P.SetPixel(0, 0, Color32(9, 9, 9)); });
    Doc.Frames[0].AnimateInterval = 1000;
    const auto Before = W.FileBytes();
    W.Write(ProjectSnapshot(Doc), true);
    EXPECT_EQ(W.LastWritten(), 1u);
    EXPECT_GT(W.FileBytes(), Before);  // appended, the first commit still in place
    EXPECT_EQ(std::filesystem::status(Path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    TEditableImage Read;
    Read.LoadFromFile(Path);
    ExpectSameDocument(Read, Doc);
}

TEST(ProjectFile, BadFilesGetAClearMessageAndLeaveTheDocumentAsItWas)
{
    QTemporaryDir Dir;
    const std::filesystem::path Good = Dir.filePath("good.loomstep").toStdString();
    SaveProjectFile(Painted(), Good);
    const auto File = ReadAll(Good);

    // The index of the only commit, to damage its records while keeping its CRC right.
    const auto Index = ProjectIndex(File);
    const std::size_t IndexAt = std::size_t(Index.data() - File.data());
    auto WithIndex = [&](std::vector<std::uint8_t> NewIndex) {
        std::vector<std::uint8_t> F(File.begin(), File.begin() + std::ptrdiff_t(IndexAt));
        F.insert(F.end(), NewIndex.begin(), NewIndex.end());
        // The slot: generation 1, offset, length, CRC, then the slot's own CRC.
        TRecordWriter Slot;
        Slot.U64(1);
        Slot.U64(IndexAt);
        Slot.U64(NewIndex.size());
        Slot.U32(Crc32(NewIndex));
        Slot.U32(Crc32(Slot.Result()));
        std::copy(Slot.Result().begin(), Slot.Result().end(), F.begin() + 16);
        return F;
    };
    std::vector<std::uint8_t> Hostile(Index.begin(), Index.end());
    // ANIM is first: width at payload offset 0, frame count at 8.
    auto Put32 = [](std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I)
            B[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
    };
    auto HugeSize = Hostile, HugeCount = Hostile, FewerFrames = Hostile, ShortAnim = Hostile;
    Put32(HugeSize, 8, 600);
    Put32(HugeSize, 12, 600);
    Put32(HugeCount, 16, 0xFFFFFFFF);
    Put32(FewerFrames, 16, 2);
    Put32(ShortAnim, 4, 3);
    auto Truncated = File;
    Truncated.resize(File.size() - 5);
    auto Newer = File;
    Newer[10] = 2;  // the oldest version that reads it
    auto BlobFlipped = File;
    BlobFlipped[ProjectHeaderSize + 30] ^= 0x40;

    const struct {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        const char* Message;
    } Cases[] = {
        {"truncated", Truncated, project_msg::Damaged},
        {"a newer version", Newer, project_msg::Newer},
        {"a changed picture", BlobFlipped, project_msg::Damaged},
        {"a picture not of the canvas size", WithIndex(HugeSize), project_msg::Damaged},
        {"a hostile frame count", WithIndex(HugeCount), project_msg::Damaged},
        {"more frames than it says", WithIndex(FewerFrames), project_msg::Damaged},
        {"a record longer than the index", WithIndex(ShortAnim), project_msg::Damaged},
        {"beyond the memory budget", File, doc_msg::TooLarge},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::filesystem::path Bad = Dir.filePath("bad.loomstep").toStdString();
        WriteAll(Bad, C.Bytes);
        TEditableImage Doc = Painted();
        if (C.Message == doc_msg::TooLarge)
            Doc.MemoryLimit = 5 * 3 * 4 - 1;
        try {
            Doc.LoadFromFile(Bad);
            ADD_FAILURE() << "read";
        } catch (const EDocumentError& E) {
            EXPECT_STREQ(E.what(), C.Message);
        }
        ExpectSameDocument(Doc, Painted());
    }
}
