// Every valid file of the shared corpus opened as the editor opens it, frame by frame against
// Pillow's composed frames (reference.tsv). Where Loomstep's rules differ from Pillow's the file
// is listed below with the rule; every other file must match exactly.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <QImage>

#include <fstream>
#include <optional>
#include <set>
#include <map>
#include <sstream>

#include "editable_image.h"
#include "gif_error.h"

using namespace loomstep;

namespace {

const std::filesystem::path CorpusDir = LOOMSTEP_CORPUS_DIR;

// One row of reference.tsv. Width and Height are the reference screen size; the test only prints
// them in the mismatch message and never compares them.
struct TReference {
    std::string File;
    std::string Expected;
    int Width = 0, Height = 0;
    std::vector<std::string> Frames;  // SHA-256 of each frame as RGBA, fully transparent pixels black
};

// Reads reference.tsv and returns one row per line, after the header. Fields are split on tabs,
// and the ninth field holds the frame hashes separated by ';'. If the file is missing, the first
// getline fails and the result is empty.
std::vector<TReference> References()
{
    std::ifstream In(CorpusDir / "reference.tsv");
    std::string Line;
    // The first line is the column header, so it is read and dropped.
    std::getline(In, Line);
    std::vector<TReference> Rows;
    while (std::getline(In, Line)) {
        std::vector<std::string> F;
        std::istringstream S(Line);
        for (std::string Field; std::getline(S, Field, '\t');)
            F.push_back(Field);
        // A line with fewer than nine fields cannot carry the hash list, so it is skipped rather
        // than read past the end.
        if (F.size() < 9)
            continue;
        // Fields 4 to 7 are never read. std::stoi throws on a non-numeric size, and that ends the
        // whole test.
        TReference R{F[0], F[1], std::stoi(F[2]), std::stoi(F[3]), {}};
        std::istringstream H(F[8]);
        // An empty hash field yields no hashes, so that row expects zero frames.
        for (std::string Hash; std::getline(H, Hash, ';');)
            R.Frames.push_back(Hash);
        Rows.push_back(std::move(R));
    }
    return Rows;
}

// Feeding the hash one row at a time gives the same digest as hashing the whole R,G,B,A buffer at
// once. Components are taken exactly as stored: nothing here blacks out transparent pixels, so a
// frame matches only if its fully transparent pixels are already zero.
std::string FrameHash(const TBitmap32& B)
{
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    // The row buffer is reused for every row. Its size is computed in size_t so that Width * 4
    // cannot overflow int.
    std::vector<char> Row(std::size_t(B.Width()) * 4);
    for (int Y = 0; Y < B.Height(); ++Y) {
        const TColor32* P = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X) {
            Row[std::size_t(X) * 4 + 0] = char(RedComponent(P[X]));
            Row[std::size_t(X) * 4 + 1] = char(GreenComponent(P[X]));
            Row[std::size_t(X) * 4 + 2] = char(BlueComponent(P[X]));
            Row[std::size_t(X) * 4 + 3] = char(AlphaComponent(P[X]));
        }
        Hash.addData(QByteArrayView(Row.data(), qsizetype(Row.size())));
    }
    // toHex gives lowercase digits, so the hashes in reference.tsv must be lowercase hex to
    // compare equal.
    return Hash.result().toHex().toStdString();
}

