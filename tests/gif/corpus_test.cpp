// Every file of the shared GIF corpus: valid files read, invalid ones fail with one of the codec's
// messages (or read where the codec's rules accept them), nothing crashes; what the codec reads
// and what it writes back decode the same way in giflib.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "file_io.h"
#include "gif_error.h"
#include "gif_image.h"
#include "giflib_memory.h"

using namespace loomstep;

namespace {

const std::filesystem::path CorpusDir = LOOMSTEP_CORPUS_DIR;

struct TRow {
    std::string File;
    std::string Expected;  // valid, invalid-must-error, truncated-partial
};

std::vector<TRow> Manifest()
{
    std::ifstream In(CorpusDir / "MANIFEST.tsv");
    std::vector<TRow> Rows;
    std::string Line;
    std::getline(In, Line);  // header
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::vector<std::string> F;
        std::string Field;
        while (std::getline(Fields, Field, '\t'))
            F.push_back(Field);
        if (F.size() >= 6 && F[1] != "" && F[5] != "expected-data" && F[0].ends_with(".gif"))
            Rows.push_back({F[0], F[5]});
    }
    return Rows;
}

// Files the manifest calls invalid that the reader's rules accept, each with the rule.
const std::map<std::string, std::string> AcceptedInvalid = {
    {"imagegif-crash-issue-96-small-codesize-2.gif", "LZW data cut short: pixels so far are kept"},
    {"imagegif-crash-issue-96-small-codesize.gif", "a zero-size image takes the screen size (here 0 high)"},
    {"imagegif-stall-issue-101-infinite-empty-loop.gif", "a zero-size image takes the screen size; data cut short"},
    {"libgd-conf-invalid-bad_magic.gif", "the version bytes are not examined"},
    {"libgd-conf-invalid-zero_dimensions.gif", "a zero-size image takes the (empty) screen size"},
    {"libgd-ossfuzz5700.gif", "LZW data cut short: pixels so far are kept"},
    {"pillow-decompression_bomb.gif", "an image outside the screen grows the screen; data cut short"},
    {"pillow-decompression_bomb_extents.gif", "an image outside the screen grows the screen"},
    {"pillow-zero_width.gif", "a zero-size image takes the screen size (here 0 wide)"},
    {"pixbuf-fail-invalid.4.gif", "LZW data cut short: pixels so far are kept"},
    {"suite-invalid-code.gif", "a code beyond the table is taken as the next code"},
    {"suite-overflow-codes.gif", "a full table takes no more codes; decoding goes on"},
    {"suite-overflow-codes-max.gif", "a full table takes no more codes; decoding goes on"},
    {"wuffs-art-pixel-data-too-much-bad-lzw.gif", "codes after the last pixel are ignored"},
    // Garbage where the first block belongs: "Unknown GIF block type" ends the blocks, no images.
    {"imagers-zero-loop-count.gif", "an unknown block ends the blocks"},
    {"libgd-bug00005_0.gif", "an unknown block ends the blocks"},
    {"libgd-bug00005_1.gif", "an unknown block ends the blocks"},
    {"libgd-php_bug_75571.gif", "an unknown block ends the blocks"},
    {"pixbuf-fail-invalid.1.gif", "an unknown block ends the blocks"},
    {"pixbuf-fail-invalid.2.gif", "an unknown block ends the blocks"},
    {"pixbuf-fail-invalid.3.gif", "an unknown block ends the blocks"},
    // Screens without images: the codec allocates nothing for the screen itself.
    {"suite-max-size.gif", "a 65535 x 65535 screen with no image"},
    {"suite-zero-height.gif", "an empty screen with no image"},
    {"suite-zero-size.gif", "an empty screen with no image"},
    {"suite-zero-width.gif", "an empty screen with no image"},
};

// Files the manifest calls valid that the reader's rules refuse, each with the rule.
const std::map<std::string, std::string> RefusedValid = {
    {"suite-image-zero-height.gif", "the local colour table flag is set but the file ends: Premature end of data"},
    {"suite-image-zero-size.gif", "the local colour table flag is set but the file ends: Premature end of data"},
};

// giflib misreads an extension whose first sub-block is the terminator (it takes the next
// block's first byte as a sub-block size), which is what a comment without text is.
bool HasEmptyComment(const TGIFImage& Gif)
{
    for (const auto& Sub : Gif.ImageList())
        for (const auto& Ext : Sub->Extensions())
            if (const auto* C = dynamic_cast<const TGIFCommentExtension*>(Ext.get()))
                if (std::all_of(C->Text().begin(), C->Text().end(), [](const std::string& L) { return L.empty(); }))
                    return true;
    return false;
}

