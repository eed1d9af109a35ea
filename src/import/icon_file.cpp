/*
 * Turns ICO and CUR bytes into images and picks which one to show. ReadIconDirectory checks the
 * header, keeps only entries whose data lies inside the bytes, and works out each entry's colour
 * depth. LoadIconImages rewraps each kept entry as a one-image icon, decodes it with Qt's ico
 * reader, and drops images that fail. IconOrder gives a display order, and DefaultIconRow and
 * BestSizeFitRow pick a row of that order, so both need the same Images and Order.
 */
#include "icon_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <numeric>

namespace loomstep {

namespace {

// Little-endian value of Bytes bytes (at most 4) starting at At; the caller must have checked that
// they lie within B.
std::uint32_t Le(std::span<const std::uint8_t> B, std::size_t At, int Bytes)
{
    std::uint32_t V = 0;
    for (int I = 0; I < Bytes; ++I) V |= std::uint32_t(B[At + std::size_t(I)]) << (8 * I);
    return V;
}

// The depth the image data declares: a PNG's bit depth times its channels, a bitmap's bit count.
int DataDepth(std::span<const std::uint8_t> Data)
{
    static const std::uint8_t Png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (Data.size() >= 26 && std::equal(Png, Png + 8, Data.begin())) {
        // The PNG header chunk's bit depth and colour type sit at fixed places after the
        // signature; colour type 6 (four channels) at depth 8 gives 32.
        const int Bits = Data[24];
        switch (Data[25]) {
        case 0: return Bits;
        case 2: return Bits * 3;
        case 3: return Bits;
        case 4: return Bits * 2;
        case 6: return Bits * 4;
        default: return 0;
        }
    }
    // Otherwise, a bitmap header whose size field is at least 16 holds its bit count at offset 14;
    // anything else gives 0 so the caller falls back.
    if (Data.size() >= 16 && Le(Data, 0, 4) >= 16) return int(Le(Data, 14, 2));
    return 0;
}

}  // namespace

std::vector<TIconDirEntry> ReadIconDirectory(std::span<const std::uint8_t> Bytes)
{
    std::vector<TIconDirEntry> Out;
    if (Bytes.size() < 6 || Le(Bytes, 0, 2) != 0) return Out;
    const std::uint32_t Type = Le(Bytes, 2, 2);
    if (Type != 1 && Type != 2) return Out;
    const std::size_t Count = Le(Bytes, 4, 2);
    // Data may not begin inside the directory. A truncated directory stops the loop below but
    // keeps the entries already read.
    const std::size_t DirEnd = 6 + 16 * Count;
    for (std::size_t I = 0; I < Count; ++I) {
        const std::size_t At = 6 + 16 * I;
        if (At + 16 > Bytes.size()) break;
        TIconDirEntry E;
        E.EntryAt = At;
        E.Width = Bytes[At];
        E.Height = Bytes[At + 1];
        const int Colors = Bytes[At + 2];
        E.Size = Le(Bytes, At + 8, 4);
        E.Offset = Le(Bytes, At + 12, 4);
        // Checked in 64 bits: offset and size come from the file.
        if (E.Size == 0 || E.Offset < DirEnd || std::uint64_t(E.Offset) + E.Size > Bytes.size()) continue;
        E.BitCount = DataDepth(Bytes.subspan(E.Offset, E.Size));
        // Only an icon's directory holds a bit count here; a cursor's holds its hot spot.
        if (E.BitCount == 0 && Type == 1) E.BitCount = int(Le(Bytes, At + 6, 2));
        // From the colour count: the smallest power of two that covers it, so 16 colours step
        // through 1, 2 and 3 to reach 4 bits.
        if (E.BitCount == 0 && Colors > 0) {
            E.BitCount = 1;
            while ((1 << E.BitCount) < Colors) ++E.BitCount;
        }
        Out.push_back(E);
    }
    return Out;
}

std::vector<TIconImage> LoadIconImages(std::span<const std::uint8_t> Bytes)
{
    std::vector<TIconImage> Out;
    const auto Entries = ReadIconDirectory(Bytes);
    for (const TIconDirEntry& E : Entries) {
        // Each image is read on its own as a one-image icon, so a damaged one spoils no other.
        QByteArray One(22, '\0');
        // The header is 6 bytes plus one 16-byte entry, 22 in all: type 1 (icon), count 1, the
        // first 12 bytes of the original entry, then the depth found above and a data offset of
        // 22, just after the header.
        One[2] = 1;
        One[4] = 1;
        const std::size_t Src = E.EntryAt;
        for (int B = 0; B < 12; ++B) One[6 + B] = char(Bytes[Src + std::size_t(B)]);
        One[6 + 2 + 2] = 1;  // a cursor's hot spot would read as planes; an icon's are 1
        One[6 + 2 + 3] = 0;
        One[6 + 6] = char(E.BitCount & 0xFF);
        One[6 + 7] = char(E.BitCount >> 8);
        const std::uint32_t Offset = 22;
        for (int B = 0; B < 4; ++B) One[18 + B] = char(Offset >> (8 * B));
        One.append(reinterpret_cast<const char*>(Bytes.data() + E.Offset), qsizetype(E.Size));
        QBuffer Buffer(&One);
        Buffer.open(QIODevice::ReadOnly);
        QImageReader Reader(&Buffer, "ico");
        QImage Image = Reader.read();
        if (Image.isNull()) continue;
        // When no depth was found, the decoded image's own depth stands in.
        Out.push_back({Image.convertToFormat(QImage::Format_ARGB32), E.BitCount ? E.BitCount : Image.depth()});
    }
    return Out;
}

std::vector<TIconImage> LoadIconImages(const std::filesystem::path& FileName)
{
    QFile F(QString::fromStdString(FileName.string()));
    if (!F.open(QIODevice::ReadOnly)) return {};
    const QByteArray Bytes = F.readAll();
    return LoadIconImages(std::span(reinterpret_cast<const std::uint8_t*>(Bytes.constData()), std::size_t(Bytes.size())));
}

std::vector<int> IconOrder(const std::vector<TIconImage>& Images)
{
    std::vector<int> Order(Images.size());
    std::iota(Order.begin(), Order.end(), 0);
    // The sort is stable, so images of equal depth and height keep file order.
    std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
        const TIconImage& X = Images[std::size_t(A)];
        const TIconImage& Y = Images[std::size_t(B)];
        if (X.Depth != Y.Depth) return X.Depth > Y.Depth;
        return X.Height() < Y.Height();
    });
    return Order;
}

