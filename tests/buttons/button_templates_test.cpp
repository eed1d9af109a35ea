/*
 * Checks the reader of .cbn button category files for format versions 1 to 4, using one stored
 * file per version, byte-patched copies and the shipped categories. ReadButtonCategory returns a
 * TButtonCategory carrying Version, Templates and an Error string. Every test reads Error to tell
 * success from failure, and malformed input must give no templates at all together with a
 * non-empty Error. LoadButtonCategory then turns a parsed category into the buttons of a
 * TMenuEditor gallery.
 */
#include "button_templates.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <filesystem>
#include <fstream>


namespace loomstep {
namespace {

// Reads the whole file for that version into memory. If the file cannot be opened, the iterators
// yield nothing and the result is empty.
std::vector<std::uint8_t> Fixture(int Version)
{
    const auto Path = std::filesystem::path(LOOMSTEP_BUTTON_FIXTURE_DIR) / ("version" + std::to_string(Version) + ".cbn");
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

TEST(ButtonCategory, Version1TransparentColoursPerState)
{
    const TButtonCategory C = ReadButtonCategory(Fixture(1));
    ASSERT_EQ(C.Error, "");
    EXPECT_EQ(C.Version, 1);
    ASSERT_EQ(C.Templates.size(), 2u);
    // FixedHeight is 30 for the version 1 file and 38 for versions 2 to 4.
    EXPECT_EQ(C.FixedHeight(), 30);
    // Flag 0: white stays opaque; EX and EY apply to both sides.
    const auto& Plain = C.Templates[0];
    EXPECT_EQ(Plain.States[0].Pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Plain.Ex1, 2);
    EXPECT_EQ(Plain.Ex2, 2);
    EXPECT_EQ(Plain.Ey1, 3);
    EXPECT_EQ(Plain.Ey2, 3);
    // Row 0 holds magenta, green, blue: each state clears only its own key, colour kept.
    const auto& Keyed = C.Templates[1];
    // Row S is state S. Only column S loses its alpha (top byte 00) while its RGB stays, and the
    // other two columns stay opaque.
    const TColor32 Expected[3][3] = {{0x00FF00FF, 0xFF00FF00, 0xFF0000FF},
                                     {0xFFFF00FF, 0x0000FF00, 0xFF0000FF},
                                     {0xFFFF00FF, 0xFF00FF00, 0x000000FF}};
    for (int S = 0; S < 3; ++S)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(Keyed.States[std::size_t(S)].Pixel(X, 0), Expected[S][X]) << S << X;
    // The next row holds no key colour, so it stays opaque white.
    EXPECT_EQ(Keyed.States[0].Pixel(0, 1), 0xFFFFFFFFu);
}

TEST(ButtonCategory, Versions2To4)
{
    for (int Version = 2; Version <= 4; ++Version) {
        SCOPED_TRACE(Version);
        const TButtonCategory C = ReadButtonCategory(Fixture(Version));
        ASSERT_EQ(C.Error, "");
        EXPECT_EQ(C.Version, Version);
        ASSERT_EQ(C.Templates.size(), 2u);
        EXPECT_EQ(C.FixedHeight(), 38);
        const auto& T = C.Templates[0];
        // 32-bit pictures keep alpha, bottom-up and top-down alike.
        for (const auto& State : T.States) {
            ASSERT_EQ(State.Width(), 4);
            ASSERT_EQ(State.Height(), 3);
            EXPECT_EQ(State.Pixel(0, 0), 0x80FF0000u);
            EXPECT_EQ(State.Pixel(3, 2), 0xFF0000FFu);
        }
        // The normal state's edges, not the others'.
        EXPECT_EQ(std::vector<int>({T.Ex1, T.Ex2, T.Ey1, T.Ey2}), std::vector<int>({1, 2, 1, 0}));
        for (int S = 0; S < 3; ++S) {
            // Version 2 gives every state a zero caption offset. Versions 3 and 4 give state S the
            // offset (S+1, -(S+1)), so state 2 gets (3,-3).
            const TButtonPoint Ofs = Version == 2 ? TButtonPoint{} : TButtonPoint{S + 1, -(S + 1)};
            EXPECT_EQ(T.CaptionOffsets[std::size_t(S)], Ofs);
        }
        // Other bitmaps come through Qt, opaque.
        EXPECT_EQ(C.Templates[1].States[2].Pixel(4, 4), 0xFF0A141Eu);
    }
}

TEST(ButtonCategory, Version4IgnoresTheByteAfterTheTag)
{
    auto Bytes = Fixture(4);
    // Byte 9 gets three unrelated values, and each must still yield both templates.
    for (const std::uint8_t B : {0x00, 0xFF, 0x43}) {
        Bytes[9] = B;
        EXPECT_EQ(ReadButtonCategory(Bytes).Templates.size(), 2u);
    }
}

// Writes V as four little-endian bytes starting at At; At+3 must lie inside B.
void Put32At(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        B[At + std::size_t(I)] = std::uint8_t(V >> (8 * I));
}

TEST(ButtonCategory, HostileFilesReadAsEmpty)
{
    const auto V3 = Fixture(3);  // tag 9, count 4, then L of the first picture at 13, the picture at 17
    const auto V1 = Fixture(1);  // tag 9, count 4, flag 1, key 4, EX 4, EY 4, picture at 26
    // Where the first picture starts in the version 3 file, per the layout noted on V3. The
    // picture patches below are relative to it.
    const std::size_t Pic = 17;
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TCase> Cases;
    // Takes B by value so each case patches its own copy. Nesting two calls patches two fields.
    const auto Mutated = [](std::vector<std::uint8_t> B, std::size_t At, std::uint32_t V) {
        Put32At(B, At, V);
        return B;
    };
    Cases.push_back({"empty file", {}});
    Cases.push_back({"unknown tag", {'C', 'o', 'o', '9', 'S', 't', 'u', 'f', 'f', 0, 0, 0, 0}});
    Cases.push_back({"count 0x7FFFFFFF", Mutated(V3, 9, 0x7FFFFFFF)});
    Cases.push_back({"negative count", Mutated(V3, 9, 0xFFFFFFFF)});
    Cases.push_back({"length -1", Mutated(V3, 13, 0xFFFFFFFF)});
    Cases.push_back({"length past the end", Mutated(V3, 13, std::uint32_t(V3.size()))});
    // Pic+18 and Pic+22 are the width and height fields of the picture's BMP header.
    Cases.push_back({"height INT_MIN", Mutated(V3, Pic + 22, 0x80000000u)});
    Cases.push_back({"30000 x 30000", Mutated(Mutated(V3, Pic + 18, 30000), Pic + 22, 30000)});
    Cases.push_back({"width 0", Mutated(V3, Pic + 18, 0)});
    Cases.push_back({"more pixels than bytes", Mutated(V3, Pic + 22, 40)});
    // 0xFFFFFFF6 reads as -10 when taken as a signed 32-bit value.
    Cases.push_back({"negative edge", Mutated(V3, Pic + 54 + 48, 0xFFFFFFF6)});
    // Offset 2 into the version 1 picture, which starts at 26, is the BMP bfSize field.
    Cases.push_back({"version 1 bfSize past the end", Mutated(V1, 26 + 2, 0x7FFFFFF0)});
    // EX sits at 18: tag 9 bytes, count to 13, flag to 14, key to 18.
    Cases.push_back({"version 1 negative EX", Mutated(V1, 18, 0x80000000u)});
    auto Truncated = V3;
    // Cutting the last three bytes leaves the final field incomplete.
    Truncated.resize(V3.size() - 3);
    Cases.push_back({"truncated", Truncated});
    auto NotBitmap = V3;
    // Replaces the first byte of the picture's BM signature.
    NotBitmap[Pic] = 'X';
    Cases.push_back({"picture without BM", NotBitmap});
    for (const auto& C : Cases) {
        const TButtonCategory R = ReadButtonCategory(C.Bytes);
        EXPECT_TRUE(R.Templates.empty()) << C.Name;
        EXPECT_NE(R.Error, "") << C.Name;
    }
}

TEST(ButtonCategory, GalleryLoadsTemplatesAtTheFixedSize)
{
    // A 447-wide area with 10-pixel gaps and wrapping. Only the count, selection, caption and
    // bitmap size are checked.
    TBitmap32 Area(447, 100);
    TMenuEditor Set;
    Set.AreaB = &Area;
    Set.ButtonSeparateWidth = Set.ButtonSeparateHeight = 10;
    Set.WrapButtons = true;
    Set.SingleButtonSelection = true;
    LoadButtonCategory(Set, ReadButtonCategory(Fixture(3)));
    ASSERT_EQ(Set.ButtonCount(), 2);
    EXPECT_EQ(Set.SelectedBtns, std::vector<int>{0});
    EXPECT_EQ(Set.Buttons[0].Caption, " ");
    const TBitmap32 *N = nullptr, *O = nullptr, *D = nullptr;
    // The generated bitmaps are 130x38 even though this file's pictures are only 4x3.
    ASSERT_TRUE(Set.GetButtonGeneratedBitmaps(0, &N, &O, &D));
    EXPECT_EQ(N->Width(), 130);
    EXPECT_EQ(N->Height(), 38);
    // A bad file clears the gallery.
    LoadButtonCategory(Set, ReadButtonCategory({}));
    EXPECT_EQ(Set.ButtonCount(), 0);
    EXPECT_TRUE(Set.SelectedBtns.empty());
}

TEST(ButtonCategory, ShippedCategoriesAreSortedAndFitTheGallery)
{
    const auto Files = ButtonCategoryFiles(std::filesystem::path(LOOMSTEP_BUILD_DATA_DIR) / "buttons");
    ASSERT_GE(Files.size(), 4u);
    for (std::size_t I = 1; I < Files.size(); ++I)
        EXPECT_LT(Files[I - 1].filename(), Files[I].filename());
    for (const auto& F : Files) {
        const TButtonCategory C = ReadButtonCategoryFile(F);
        EXPECT_EQ(C.Error, "") << F;
        EXPECT_EQ(C.Version, 3) << F;
        EXPECT_GE(C.Templates.size(), 3u) << F;
        for (const auto& T : C.Templates) {
            // A template's edges must fit inside the 130x38 gallery button.
            EXPECT_LE(T.Ex1 + T.Ex2, 130);
            EXPECT_LE(T.Ey1 + T.Ey2, 38);
            // Three visibly different states, with transparency.
            EXPECT_NE(T.States[0], T.States[1]);
            EXPECT_NE(T.States[0], T.States[2]);
            // The normal state's top-left pixel must be fully transparent (alpha byte 0).
            EXPECT_EQ(T.States[0].Pixel(0, 0) >> 24, 0u);
        }
    }
    // A path that does not exist must give an Error rather than an empty success.
    const TButtonCategory Missing = ReadButtonCategoryFile("/nonexistent/x.cbn");
    EXPECT_NE(Missing.Error, "");
}

}  // namespace
}  // namespace loomstep