const std::set<std::string> CodecMessages = {
    gif_msg::InvalidSignature, gif_msg::PrematureEnd,    gif_msg::UnknownExtension,
    gif_msg::InvalidIntroducer, gif_msg::ExtensionMismatch, gif_msg::AppExtBlockSize,
    gif_msg::InvalidData,      gif_msg::ImageTooLarge,   gif_msg::CircularTableEntry,
};

std::string ReadError(const std::filesystem::path& Path, TGIFImage& Gif)
{
    try {
        Gif.LoadFromFile(Path);
    } catch (const EGIFError& E) {
        return E.what();
    }
    return "";
}

// giflib's view of a file: per image its size, raster and colour table.
struct TGiflibImage {
    int Left, Top, Width, Height;
    std::vector<std::uint8_t> Raster;
    std::vector<TGIFColor> Colors;  // the table in force, as giflib hands it over (padded)
};

// Empty optional when giflib refuses the file.
std::optional<std::vector<TGiflibImage>> GiflibDecode(const std::vector<std::uint8_t>& Bytes)
{
    GifFileType* F = test::GiflibSlurp(Bytes);
    if (!F)
        return std::nullopt;
    std::vector<TGiflibImage> Result;
    for (int I = 0; I < F->ImageCount; ++I) {
        const SavedImage& S = F->SavedImages[I];
        TGiflibImage G{S.ImageDesc.Left, S.ImageDesc.Top, S.ImageDesc.Width, S.ImageDesc.Height, {}, {}};
        if (S.RasterBits)
            G.Raster.assign(S.RasterBits, S.RasterBits + std::size_t(G.Width) * std::size_t(G.Height));
        const ColorMapObject* Map = S.ImageDesc.ColorMap ? S.ImageDesc.ColorMap : F->SColorMap;
        if (Map)
            for (int C = 0; C < Map->ColorCount; ++C)
                G.Colors.push_back({Map->Colors[C].Red, Map->Colors[C].Green, Map->Colors[C].Blue});
        Result.push_back(std::move(G));
    }
    int Err = 0;
    DGifCloseFile(F, &Err);
    return Result;
}

// Our images in the same terms: empty sub-images are extension blocks only.
std::vector<TGiflibImage> OwnImages(const TGIFImage& Gif)
{
    std::vector<TGiflibImage> Out;
    for (const auto& Sub : Gif.ImageList()) {
        if (Sub->Empty())
            continue;
        TGiflibImage G{Sub->Left(), Sub->Top(), Sub->Width(), Sub->Height(), Sub->Data(), {}};
        const auto Entries = Sub->ActiveColorMap().Entries();
        G.Colors.assign(Entries.begin(), Entries.end());
        G.Colors.resize(Entries.empty() ? 0 : std::size_t(1) << ColorTableBits(int(Entries.size())));
        Out.push_back(std::move(G));
    }
    return Out;
}

void ExpectSameImages(const std::vector<TGiflibImage>& Ours, const std::vector<TGiflibImage>& Theirs,
                      const std::string& What)
{
    ASSERT_EQ(Ours.size(), Theirs.size()) << What;
    for (std::size_t I = 0; I < Ours.size(); ++I) {
        EXPECT_EQ(Ours[I].Left, Theirs[I].Left) << What << " image " << I;
        EXPECT_EQ(Ours[I].Top, Theirs[I].Top) << What << " image " << I;
        EXPECT_EQ(Ours[I].Width, Theirs[I].Width) << What << " image " << I;
        EXPECT_EQ(Ours[I].Height, Theirs[I].Height) << What << " image " << I;
        EXPECT_TRUE(Ours[I].Raster == Theirs[I].Raster) << What << " image " << I << ": pixels differ";
        EXPECT_TRUE(Ours[I].Colors == Theirs[I].Colors) << What << " image " << I << ": colour tables differ";
    }
}

}  // namespace

TEST(GifCorpus, ManifestIsThere)
{
    ASSERT_TRUE(std::filesystem::exists(CorpusDir / "MANIFEST.tsv"))
        << "the GIF corpus is expected at " << CorpusDir << " (set LOOMSTEP_CORPUS_DIR)";
    EXPECT_GT(Manifest().size(), 300u);
}