// Files where Loomstep's rules and Pillow 9.4 part ways, with the rule.
const std::map<std::string, std::string> DifferentFromPillow = [] {
    // The map is built once by an immediately called lambda. Add assigns rather than inserts, so a
    // file named twice keeps the later reason.
    std::map<std::string, std::string> M;
    auto Add = [&](std::initializer_list<const char*> Files, const char* Why) {
        for (const char* F : Files)
            M[F] = Why;
    };
    Add({"gifsicle-003-x.gif", "imagers-border_touching_layers.gif", "libgd-conf-valid-small_frame_big_canvas.gif",
         "libgd-conf-valid-overlapping_frames.gif", "libgd-conf-valid-dispose_none.gif",
         "libgd-conf-valid-dispose_unspecified.gif", "suite-image-inside-bg.gif", "suite-images-combine.gif",
         "suite-high-color.gif", "suite-missing-pixels.gif", "wuffs-art-metadata-empty.gif",
         "wuffs-art-metadata-full.gif", "wuffs-art-multiple-loop-counts.gif", "wuffs-art-small-frame-interlaced.gif"},
        "the canvas starts transparent where Pillow fills it with the background colour");
    Add({"pillow-dispose_bgnd.gif", "pillow-dispose_bgnd_rgba.gif", "peterdn-animated_transparent_loop.gif",
         "libgd-conf-valid-dispose_background.gif", "suite-dispose-restore-background.gif",
         "imagers-issue_1455_undersized.gif", "wuffs-art-background-color.gif"},
        "restoring to the background leaves the area transparent, Pillow paints the background colour");
    Add({"peterdn-animated_transparent_loop_frames_out_of_bounds.gif", "pillow-test_extents.gif",
         "suite-image-outside-bg.gif", "suite-image-overlap-bg.gif", "wuffs-art-frame-out-of-bounds.gif"},
        "the screen grows to hold every image");
    Add({"libgd-conf-valid-dispose_previous.gif"}, "restoring before the first frame restores the empty canvas");
    Add({"suite-invalid-colors.gif", "libgd-unitialized_memory_read.gif"},
        "indexes past the colour table show entry 0, Pillow shows grey");
    Add({"pillow-background_outside_palette.gif", "pillow-no_palette_with_transparency_after_rgb.gif"},
        "Pillow 9.4 fails on the second frame");
    Add({"pillow-issue_2811.gif", "suite-max-codes.gif"}, "a minimum code size above 8 is taken as 8");
    Add({"gifsicle-007-x.gif", "libgd-gif_nocolormaps.gif", "pillow-no_palette.gif", "pillow-no_palette_after_rgb.gif",
         "wuffs-art-empty-palette.gif"},
        "no colour table at all: \"Color table is empty\"");
    Add({"suite-image-zero-height.gif", "suite-image-zero-size.gif"},
        "a local table flag with no table before the end: \"Premature end of data\"");
    Add({"libgd-conf-invalid-truncated_lzw.gif", "wuffs-art-pixel-data-none.gif", "wuffs-art-pixel-data-not-enough.gif",
         "wuffs-hippopotamus.interlaced.truncated.gif", "suite-image-zero-width.gif", "wuffs-art-zero-width-frame.gif"},
        "data cut short keeps what was decoded, where Pillow gives no frame");
    Add({"pillow-test_extents_transparency.gif"}, "an unknown block (a second header) ends the blocks");
    return M;
}();

}  // namespace

// Every file whose frames differ, or which fails to load, goes into Mismatches. The check then
// runs both ways: each mismatch must be on the DifferentFromPillow list, and each listed file must
// still mismatch. The list can therefore neither hide a new difference nor go stale.
TEST(CorpusRender, FramesMatchPillowWhereTheRulesAgree)
{
    std::map<std::string, std::string> Mismatches;
    int Matched = 0;
    for (const auto& R : References()) {
        TEditableImage Doc;
        try {
            // A load failure is recorded as a mismatch. Listed rules such as "Color table is
            // empty" are therefore met by the exception message rather than by frames.
            Doc.LoadFromFile(CorpusDir / "gif" / R.File);
        } catch (const std::exception& E) {
            Mismatches[R.File] = std::string("error: ") + E.what();
            continue;
        }
        std::vector<std::string> Ours;
        // Each frame's pixels are hashed from a copy of its picture.
        for (const auto& F : Doc.Frames)
            Ours.push_back(FrameHash(F.B.Copy()));
        // Comparing the whole vectors checks the frame count and the frame order as well as the
        // pixels.
        if (Ours == R.Frames) {
            ++Matched;
            continue;
        }
        std::ostringstream Why;
        Why << Ours.size() << " vs " << R.Frames.size() << " frames, " << Doc.ScreenWidth << "x" << Doc.ScreenHeight
            << " vs " << R.Width << "x" << R.Height << ", differing:";
        // Only indices present in both lists are named; extra or missing frames show up in the two
        // counts. For example, 3 frames against 4 reports at most indices 0 to 2.
        for (std::size_t I = 0; I < std::min(Ours.size(), R.Frames.size()); ++I)
            if (Ours[I] != R.Frames[I])
                Why << ' ' << I;
        Mismatches[R.File] = Why.str();
    }
    // A mismatch on an unlisted file fails, and the message gives the file and its reason.
    for (const auto& [File, Why] : Mismatches)
        EXPECT_TRUE(DifferentFromPillow.contains(File)) << File << ": " << Why;
    // A listed file that now matches also fails, so the list shrinks as the rules come to agree.
    for (const auto& [File, Rule] : DifferentFromPillow)
        EXPECT_TRUE(Mismatches.contains(File)) << File << " now matches Pillow; drop it from the list (" << Rule << ")";
    // If reference.tsv were missing or empty, both loops above would pass with nothing checked;
    // this floor catches that case.
    EXPECT_GT(Matched, 220);
}

namespace {

// A picture as RGBA bytes with fully transparent pixels black, for comparing renderings.
std::vector<std::uint8_t> Normalised(const TBitmap32& B)
{
    // Space is reserved for four bytes per pixel, computed in size_t.
    std::vector<std::uint8_t> Out;
    Out.reserve(std::size_t(B.Width()) * std::size_t(B.Height()) * 4);
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
            // Fully transparent pixels become 0, so pictures that differ only in the colour hidden
            // under alpha 0 compare equal.
            const TColor32 P = AlphaComponent(B.Pixel(X, Y)) == 0 ? 0 : B.Pixel(X, Y);
            Out.insert(Out.end(), {RedComponent(P), GreenComponent(P), BlueComponent(P), AlphaComponent(P)});
        }
    return Out;
}