int DefaultIconRow(const std::vector<TIconImage>& Images, const std::vector<int>& Order, int Current)
{
    if (Order.empty()) return -1;
    int Row = std::clamp(Current, 0, int(Order.size()) - 1);
    int LimitW = 0, LimitH = 0;
    // The limits start at the largest sides, so the first 32-bit row always qualifies.
    for (const TIconImage& I : Images) {
        LimitW = std::max(LimitW, I.Width());
        LimitH = std::max(LimitH, I.Height());
    }
    for (std::size_t R = 0; R < Order.size(); ++R) {
        const TIconImage& I = Images[std::size_t(Order[R])];
        // Each qualifying row tightens the limits, so with 32-bit heights 16, 32, 48 in order, 16
        // wins and the others are too large. Current is kept only when no row is 32-bit.
        if (I.Depth == 32 && I.Width() <= LimitW && I.Height() <= LimitH) {
            Row = int(R);
            LimitW = I.Width();
            LimitH = I.Height();
        }
    }
    return Row;
}

int BestSizeFitRow(const std::vector<TIconImage>& Images, const std::vector<int>& Order, int Size)
{
    if (Order.empty()) return -1;
    // Row 0 is the starting choice even when it does not fit Size. With Size 32 and rows 16, 32,
    // 48 of one depth, 32 replaces 16 and 48 is too large.
    int Row = 0;
    for (std::size_t R = 1; R < Order.size(); ++R) {
        const TIconImage& I = Images[std::size_t(Order[R])];
        const TIconImage& C = Images[std::size_t(Order[std::size_t(Row)])];
        if (I.Width() <= Size && I.Height() <= Size && I.Width() > C.Width() && I.Height() > C.Height()) Row = int(R);
    }
    return Row;
}

}  // namespace loomstep