TEST(GifCorpus, EveryFileReadsOrFailsCleanly)
{
    for (const auto& Row : Manifest()) {
        TGIFImage Gif;
        const std::string Error = ReadError(CorpusDir / "gif" / Row.File, Gif);
        if (Row.Expected == "invalid-must-error") {
            if (AcceptedInvalid.contains(Row.File))
                EXPECT_EQ(Error, "") << Row.File << " (" << AcceptedInvalid.at(Row.File) << ")";
            else
                EXPECT_TRUE(CodecMessages.contains(Error)) << Row.File << ": \"" << Error << "\"";
        } else if (RefusedValid.contains(Row.File)) {
            EXPECT_EQ(Error, "Premature end of data") << Row.File << " (" << RefusedValid.at(Row.File) << ")";
        } else {
            EXPECT_EQ(Error, "") << Row.File << " (" << Row.Expected << ")";
        }
    }
}

// Our reading of every file giflib also reads, image by image, and the file our writer makes of
// it, read by giflib: same pixels, same colour tables.
TEST(GifCorpus, ReaderAndWriterAgreeWithGiflib)
{
    int Compared = 0;
    for (const auto& Row : Manifest()) {
        const auto Path = CorpusDir / "gif" / Row.File;
        TGIFImage Gif;
        if (!ReadError(Path, Gif).empty())
            continue;
        const auto Ours = OwnImages(Gif);
        // giflib refuses truncated and broken data that the codec keeps: compare where both read.
        if (Row.Expected == "valid")
            if (const auto Theirs = GiflibDecode(ReadFileBytes(Path)))
                ExpectSameImages(Ours, *Theirs, Row.File + " as read");

        if (Gif.ImageCount() == 0) {
            // Nothing to write: the writer refuses a file without blocks.
            EXPECT_THROW((void)Gif.SaveToBytes(), EGIFError) << Row.File;
            continue;
        }
        const auto Written = Gif.SaveToBytes();
        if (Ours.empty() || HasEmptyComment(Gif))
            continue;  // giflib refuses a file without images
        const auto Theirs = GiflibDecode(Written);
        ASSERT_TRUE(Theirs.has_value()) << Row.File << ": giflib cannot read what we wrote";
        ExpectSameImages(Ours, *Theirs, Row.File + " as written");
        ++Compared;
    }
    EXPECT_GT(Compared, 250);
}

// Leaving the codes in the bytes read and decoding them on demand gives every file the same
// outcome as decoding while reading: the same error, or the same images with the same warnings.
TEST(GifCorpus, DeferredDecodingReadsWhatReadingAtOnceReads)
{
    struct TOutcome {
        std::string Error;
        std::vector<std::string> Warnings;
        std::vector<std::vector<std::uint8_t>> Pixels;
        std::vector<char> Empty;
    };
    auto Read = [](const std::vector<std::uint8_t>& Bytes, bool Deferred) {
        TOutcome O;
        TGIFImage Gif;
        Gif.DeferDecoding = Deferred;
        Gif.OnWarning = [&](TGIFSeverity, const std::string& M) { O.Warnings.push_back(M); };
        try {
            Gif.LoadFromBytes(Bytes);
            for (const auto& Sub : Gif.ImageList()) {
                O.Empty.push_back(Sub->Empty());
                O.Pixels.push_back(Sub->Data());
            }
        } catch (const EGIFError& E) {
            // Deferred, wrong codes fail when the pixels are asked for, not while reading.
            O.Error = E.what();
            O.Warnings.clear();  // the images decoded before the failure differ in number
            O.Empty.clear();
            O.Pixels.clear();
        }
        // Decoding later moves a decoding warning behind the reading warnings of later images.
        std::sort(O.Warnings.begin(), O.Warnings.end());
        return O;
    };
    int Deferred = 0;
    for (const auto& Row : Manifest()) {
        const auto Bytes = ReadFileBytes(CorpusDir / "gif" / Row.File);
        const TOutcome AtOnce = Read(Bytes, false);
        const TOutcome Later = Read(Bytes, true);
        EXPECT_EQ(Later.Error, AtOnce.Error) << Row.File;
        EXPECT_EQ(Later.Warnings, AtOnce.Warnings) << Row.File;
        EXPECT_EQ(Later.Empty, AtOnce.Empty) << Row.File;
        EXPECT_TRUE(Later.Pixels == AtOnce.Pixels) << Row.File << ": pixels differ";
        Deferred += AtOnce.Error.empty() && !AtOnce.Pixels.empty();
    }
    EXPECT_GT(Deferred, 250);
}