// Returns nullopt when Qt cannot load the file, whether it is missing or unreadable, so that
// expectation is dropped.
std::optional<TBitmap32> ReadPng(const std::filesystem::path& Path)
{
    QImage Image(QString::fromStdString(Path.string()));
    if (Image.isNull())
        return std::nullopt;
    TBitmap32 B;
    B.Assign(Image);
    return B;
}

// The file is raw pixels in R,G,B,A byte order, row by row. Any length other than W * H * 4 gives
// nullopt. When W or H is 0, a missing file reads as zero bytes and yields an empty bitmap.
std::optional<TBitmap32> ReadRgba(const std::filesystem::path& Path, int W, int H)
{
    std::ifstream In(Path, std::ios::binary);
    // The extra parentheses keep this a variable declaration rather than a function declaration.
    std::vector<unsigned char> Bytes((std::istreambuf_iterator<char>(In)), {});
    if (Bytes.size() != std::size_t(W) * std::size_t(H) * 4)
        return std::nullopt;
    TBitmap32 B(W, H);
    for (std::size_t I = 0; I < Bytes.size() / 4; ++I)
        B.Bits()[I] = Color32(Bytes[I * 4], Bytes[I * 4 + 1], Bytes[I * 4 + 2], Bytes[I * 4 + 3]);
    return B;
}

// Keys are stored as "section.key". Only lines with " = ", spaces included, give values, and other
// lines are ignored. A repeated key keeps its last value.
std::map<std::string, std::string> ReadIni(const std::filesystem::path& Path)
{
    std::map<std::string, std::string> Values;  // "section.key" -> value
    std::ifstream In(Path);
    std::string Section, Line;
    while (std::getline(In, Line)) {
        if (Line.starts_with("[")) {
            // When the closing bracket is missing, find gives npos and the section becomes the
            // rest of the line.
            Section = Line.substr(1, Line.find(']') - 1);
        } else if (const auto Eq = Line.find(" = "); Eq != std::string::npos) {
            Values[Section + "." + Line.substr(0, Eq)] = Line.substr(Eq + 3);
        }
    }
    return Values;
}

// The expected frames shipped with the corpus: (file, frame index, picture). Suite frames are
// displayed frames, so for files whose images merge they are compared only as the last frame.
struct TExpectation {
    std::string File;
    // -1 is resolved to Count - 1 of the opened document.
    int Frame;  // -1: the last frame
    TBitmap32 Picture;
};

// Suite files whose images merge into fewer displayed frames (no graphic control, or delay 0).
const std::set<std::string> MergingSuiteFiles = {
    "suite-animation-multi-image.gif", "suite-animation-multi-image-explicit-zero-delay.gif",
    "suite-images-combine.gif",         "suite-images-overlap.gif",
    "suite-high-color.gif",             "suite-dispose-restore-previous.gif",
};

