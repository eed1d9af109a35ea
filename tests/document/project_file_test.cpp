// Project files: the whole document back exactly, each picture stored once and read back as it is
// kept, the GIF images of unchanged frames kept across a save and an open, and every bad file
// refused with a clear message while the document stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "editable_image.h"
#include "file_io.h"
#include "gif_image.h"
#include "gif_origin.h"
#include "keep_save.h"
#include "project_file.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Three frames of 5 x 4: a gradient of more colours than a GIF holds with a half-transparent
// corner, a copy of it, and a frame with a transparent hole; delays, comments, loop and the rest.
TEditableImage Sample()
{
    TEditableImage Doc;
    TBitmap32 A(5, 4);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 5; ++X) A.SetPixel(X, Y, Color32(std::uint8_t(X * 50 + Y), std::uint8_t(Y * 60 + X), 7));
    A.SetPixel(0, 0, 0x80FF0000);
    TBitmap32 B(5, 4, Color32(9, 9, 9));
    B.SetPixel(2, 2, 0);
    Doc.AddFrame32(A);
    Doc.AddFrame32(A);
    Doc.AddFrame32(B);
    Doc.Frames[0].AnimateInterval = 70;
    Doc.Frames[1].AnimateInterval = 655350;
    Doc.Frames[2].AnimateInterval = 0;
    Doc.Frames[2].TransparentColor = 0x00123456;
    Doc.Frames[1].Comment = "second\r\nframe";
    Doc.Comment = "made in a test";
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
    for (int I = 0; I < A.Count; ++I) {
        const auto& F = A.Frames[std::size_t(I)];
        const auto& G = B.Frames[std::size_t(I)];
        EXPECT_TRUE(F.B.SamePixels(G.B)) << "frame " << I + 1;
        EXPECT_EQ(F.AnimateInterval, G.AnimateInterval);
        EXPECT_EQ(F.TransparentColor, G.TransparentColor);
        EXPECT_EQ(F.Comment, G.Comment);
    }
    EXPECT_EQ(A.Comment, B.Comment);
    EXPECT_EQ(A.Looping, B.Looping);
    EXPECT_EQ(A.RepeatCount, B.RepeatCount);
    EXPECT_EQ(A.BackgroundColor, B.BackgroundColor);
    EXPECT_EQ(A.MultiPalettes, B.MultiPalettes);
    EXPECT_EQ(A.FrameIndex, B.FrameIndex);
}

std::string ReadError(const TBytes& File, TEditableImage& Doc)
{
    try {
        ReadProject(File, Doc);
    } catch (const EDocumentError& E) {
        return E.what();
    }
    return "";
}

}  // namespace

TEST(ProjectFile, HoldsTheWholeDocumentWithoutLossAndEachPictureOnce)
{
    TTempDir Dir;
    const TEditableImage Doc = Sample();
    WriteProjectFile(Dir / "a.loomstep", Doc);
    TEditableImage Read;
    ReadProjectFile(Dir / "a.loomstep", Read);
    ExpectSameDocument(Doc, Read);
    // Frames 1 and 2 share one picture in the file and again once read.
    EXPECT_EQ(Read.Frames[0].B.Id(), Read.Frames[1].B.Id());
    const TBytes File = ReadFileBytes(Dir / "a.loomstep");
    const TBytes Picture(Doc.Frames[0].B.Compact().Bytes().begin(), Doc.Frames[0].B.Compact().Bytes().end());
    EXPECT_EQ(std::search(std::search(File.begin(), File.end(), Picture.begin(), Picture.end()) + 1, File.end(),
                          Picture.begin(), Picture.end()),
              File.end());

    // Opening a file opens a project too, whatever its name.
    std::filesystem::rename(Dir / "a.loomstep", Dir / "renamed.gif");
    TEditableImage ByName;
    ByName.LoadFromFile(Dir / "renamed.gif");
    ExpectSameDocument(Doc, ByName);

    const TProjectSummary S = ReadProjectSummary(Dir / "renamed.gif");
    EXPECT_EQ(S.Frames, 3);
    EXPECT_EQ(S.Width, 5);
    EXPECT_TRUE(S.First == Doc.Frames[0].B.Copy());
}

