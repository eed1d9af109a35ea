// The project file's frame: commits that replace each other only when complete, and a reader
// that checks every offset, length and checksum against the file.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>

#include "editable_image.h"
#include "file_io.h"
#include "project_container.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Text(const std::string& S)
{
    return TBytes(S.begin(), S.end());
}

// An index naming the blobs it lists, as a document's index would.
TBytes IndexOf(const std::string& Name, const std::vector<TBlobRef>& Blobs)
{
    TRecordWriter W;
    W.Record("NAME", Text(Name));
    WriteBlobTable(W, Blobs);
    return W.Result();
}

struct TRead {
    std::string Name;
    std::vector<std::string> Blobs;
};

// The newest commit's name and blobs.
TRead ReadBack(const std::filesystem::path& Path)
{
    const TBytes File = ReadFileBytes(Path);
    TRecordReader R(ProjectIndex(File));
    TRead Result;
    TRecordTag Tag;
    std::span<const std::uint8_t> Payload;
    while (R.Next(Tag, Payload)) {
        if (IsTag(Tag, "NAME"))
            Result.Name = TRecordReader(Payload).Text();
        if (IsTag(Tag, "BLOB"))
            for (const auto& B : ReadBlobTable(Payload, File.size())) {
                const auto Bytes = BlobIn(File, B);
                Result.Blobs.emplace_back(Bytes.begin(), Bytes.end());
            }
    }
    return Result;
}

std::string ReadError(const TBytes& File)
{
    try {
        (void)ProjectIndex(File);
    } catch (const EDocumentError& E) {
        return E.what();
    }
    return "";
}

// Commits "one" with blob A, then appends "two" with blobs A and B.
std::vector<TBlobRef> WriteTwoCommits(TProjectFileWriter& W)
{
    W.BeginNew();
    const TBlobRef A = W.AddBlob(Text("picture A"), TBlobKind::bkPicture);
    W.Commit(IndexOf("one", {A}));
    W.BeginAppend();
    EXPECT_TRUE(W.Appending());
    const TBlobRef B = W.AddBlob(Text("picture B"), TBlobKind::bkPicture);
    W.Commit(IndexOf("two", {A, B}));
    return {A, B};
}

}  // namespace

TEST(ProjectContainer, AnAppendedCommitReplacesTheOneBeforeAndKeepsItsBlobs)
{
    TTempDir Dir;
    TProjectFileWriter W(Dir / "a.loomstep");
    const auto Refs = WriteTwoCommits(W);
    const TRead R = ReadBack(Dir / "a.loomstep");
    EXPECT_EQ(R.Name, "two");
    EXPECT_EQ(R.Blobs, (std::vector<std::string>{"picture A", "picture B"}));
    EXPECT_EQ(Refs[0].Offset, ProjectHeaderSize);  // blob A was written once, at the start
    EXPECT_TRUE(IsProjectFile(Dir / "a.loomstep"));
    EXPECT_FALSE(IsProjectFile(Dir / "missing"));
}

TEST(ProjectContainer, ACommitThatDidNotCompleteReadsAsTheOneBefore)
{
    TTempDir Dir;
    const auto Path = Dir / "a.loomstep";
    TProjectFileWriter W(Path);
    WriteTwoCommits(W);
    const TBytes Good = ReadFileBytes(Path);

    // The second commit went to slot 1 (bytes 48-79): a torn slot, or an index the disk lost,
    // leaves the first commit.
    TBytes TornSlot = Good;
    TornSlot[60] ^= 0xFF;
    WriteFileAtomic(Path, TornSlot);
    EXPECT_EQ(ReadBack(Path).Name, "one");
    TBytes LostIndex = Good;
    LostIndex[LostIndex.size() - 3] ^= 0xFF;
    WriteFileAtomic(Path, LostIndex);
    EXPECT_EQ(ReadBack(Path).Name, "one");

    // Blobs appended without a commit (the writer was stopped) are not read.
    WriteFileAtomic(Path, Good);
    W.BeginAppend();
    W.AddBlob(Text("never committed"), TBlobKind::bkPicture);
    W.Abandon();
    EXPECT_EQ(ReadFileBytes(Path), Good);
}