// Gathers the expected frames from three sources, each with its own naming: the suite .conf files,
// the peterdn PNGs and the imagers frame-0 PNGs. An expectation whose picture cannot be read is
// silently left out.
std::vector<TExpectation> ShippedExpectations()
{
    std::vector<TExpectation> Out;
    const auto Expected = CorpusDir / "expected";
    for (const auto& E : std::filesystem::directory_iterator(Expected / "suite")) {
        if (E.path().extension() != ".conf")
            continue;
        auto Ini = ReadIni(E.path());
        // operator[] gives an empty string for a missing key, so a .conf without input names just
        // "suite-".
        const std::string File = "suite-" + Ini["config.input"];
        // atoi gives 0 for a missing size, and only a zero-byte pixel file then satisfies
        // ReadRgba.
        const int W = std::atoi(Ini["config.width"].c_str()), H = std::atoi(Ini["config.height"].c_str());
        std::vector<std::string> Frames;
        std::istringstream S(Ini["config.frames"]);
        for (std::string F; std::getline(S, F, ',');)
            Frames.push_back(F);
        for (std::size_t I = 0; I < Frames.size(); ++I) {
            std::optional<TBitmap32> P;
            if (Ini.contains(Frames[I] + ".pixels"))
                P = ReadRgba(Expected / "suite" / Ini[Frames[I] + ".pixels"], W, H);
            else if (Ini.contains(Frames[I] + ".image"))
                P = ReadPng(Expected / "suite" / Ini[Frames[I] + ".image"]);
            // Where images merge into one displayed frame only the last frame lines up.
            const bool Last = I + 1 == Frames.size();
            // For a merging file only the last listed frame is kept, and it is stored as -1. Its
            // position in the suite's list therefore never has to equal the document's frame
            // index.
            if (P && (Last || !MergingSuiteFiles.contains(File)))
                Out.push_back({File, Last ? -1 : int(I), *P});
        }
    }
    for (const auto& E : std::filesystem::directory_iterator(Expected / "peterdn")) {
        const std::string Name = E.path().stem().string();  // peterdn-<name>-<N>, or peterdn-<still>
        const auto Dash = Name.rfind('-');
        // A stem is numbered when everything after its last dash is a digit. For example,
        // "peterdn-loop-3" becomes file "peterdn-loop.gif", frame 3, while "peterdn-still" becomes
        // "peterdn-still.gif", frame 0.
        const bool Numbered = Name.find_first_not_of("0123456789", Dash + 1) == std::string::npos;
        if (auto P = ReadPng(E.path()))
            Out.push_back({Numbered ? Name.substr(0, Dash) + ".gif" : Name + ".gif",
                           Numbered ? std::stoi(Name.substr(Dash + 1)) : 0, *P});
    }
    for (const auto& E : std::filesystem::directory_iterator(Expected / "imagers")) {
        const std::string Name = E.path().filename().string();  // imagers-<name>.frame0.png
        if (auto P = ReadPng(E.path()))
            Out.push_back({Name.substr(0, Name.find(".frame0")) + ".gif", 0, *P});
    }
    // Files kept once under another source's prefix.
    for (auto& E : Out)
        if (!std::filesystem::exists(CorpusDir / "gif" / E.File)) {
            // The tail keeps the name from its first dash on. Any file in gif/ ending with that
            // tail takes the expectation; with several matches, the one found last in directory
            // order wins.
            const std::string Tail = E.File.substr(E.File.find('-'));
            for (const auto& G : std::filesystem::directory_iterator(CorpusDir / "gif"))
                if (G.path().filename().string().ends_with(Tail))
                    E.File = G.path().filename().string();
        }
    return Out;
}

}  // namespace

// Mismatch reasons are appended per file, because a file can have several expectations.
TEST(CorpusRender, FramesMatchTheExpectationsShippedWithTheCorpus)
{
    int Compared = 0;
    std::map<std::string, std::string> Mismatches;
    for (const auto& E : ShippedExpectations()) {
        TEditableImage Doc;
        try {
            Doc.LoadFromFile(CorpusDir / "gif" / E.File);
        } catch (const std::exception& Ex) {
            Mismatches[E.File] += std::string(" error: ") + Ex.what();
            continue;
        }
        // For example, -1 with 5 frames compares frame 4. A document with no frames gives -1,
        // which fails the range check below.
        const int K = E.Frame < 0 ? Doc.Count - 1 : E.Frame;
        if (K < 0 || K >= Doc.Count) {
            Mismatches[E.File] += " no frame " + std::to_string(E.Frame);
            continue;
        }
        ++Compared;
        // Both sides are normalised first, because the PNG and RGBA expectations may carry any
        // colour under alpha 0.
        if (Normalised(Doc.Frames[std::size_t(K)].B.Copy()) != Normalised(E.Picture))
            Mismatches[E.File] += " frame " + std::to_string(E.Frame);
    }
    // The same two-way check as in the Pillow test, with the rules that part from these
    // expectations.
    const std::map<std::string, std::string> ByRule = {
        {"imagers-issue_1455_oversized.gif", "the screen grows to hold every image"},
        {"imagers-oob.gif", "the screen grows to hold every image"},
        {"peterdn-animated_transparent_loop_frames_out_of_bounds.gif", "the screen grows to hold every image"},
        {"suite-image-outside-bg.gif", "the screen grows to hold every image"},
        {"suite-image-overlap-bg.gif", "the screen grows to hold every image"},
        {"suite-image-zero-width.gif", "pixels the data never reaches are drawn with index 0"},
        {"suite-max-codes.gif", "a minimum code size above 8 is taken as 8"},
        {"suite-no-data.gif", "a file without images opens without frames"},
        {"suite-image-zero-height.gif", "a local table flag with no table before the end: \"Premature end of data\""},
        {"suite-image-zero-size.gif", "a local table flag with no table before the end: \"Premature end of data\""},
    };
    for (const auto& [File, Why] : Mismatches)
        EXPECT_TRUE(ByRule.contains(File)) << File << ":" << Why;
    for (const auto& [File, Rule] : ByRule)
        EXPECT_TRUE(Mismatches.contains(File)) << File << " now matches; drop it from the list (" << Rule << ")";
    // This floor guards against expected/ being empty or unreadable, which would let both loops
    // pass.
    EXPECT_GT(Compared, 140);
}