TEST(ProjectFile, FramesReadFromAGifKeepTheirImagesAcrossSaveAndOpen)
{
    TTempDir Dir;
    TEditableImage Animation = Sample();
    Animation.DeleteFrame(1);  // a repeated frame is joined by the plain save, which the keeping save leaves to it
    Animation.SaveToFile(Dir / "a.gif");
    TEditableImage Gif;
    Gif.LoadFromFile(Dir / "a.gif");
    ASSERT_TRUE(Gif.Frames[0].Origin);
    WriteProjectFile(Dir / "a.loomstep", Gif);

    TEditableImage Read;
    ReadProjectFile(Dir / "a.loomstep", Read);
    ExpectSameDocument(Gif, Read);
    const auto Untouched = UntouchedFrames(Read);
    EXPECT_TRUE(std::all_of(Untouched.begin(), Untouched.end(), [](char U) { return U != 0; }));
    // Saved as a GIF again, the file's own images come back.
    const auto Kept = KeepingSaveGif(Read, Untouched, {});
    ASSERT_NE(Kept, nullptr);
    const TBytes Again = Kept->SaveToBytes();
    const TBytes Original = ReadFileBytes(Dir / "a.gif");
    for (int I = 0; I < Read.Count; ++I) {
        const auto& Image = *Read.Frames[std::size_t(I)].Origin->Encoded;
        EXPECT_NE(std::search(Again.begin(), Again.end(), Image.begin(), Image.end()), Again.end()) << I;
        EXPECT_NE(std::search(Original.begin(), Original.end(), Image.begin(), Image.end()), Original.end()) << I;
    }
}

TEST(ProjectFile, BadFilesGetAClearMessageAndTheDocumentStaysAsItWas)
{
    TTempDir Dir;
    const TEditableImage Doc = Sample();
    WriteProjectFile(Dir / "a.loomstep", Doc);
    const TBytes Good = ReadFileBytes(Dir / "a.loomstep");

    // Where the index lies, from the header's first slot.
    std::uint64_t IndexAt = 0;
    for (int I = 7; I >= 0; --I) IndexAt = (IndexAt << 8) | Good[24 + std::size_t(I)];
    // A copy of the index with one change, and its CRC and the slot's made to match again, as a
    // hostile writer would.
    auto WithIndex = [&](const std::function<void(TBytes&)>& Change) {
        TBytes Index(Good.begin() + std::ptrdiff_t(IndexAt), Good.end());
        Change(Index);
        TProjectFileWriter W(Dir / "hostile.loomstep");
        W.BeginNew();
        TBytes Blobs(Good.begin() + std::ptrdiff_t(ProjectHeaderSize), Good.begin() + std::ptrdiff_t(IndexAt));
        W.AddBlob(Blobs, TBlobKind::bkPicture);
        W.Commit(Index);
        return ReadFileBytes(Dir / "hostile.loomstep");
    };
    auto PutU32 = [](TBytes& B, std::size_t At, std::uint32_t V) {
        for (int I = 0; I < 4; ++I) B[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
    };
    // The index starts with DOCU: tag (4), length (4), then width, height, frame count, current frame.
    const struct {
        const char* What;
        TBytes File;
        std::string Message;
    } Cases[] = {
        {"cut short", TBytes(Good.begin(), Good.begin() + std::ptrdiff_t(Good.size() / 2)), project_msg::Damaged},
        {"a picture's byte changed", [&] { TBytes B = Good; B[ProjectHeaderSize + 30] ^= 1; return B; }(), project_msg::Damaged},
        {"more frames than records", WithIndex([&](TBytes& I) { PutU32(I, 16, 4); }), project_msg::Damaged},
        {"a frame count past the index", WithIndex([&](TBytes& I) { PutU32(I, 16, 0x7FFFFFFF); }), project_msg::Damaged},
        {"a width other than the pictures'", WithIndex([&](TBytes& I) { PutU32(I, 8, 6); }), project_msg::Damaged},
        {"a width past any picture", WithIndex([&](TBytes& I) { PutU32(I, 8, 70000); }), project_msg::Damaged},
        {"a screen too large for memory", WithIndex([&](TBytes& I) {
             PutU32(I, 8, 65535);
             PutU32(I, 12, 65535);
         }),
         doc_msg::TooLarge},
        {"a record longer than the index", WithIndex([&](TBytes& I) { PutU32(I, 4, 1000); }), project_msg::Damaged},
        {"a newer version", [&] { TBytes B = Good; B[10] = 9; return B; }(), project_msg::Newer},
        {"a GIF", TBytes{'G', 'I', 'F', '8', '9', 'a'}, project_msg::NotProject},
    };
    for (const auto& C : Cases) {
        TEditableImage Kept = Sample();
        Kept.MemoryLimit = std::size_t(1) << 30;
        EXPECT_EQ(ReadError(C.File, Kept), C.Message) << C.What;
        ExpectSameDocument(Sample(), Kept);
    }
}