TEST(ProjectContainer, AWriteThatFailsLeavesTheLastCommit)
{
    TTempDir Dir;
    const auto Path = Dir / "a.loomstep";
    TProjectFileWriter W(Path);
    WriteTwoCommits(W);
    const TBytes Good = ReadFileBytes(Path);

    // A full disk, as far as this process can tell: writing past the file size limit fails.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Old{};
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    Small.rlim_cur = Good.size() + 10;
    setrlimit(RLIMIT_FSIZE, &Small);
    W.BeginAppend();
    EXPECT_THROW(
        {
            W.AddBlob(TBytes(100, 7), TBlobKind::bkPicture);
            W.Commit(IndexOf("three", {}));
        },
        EFileError);
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);

    EXPECT_EQ(ReadFileBytes(Path), Good);
    // The next commit goes on from the last good one.
    W.BeginAppend();
    W.Commit(IndexOf("four", {}));
    EXPECT_EQ(ReadBack(Path).Name, "four");
}

TEST(ProjectContainer, BadFilesGetAClearMessage)
{
    TTempDir Dir;
    const auto Path = Dir / "a.loomstep";
    TProjectFileWriter W(Path);
    W.BeginNew();
    const TBlobRef A = W.AddBlob(Text("picture A"), TBlobKind::bkPicture);
    W.Commit(IndexOf("one", {A}));
    const TBytes Good = ReadFileBytes(Path);

    auto Changed = [&](std::size_t At, std::uint8_t V) {
        TBytes B = Good;
        B[At] = V;
        return B;
    };
    const struct {
        const char* What;
        TBytes File;
        const char* Message;
    } Cases[] = {
        {"a GIF", Text("GIF89a........"), project_msg::NotProject},
        {"empty", {}, project_msg::NotProject},
        {"the signature alone", TBytes(ProjectSignature.begin(), ProjectSignature.end()), project_msg::Damaged},
        {"cut in the header", TBytes(Good.begin(), Good.begin() + 40), project_msg::Damaged},
        {"cut before the index ends", TBytes(Good.begin(), Good.end() - 1), project_msg::Damaged},
        {"readable only by a newer version", Changed(10, 2), project_msg::Newer},
        {"a header size past the end", Changed(14, 0x7F), project_msg::Damaged},
        {"no commit", [&] {
             TBytes B = Good;
             std::fill(B.begin() + 16, B.begin() + 80, 0);
             return B;
         }(),
         project_msg::Damaged},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ReadError(C.File), C.Message) << C.What;

    // A version that only adds records is read.
    EXPECT_EQ(ReadError(Changed(8, 7)), "");
}

TEST(ProjectContainer, BlobsAndRecordsAreCheckedAgainstTheFile)
{
    const TBytes File(200, 1);
    const TBlobRef Inside{ProjectHeaderSize, 20, Crc32(std::span(File).subspan(ProjectHeaderSize, 20)), TBlobKind::bkPicture};
    EXPECT_EQ(BlobIn(File, Inside).size(), 20u);
    TBlobRef WrongCrc = Inside;
    WrongCrc.Crc ^= 1;
    TBlobRef PastEnd = Inside;
    PastEnd.Length = 121;
    TBlobRef Wrapping = Inside;
    Wrapping.Length = ~std::uint64_t(0) - 10;
    for (const TBlobRef& Bad : {WrongCrc, PastEnd, Wrapping})
        EXPECT_THROW((void)BlobIn(File, Bad), EDocumentError);

    TRecordWriter Table;
    WriteBlobTable(Table, std::vector<TBlobRef>{PastEnd});
    TRecordReader R(Table.Result());
    TRecordTag Tag;
    std::span<const std::uint8_t> Payload;
    ASSERT_TRUE(R.Next(Tag, Payload));
    EXPECT_THROW((void)ReadBlobTable(Payload, File.size()), EDocumentError);
    EXPECT_THROW((void)ReadBlobTable(Payload.first(23), 1000), EDocumentError);

    // A record whose length passes the end of its payload.
    TBytes Long = {'N', 'A', 'M', 'E', 9, 0, 0, 0, 'x'};
    TRecordReader Cut(Long);
    EXPECT_THROW((void)Cut.Next(Tag, Payload), EDocumentError);
    const TBytes Three = {1, 2, 3};
    TRecordReader Short(Three);
    EXPECT_THROW((void)Short.U32(), EDocumentError);
}
