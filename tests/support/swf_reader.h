/*
 * Parses uncompressed SWF bytes on its own terms: the header, then every tag through End. A
 * mismatch is recorded as a GoogleTest expectation failure, and a read past the end throws from
 * at().
 */
#pragma once

// A reading of SWF files for tests that shares nothing with our writer: header fields and tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace loomstep::test {

using TBytes = std::vector<std::uint8_t>;

struct TSwfTag {
    int Code;
    TBytes Body;
};
struct TSwfFile {
    int Version = 0;
    std::uint32_t Length = 0;
    int FrameRate = 0;  // 8.8
    int FrameCount = 0;
    std::vector<TSwfTag> Tags;
    int Count(int Code) const
    {
        return int(std::count_if(Tags.begin(), Tags.end(), [&](const TSwfTag& T) { return T.Code == Code; }));
    }
};

inline unsigned Le16(const TBytes& B, std::size_t At) { return unsigned(B.at(At)) | unsigned(B.at(At + 1)) << 8; }
inline std::uint32_t Le32(const TBytes& B, std::size_t At) { return Le16(B, At) | std::uint32_t(Le16(B, At + 2)) << 16; }

inline TSwfFile ReadSwf(const TBytes& B)
{
    TSwfFile F;
    EXPECT_EQ(std::string(B.begin(), B.begin() + 3), "FWS");
    F.Version = B.at(3);
    F.Length = Le32(B, 4);
    const int Nbits = B.at(8) >> 3;
    // The frame rectangle is a 5-bit Nbits and four fields of Nbits, rounded up to bytes: Nbits 15
    // gives 65 bits, 9 bytes, so the frame rate is at byte 17.
    std::size_t At = 8 + std::size_t((5 + 4 * Nbits + 7) / 8);
    F.FrameRate = int(Le16(B, At));
    F.FrameCount = int(Le16(B, At + 2));
    At += 4;
    for (;;) {
        const unsigned Head = Le16(B, At);
        At += 2;
        // The low 6 bits hold the length, with 0x3F meaning a 32-bit length follows; the upper 10
        // bits are the tag code.
        std::size_t Len = Head & 0x3F;
        if (Len == 0x3F) {
            Len = Le32(B, At);
            At += 4;
        }
        F.Tags.push_back({int(Head >> 6), TBytes(B.begin() + std::ptrdiff_t(At), B.begin() + std::ptrdiff_t(At + Len))});
        At += Len;
        // The End tag is kept in Tags before the loop stops.
        if ((Head >> 6) == 0)
            break;
    }
    EXPECT_EQ(At, B.size()) << "bytes after the End tag";
    return F;
}

enum { tEnd = 0, tShowFrame = 1, tDefineShape = 2, tDoAction = 12, tDefineSound = 14, tStartSound = 15,
       tPlaceObject2 = 26, tDefineButton2 = 34, tDefineBitsLossless2 = 36 };

}  // namespace loomstep::test
