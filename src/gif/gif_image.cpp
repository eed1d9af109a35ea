/*
 * Holds a GIF in memory and reads and writes it. A TGIFImage owns the header (logical screen
 * descriptor and global colour table) and a list of TGIFSubImage frames. Each frame owns its
 * descriptor, its local table, its extensions and its pixel indexes, and keeps a pointer to the
 * first graphic control extension. Loading goes LoadFromStream, DoLoad, then each frame's
 * LoadFromStream, which reads the frame's extensions and then its descriptor and LZW data. The
 * data is decoded at once, or kept coded and decoded on first access when DeferDecoding is set.
 * SaveTo writes the header, codes the frames on up to two threads and hands them in order to a
 * sink, then writes the trailer. Tables, frames and extensions send warnings up to the image's
 * OnWarning through their owner pointers.
 */
#include "gif_image.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <utility>

#include "file_io.h"
#include "gif_error.h"
#include "gif_text.h"
#include "lzw.h"

namespace loomstep {

namespace {

constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;
constexpr std::uint8_t Introducer = TGIFExtension::ExtensionIntroducer;

// A sub-block of text as one line: its bytes up to the first zero byte, as UTF-8 when they are
// valid UTF-8 and as Latin-1 otherwise, so that no byte is lost.
std::string TextLine(std::span<const std::uint8_t> Bytes)
{
    // Stops at the first zero byte: for example the bytes "ab\0cd" give the line "ab".
    const auto Zero = std::find(Bytes.begin(), Bytes.end(), std::uint8_t(0));
    const auto Line = Bytes.first(std::size_t(Zero - Bytes.begin()));
    if (IsValidUtf8(Line))
        return std::string(Line.begin(), Line.end());
    return Latin1ToUtf8(Line);
}

// Lines as sub-blocks of at most 255 bytes, never cutting a UTF-8 sequence; an empty line
// writes nothing.
void WriteTextLines(TGIFWriter& W, const std::vector<std::string>& Lines)
{
    for (const std::string& Line : Lines) {
        std::size_t Start = 0;
        while (Start < Line.size()) {
            std::size_t End = std::min(Line.size(), Start + 255);
            if (End < Line.size()) {
                std::size_t Cut = End;
                // Steps back over UTF-8 continuation bytes (10xxxxxx), so the block ends before a
                // sequence starts. If a two-byte character begins at offset 254, the block ends
                // after 254 bytes. When every byte back to Start is a continuation byte, the
                // 255-byte cut stands.
                while (Cut > Start && (std::uint8_t(Line[Cut]) & 0xC0) == 0x80)
                    --Cut;
                if (Cut > Start)
                    End = Cut;
            }
            W.WriteByte(std::uint8_t(End - Start));
            W.Write({reinterpret_cast<const std::uint8_t*>(Line.data()) + Start, End - Start});
            Start = End;
        }
    }
}

// Sub-blocks up to the zero size byte, each one line.
std::vector<std::string> ReadTextLines(TGIFReader& R)
{
    std::vector<std::string> Lines;
    // Each sub-block becomes a line of its own, which is the form WriteTextLines writes them back
    // in.
    for (std::uint8_t Size = R.ReadByte(); Size != 0; Size = R.ReadByte())
        Lines.push_back(TextLine(R.Take(Size)));
    return Lines;
}

void SkipSubBlocks(TGIFReader& R)
{
    // Also stops at the end of the data, so a block list cut short before its zero size byte ends
    // the skip there.
    while (!R.AtEnd()) {
        const std::uint8_t Size = R.ReadByte();
        if (Size == 0)
            break;
        R.TakeSome(Size);
    }
}

bool SameIdent(std::span<const std::uint8_t> Bytes, const char* Text)
{
    // Compares exactly 11 bytes; callers pass the 11-byte identifier.
    return std::memcmp(Bytes.data(), Text, 11) == 0;
}

}  // namespace

int ColorTableBits(int N)
{
    // The fewest bits whose power of two holds N entries: N=5 gives 3, N=1 gives 1, N=256 gives 8,
    // and N≤0 gives 0.
    if (N <= 0)
        return 0;
    int B = 1;
    while ((1 << B) < N)
        ++B;
    return B;
}

// ---------------------------------------------------------------------------------------------
// Colour tables

int TGIFColorMap::Add(TColor Color)
{
    if (Count() >= MaxColors)
        throw EGIFError(gif_msg::ColorTableOverflow);
    // TColor keeps red in the low byte, then green, then blue. For example 0x00FF8000 gives red
    // 0x00, green 0x80 and blue 0xFF.
    FColorMap.push_back({std::uint8_t(Color), std::uint8_t(Color >> 8), std::uint8_t(Color >> 16)});
    // Any change clears the sorted flag, which SaveToStream writes into the packed fields.
    FOptimized = false;
    return Count() - 1;
}

int TGIFColorMap::IndexOf(TColor Color) const
{
    const TGIFColor C{std::uint8_t(Color), std::uint8_t(Color >> 8), std::uint8_t(Color >> 16)};
    // A sorted table returns the first match; an unsorted one is searched from the end and returns
    // the last match.
    if (FOptimized) {
        for (int I = 0; I < Count(); ++I)
            if (FColorMap[std::size_t(I)] == C)
                return I;
    } else {
        for (int I = Count() - 1; I >= 0; --I)
            if (FColorMap[std::size_t(I)] == C)
                return I;
    }
    return -1;
}

int TGIFColorMap::AddUnique(TColor Color)
{
    const int I = IndexOf(Color);
    return I >= 0 ? I : Add(Color);
}

void TGIFColorMap::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EGIFError(gif_msg::InvalidColorIndex);
    FColorMap.erase(FColorMap.begin() + Index);
    FOptimized = false;
}

TColor TGIFColorMap::Colors(int Index) const
{
    // An empty table is an error. An index outside the table only warns and reads entry 0.
    if (FColorMap.empty())
        throw EGIFError(gif_msg::ColorTableEmpty);
    if (Index < 0 || Index >= Count()) {
        if (FGIFImage)
            FGIFImage->Warning(gif_msg::InvalidColorIndex);
        Index = 0;
    }
    return ColorValue(FColorMap[std::size_t(Index)]);
}

void TGIFColorMap::Clear()
{
    FColorMap.clear();
    FOptimized = false;
}

// Copies the entries and the sorted flag; the owning image stays this table's own.
void TGIFColorMap::Assign(const TGIFColorMap& Source)
{
    FColorMap = Source.FColorMap;
    FOptimized = Source.FOptimized;
}

void TGIFColorMap::ImportDIBColors(std::span<const std::uint8_t> Quads)
{
    Clear();
    // DIB quads are blue, green, red, reserved: {10,20,30,0} gives red 30, green 20, blue 10. A
    // trailing partial quad is ignored, and no more than MaxColors entries are taken.
    for (std::size_t I = 0; I + 3 < Quads.size() && Count() < MaxColors; I += 4)
        FColorMap.push_back({Quads[I + 2], Quads[I + 1], Quads[I]});
}

void TGIFColorMap::LoadFromStream(TGIFReader& Reader, int N)
{
    auto Bytes = Reader.Take(std::size_t(N) * 3);
    FColorMap.resize(std::size_t(N));
    for (int I = 0; I < N; ++I)
        FColorMap[std::size_t(I)] = {Bytes[std::size_t(I) * 3], Bytes[std::size_t(I) * 3 + 1],
                                     Bytes[std::size_t(I) * 3 + 2]};
}

void TGIFColorMap::SaveToStream(TGIFWriter& Writer) const
{
    // 1 << BitsPerPixel() entries are written, with the padding entries as zero bytes; an empty
    // table writes nothing.
    const int Padded = Count() == 0 ? 0 : 1 << BitsPerPixel();
    for (int I = 0; I < Padded; ++I) {
        const TGIFColor C = I < Count() ? FColorMap[std::size_t(I)] : TGIFColor{};
        Writer.WriteByte(C.Red);
        Writer.WriteByte(C.Green);
        Writer.WriteByte(C.Blue);
    }
}

// ---------------------------------------------------------------------------------------------
// Extensions

void TGIFExtension::Warning(const std::string& Message) const
{
    // An extension reaches the image only through its frame; one without a frame or image stays
    // silent.
    if (FSubImage)
        if (TGIFImage* Image = FSubImage->Image())
            Image->Warning(Message);
}

void TGIFExtension::LoadFromStream(TGIFReader& Reader)
{
    // The introducer and label must still be unread; ReadExtension rewinds to them before this
    // call.
    if (Reader.ReadByte() != Introducer)
        throw EGIFError(gif_msg::InvalidIntroducer);
    if (Reader.ReadByte() != ExtensionType())
        throw EGIFError(gif_msg::ExtensionMismatch);
    LoadBody(Reader);
}

void TGIFExtension::SaveToStream(TGIFWriter& Writer) const
{
    Writer.WriteByte(Introducer);
    Writer.WriteByte(ExtensionType());
    SaveBody(Writer);
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* SubImage) : TGIFExtension(SubImage)
{
    // Only the first graphic control extension made for a frame becomes its registered one.
    if (FSubImage && !FSubImage->GraphicControlExtension())
        FSubImage->SetGraphicControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    // Unregisters only when it is the registered one, so deleting a second extension leaves the
    // frame's pointer alone.
    if (FSubImage && FSubImage->GraphicControlExtension() == this)
        FSubImage->SetGraphicControlExtension(nullptr);
}

std::unique_ptr<TGIFExtension> TGIFGraphicControlExtension::Clone(TGIFSubImage* Owner) const
{
    auto Copy = std::make_unique<TGIFGraphicControlExtension>(Owner);
    Copy->FGCExtension = FGCExtension;
    return Copy;
}

void TGIFGraphicControlExtension::SetDisposal(TDisposalMethod Value)
{
    // Disposal sits in bits 2–4: after 0x1C is cleared, Value 2 sets 2<<2 = 0x08.
    FGCExtension.PackedFields =
        std::uint8_t((FGCExtension.PackedFields & ~0x1C) | ((std::uint8_t(Value) & 7) << 2));
}

void TGIFGraphicControlExtension::SetRecord(const TGIFGCERec& Value)
{
    FGCExtension = Value;
    // Bit 0 is the transparency flag, and the frame's own flag follows it.
    if (FSubImage)
        FSubImage->SetTransparent((Value.PackedFields & 1) != 0);
}

void TGIFGraphicControlExtension::SetUserInput(bool Value)
{
    FGCExtension.PackedFields = std::uint8_t(Value ? FGCExtension.PackedFields | 0x02
                                                   : FGCExtension.PackedFields & ~0x02);
}

void TGIFGraphicControlExtension::SetTransparent(bool Value)
{
    FGCExtension.PackedFields = std::uint8_t(Value ? FGCExtension.PackedFields | 0x01
                                                   : FGCExtension.PackedFields & ~0x01);
    if (FSubImage)
        FSubImage->SetTransparent(Value);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int Index)
{
    const int Count = FSubImage ? FSubImage->ActiveColorMap().Count() : 0;
    // With no table to check against, any index is stored; otherwise an index out of range warns
    // and 0 is stored.
    if (Count > 0 && (Index < 0 || Index >= Count)) {
        Warning(gif_msg::InvalidColorIndex);
        Index = 0;
    }
    FGCExtension.TransparentColorIndex = std::uint8_t(Index);
}

TColor TGIFGraphicControlExtension::TransparentColor() const
{
    if (!FSubImage)
        throw EGIFError(gif_msg::ColorTableEmpty);
    return FSubImage->ActiveColorMap().Colors(FGCExtension.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor Color)
{
    if (!FSubImage)
        throw EGIFError(gif_msg::ColorTableEmpty);
    // AddUnique appends the colour when it is missing, so a full table raises ColorTableOverflow
    // here.
    FGCExtension.TransparentColorIndex = std::uint8_t(FSubImage->ActiveColorMap().AddUnique(Color));
}

void TGIFGraphicControlExtension::LoadBody(TGIFReader& Reader)
{
    // The six bytes are block size, packed fields, delay (two bytes, low first), transparent index
    // and terminator. Bytes missing at the end of the data stay 0 and give a warning rather than
    // an error.
    auto B = Reader.TakeSome(6);
    std::uint8_t Rec[6] = {};
    std::copy(B.begin(), B.end(), Rec);
    if (B.size() < 6)
        Warning(gif_msg::PrematureEnd);
    FGCExtension.BlockSize = Rec[0];
    FGCExtension.PackedFields = Rec[1];
    // Low byte first: 0x0A 0x00 gives 10.
    FGCExtension.DelayTime = std::uint16_t(Rec[2] | (Rec[3] << 8));
    FGCExtension.TransparentColorIndex = Rec[4];
    FGCExtension.Terminator = Rec[5];
    // Sets the frame's flag on but never clears it; SetRecord is the call that mirrors both ways.
    if (Transparent() && FSubImage)
        FSubImage->SetTransparent(true);
}

void TGIFGraphicControlExtension::SaveBody(TGIFWriter& Writer) const
{
    Writer.WriteByte(FGCExtension.BlockSize);
    Writer.WriteByte(FGCExtension.PackedFields);
    Writer.WriteWord(FGCExtension.DelayTime);
    Writer.WriteByte(FGCExtension.TransparentColorIndex);
    Writer.WriteByte(FGCExtension.Terminator);
}

std::unique_ptr<TGIFExtension> TGIFCommentExtension::Clone(TGIFSubImage* Owner) const
{
    auto Copy = std::make_unique<TGIFCommentExtension>(Owner);
    Copy->FText = FText;
    return Copy;
}

void TGIFCommentExtension::LoadBody(TGIFReader& Reader)
{
    FText = ReadTextLines(Reader);
}

void TGIFCommentExtension::SaveBody(TGIFWriter& Writer) const
{
    WriteTextLines(Writer, FText);
    Writer.WriteByte(0);
}

std::unique_ptr<TGIFExtension> TGIFTextExtension::Clone(TGIFSubImage* Owner) const
{
    auto Copy = std::make_unique<TGIFTextExtension>(Owner);
    Copy->FPlainTextExtension = FPlainTextExtension;
    Copy->FText = FText;
    return Copy;
}

void TGIFTextExtension::LoadBody(TGIFReader& Reader)
{
    auto& P = FPlainTextExtension;
    // The 13-byte header is read through its own reader, so the fields cannot run into the text
    // sub-blocks after it.
    TGIFReader Rec(Reader.Take(13));
    P.BlockSize = Rec.ReadByte();
    P.Left = Rec.ReadWord();
    P.Top = Rec.ReadWord();
    P.Width = Rec.ReadWord();
    P.Height = Rec.ReadWord();
    P.CellWidth = Rec.ReadByte();
    P.CellHeight = Rec.ReadByte();
    P.TextFGColorIndex = Rec.ReadByte();
    P.TextBGColorIndex = Rec.ReadByte();
    FText = ReadTextLines(Reader);
}

void TGIFTextExtension::SaveBody(TGIFWriter& Writer) const
{
    const auto& P = FPlainTextExtension;
    Writer.WriteByte(P.BlockSize);
    Writer.WriteWord(P.Left);
    Writer.WriteWord(P.Top);
    Writer.WriteWord(P.Width);
    Writer.WriteWord(P.Height);
    Writer.WriteByte(P.CellWidth);
    Writer.WriteByte(P.CellHeight);
    Writer.WriteByte(P.TextFGColorIndex);
    Writer.WriteByte(P.TextBGColorIndex);
    WriteTextLines(Writer, FText);
    Writer.WriteByte(0);
}

void TGIFApplicationExtension::SetIdent(const std::string& Text)
{
    FIdent.fill(0);
    // The text is cut to 11 bytes and zero-padded, so "ABC" is stored as A, B, C and eight zero
    // bytes.
    std::copy_n(Text.begin(), std::min(Text.size(), FIdent.size()), FIdent.begin());
}

std::string TGIFApplicationExtension::IdentText() const
{
    return std::string(FIdent.begin(), FIdent.end());
}

void TGIFApplicationExtension::LoadBody(TGIFReader& Reader)
{
    const std::uint8_t Size = Reader.ReadByte();
    if (Size == 10) {
        // A short identifier: ten bytes, the eleventh taken from what follows without consuming it.
        FIdent.fill(0);
        auto B = Reader.Take(10);
        std::copy(B.begin(), B.end(), FIdent.begin());
        if (!Reader.AtEnd())
            FIdent[10] = std::uint8_t(Reader.Peek());
    } else if (Size == 11) {
        auto B = Reader.Take(11);
        std::copy(B.begin(), B.end(), FIdent.begin());
    } else {
        throw EGIFError(gif_msg::AppExtBlockSize);
    }
    LoadData(Reader);
}

void TGIFApplicationExtension::SaveBody(TGIFWriter& Writer) const
{
    // Always written as 11 bytes, so an identifier read with size 10 is written with the byte
    // peeked at as its eleventh.
    Writer.WriteByte(11);
    Writer.Write(FIdent);
    SaveData(Writer);
}

std::unique_ptr<TGIFExtension> TGIFUnknownAppExtension::Clone(TGIFSubImage* Owner) const
{
    auto Copy = std::make_unique<TGIFUnknownAppExtension>(Owner);
    Copy->FIdent = FIdent;
    Copy->FBlocks = FBlocks;
    return Copy;
}

void TGIFUnknownAppExtension::LoadData(TGIFReader& Reader)
{
    FBlocks.clear();
    for (std::uint8_t Size = Reader.ReadByte(); Size != 0; Size = Reader.ReadByte()) {
        auto B = Reader.Take(Size);
        FBlocks.emplace_back(B.begin(), B.end());
    }
}

void TGIFUnknownAppExtension::SaveData(TGIFWriter& Writer) const
{
    for (const auto& Block : FBlocks) {
        // Loaded blocks are at most 255 bytes, as their size was one byte, so the size byte holds
        // their length.
        Writer.WriteByte(std::uint8_t(Block.size()));
        Writer.Write(Block);
    }
    Writer.WriteByte(0);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* SubImage) : TGIFApplicationExtension(SubImage)
{
    SetIdent("NETSCAPE2.0");
}

std::unique_ptr<TGIFExtension> TGIFAppExtNSLoop::Clone(TGIFSubImage* Owner) const
{
    auto Copy = std::make_unique<TGIFAppExtNSLoop>(Owner);
    Copy->FIdent = FIdent;
    Copy->FLoops = FLoops;
    Copy->FBufferSize = FBufferSize;
    return Copy;
}

void TGIFAppExtNSLoop::LoadData(TGIFReader& Reader)
{
    for (std::uint8_t Size = Reader.ReadByte(); Size != 0; Size = Reader.ReadByte()) {
        TGIFReader Block(Reader.Take(Size));
        // The low three bits of the first byte choose the field: 1 is the loop count (a word), 2
        // is the buffer size (a double word), and any other id is skipped. Sizes 3 and 5 are the
        // id byte plus the field.
        const int Id = Block.ReadByte() & 7;
        if (Id == 1) {
            if (Size < 3)
                throw EGIFError(gif_msg::InvalidData);
            FLoops = Block.ReadWord();
        } else if (Id == 2) {
            if (Size < 5)
                throw EGIFError(gif_msg::InvalidData);
            FBufferSize = Block.ReadDWord();
        }
    }
}

void TGIFAppExtNSLoop::SaveData(TGIFWriter& Writer) const
{
    // The loop count is always written; the buffer size only when it is nonzero.
    Writer.WriteByte(3);
    Writer.WriteByte(1);
    Writer.WriteWord(FLoops);
    if (FBufferSize != 0) {
        Writer.WriteByte(5);
        Writer.WriteByte(2);
        Writer.WriteDWord(FBufferSize);
    }
    Writer.WriteByte(0);
}

// ---------------------------------------------------------------------------------------------
// Sub-images

TGIFSubImage::TGIFSubImage(TGIFImage* Image) : FGIFImage(Image), FColorMap(Image)
{
    // Set here so that a frame built without reading still writes a valid descriptor.
    FImageDescriptor.Separator = ImageSeparator;
}

TGIFSubImage::~TGIFSubImage()
{
    // FGCE is cleared before the extensions go, so a graphic control extension's destructor does
    // not find itself registered and does not call back into this frame while it is being
    // destroyed.
    FGCE = nullptr;
    FExtensions.clear();
}

std::unique_ptr<TGIFSubImage> TGIFSubImage::Clone(TGIFImage* Image) const
{
    auto Copy = std::make_unique<TGIFSubImage>(Image);
    // A frame with kept bytes shares them with the copy, which parses them again; otherwise the
    // decoded pixels (decoding a pending frame now) and restart points are copied.
    if (FKept) {
        Copy->SetEncoded(FKept);
    } else {
        Copy->FData = Data();
        Copy->FRestarts = FRestarts;
    }
    Copy->FColorMap.Assign(FColorMap);
    Copy->FImageDescriptor = FImageDescriptor;
    Copy->FTransparent = FTransparent;
    for (const auto& Ext : FExtensions) {
        auto E = Ext->Clone(Copy.get());
        // The copy's FGCE points at the clone of the same extension, not at whichever clone the
        // constructor registered first.
        if (Ext.get() == FGCE)
            Copy->FGCE = static_cast<TGIFGraphicControlExtension*>(E.get());
        Copy->FExtensions.push_back(std::move(E));
    }
    return Copy;
}

void TGIFSubImage::Warning(const std::string& Message) const
{
    if (FGIFImage)
        FGIFImage->Warning(Message);
}

void TGIFSubImage::SetLeft(int Value)
{
    // The kept bytes hold the old descriptor, so they are decoded and dropped before it changes.
    Unkeep();
    // Clamped to a 16-bit field: -5 becomes 0, and 70000 becomes 65535.
    FImageDescriptor.Left = std::uint16_t(std::clamp(Value, 0, 0xFFFF));
}

void TGIFSubImage::SetTop(int Value)
{
    Unkeep();
    FImageDescriptor.Top = std::uint16_t(std::clamp(Value, 0, 0xFFFF));
}

void TGIFSubImage::SetSize(int NewWidth, int NewHeight)
{
    NewWidth = std::clamp(NewWidth, 0, 0xFFFF);
    NewHeight = std::clamp(NewHeight, 0, 0xFFFF);
    FImageDescriptor.Width = std::uint16_t(NewWidth);
    FImageDescriptor.Height = std::uint16_t(NewHeight);
    DropPixels();
    FRestarts.clear();
    // All earlier pixels are discarded, and the new frame is all index 0.
    FData.assign(std::size_t(NewWidth) * std::size_t(NewHeight), 0);
    if (!FGIFImage)
        return;
    const int Right = Left() + NewWidth;
    const int Bottom = Top() + NewHeight;
    int ScreenW = FGIFImage->Width();
    int ScreenH = FGIFImage->Height();
    bool Exceeds = false;
    // The screen grows to cover the frame, with warnings only when it already had a size. Screen
    // 100×100 and a frame at left 50, 80 wide, give Right 130: both width warnings fire and the
    // screen becomes 130×100.
    if (Right > ScreenW) {
        if (ScreenW > 0) {
            Warning(gif_msg::WidthTooSmall);
            Exceeds = true;
        }
        ScreenW = Right;
    }
    if (Bottom > ScreenH) {
        if (ScreenH > 0) {
            Warning(gif_msg::HeightTooSmall);
            Exceeds = true;
        }
        ScreenH = Bottom;
    }
    if (Exceeds)
        Warning(gif_msg::ImageExceedsScreen);
    FGIFImage->SetScreenSize(ScreenW, ScreenH);
}

TGIFRect TGIFSubImage::BoundsRect() const
{
    return {Left(), Top(), Left() + Width(), Top() + Height()};
}

void TGIFSubImage::SetInterlaced(bool Value)
{
    Unkeep();
    // Bit 6 of the descriptor's packed fields is the interlace flag.
    FImageDescriptor.PackedFields =
        std::uint8_t(Value ? FImageDescriptor.PackedFields | 0x40 : FImageDescriptor.PackedFields & ~0x40);
}

TDisposalMethod TGIFSubImage::RenderDisposal() const
{
    TDisposalMethod Result = TDisposalMethod::dmNone;
    // The last graphic control extension in the list decides the disposal, not necessarily the
    // registered first one.
    for (const auto& Ext : FExtensions)
        if (auto* G = dynamic_cast<const TGIFGraphicControlExtension*>(Ext.get()))
            Result = G->Disposal();
    return Result;
}

void TGIFSubImage::DeleteExtension(int Index)
{
    FExtensions.erase(FExtensions.begin() + Index);
    // Deleting the registered extension clears FGCE through its destructor, so the first one left
    // takes its place.
    if (!FGCE)
        for (auto& Ext : FExtensions)
            if (auto* G = dynamic_cast<TGIFGraphicControlExtension*>(Ext.get())) {
                FGCE = G;
                break;
            }
}

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const
{
    // The frame's own table when it has entries, otherwise a non-empty global table, otherwise the
    // empty own table.
    if (FColorMap.Count() == 0 && FGIFImage && FGIFImage->GlobalColorMap().Count() > 0)
        return FGIFImage->GlobalColorMap();
    return FColorMap;
}

TGIFColorMap& TGIFSubImage::ActiveColorMap()
{
    // Both tables the const overload can return are owned through this frame or its image, so
    // casting const away gives the same table for writing.
    return const_cast<TGIFColorMap&>(std::as_const(*this).ActiveColorMap());
}

bool TGIFSubImage::Empty() const
{
    // A frame still waiting to be decoded counts as having data.
    return (FData.empty() && !FPending) || Width() == 0 || Height() == 0;
}

std::vector<std::uint8_t>& TGIFSubImage::Data()
{
    // Decoded while the kept bytes still hold the codes; the pixels may change from here on, so
    // the encoding no longer says what they are.
    auto& Pixels = const_cast<std::vector<std::uint8_t>&>(std::as_const(*this).Data());
    FKept.reset();
    return Pixels;
}

void TGIFSubImage::Unkeep()
{
    if (FKept) {
        (void)std::as_const(*this).Data();
        FKept.reset();
    }
}

const std::vector<std::uint8_t>& TGIFSubImage::Data() const
{
    // Decoded on first access; after this FData holds the pixels.
    if (FPending) {
        FData.resize(std::size_t(Width()) * std::size_t(Height()));
        DecodeInto(FData);
        FPending = false;
        // The spans point into the kept bytes or the loaded data, which need not outlive this
        // frame, so they are dropped once decoded.
        FCoded = {};
        FEncodedRead = {};
    }
    return FData;
}

bool TGIFSubImage::DecodeInto(std::span<std::uint8_t> Pixels, bool Quiet) const
{
    if (!FPending) {
        std::copy_n(FData.begin(), std::min(FData.size(), Pixels.size()), Pixels.begin());
        return true;
    }
    // Pixels the data never reaches keep FFill, which is the transparent index or 0.
    std::fill(Pixels.begin(), Pixels.end(), FFill);
    TGIFReader Reader(FCoded);
    bool Sound = true;
    // Any warning marks the decode as unsound; Quiet keeps warnings from reaching the image, as
    // DecodingError needs.
    const TGIFWarningEvent Warn = [this, Quiet, &Sound](TGIFSeverity, const std::string& Message) {
        Sound = false;
        if (!Quiet)
            Warning(Message);
    };
    const std::size_t Reached = DecodeLZW(Reader, Pixels, Width(), Height(), Interlaced(), Warn);
    // True only when no warning came and every pixel of the frame was reached.
    return Sound && Reached == std::size_t(Width()) * std::size_t(Height());
}

void TGIFSubImage::DropPixels()
{
    // Swapping with an empty vector frees the memory, not just the size.
    std::vector<std::uint8_t>().swap(FData);
    FPending = false;
    FCoded = {};
    FEncodedRead = {};
    FKept.reset();
}

void TGIFSubImage::SetEncoded(std::shared_ptr<const std::vector<std::uint8_t>> Bytes)
{
    if (!Bytes)
        throw EGIFError(gif_msg::InvalidData);
    TGIFReader Reader(*Bytes);
    if (Reader.Peek() != ImageSeparator)
        throw EGIFError(gif_msg::InvalidData);
    TGIFReader Rec(Reader.Take(10));
    TImageDescriptor D;
    D.Separator = Rec.ReadByte();
    D.Left = Rec.ReadWord();
    D.Top = Rec.ReadWord();
    D.Width = Rec.ReadWord();
    D.Height = Rec.ReadWord();
    D.PackedFields = Rec.ReadByte();
    if (D.Width == 0 || D.Height == 0)
        throw EGIFError(gif_msg::InvalidData);
    // Everything is parsed before DropPixels, so a throw while parsing leaves the frame as it was.
    TGIFColorMap Table(FGIFImage);
    if (D.PackedFields & 0x80)
        Table.LoadFromStream(Reader, 2 << (D.PackedFields & 7));
    DropPixels();
    FImageDescriptor = D;
    FColorMap.Assign(Table);
    // What is left is the minimum code size and the LZW sub-blocks.
    FCoded = Reader.Take(Reader.Remaining());
    FFill = FTransparent && FGCE ? FGCE->Record().TransparentColorIndex : 0;
    FPending = true;
    FSizeRead = true;
    // FKept owns the bytes FCoded points into, and SaveToStream writes them as they are.
    FKept = std::move(Bytes);
}

std::uint8_t TGIFSubImage::Pixels(int X, int Y) const
{
    if (Empty())
        throw EGIFError(gif_msg::ImageEmpty);
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height())
        throw EGIFError(gif_msg::InvalidPixelCoordinates);
    // Row-major: (3,2) in a frame 10 wide is index 23. The const Data() is used here, so reading
    // keeps the kept bytes; SetPixel's Data() drops them.
    return Data()[std::size_t(Y) * std::size_t(Width()) + std::size_t(X)];
}

void TGIFSubImage::SetPixel(int X, int Y, std::uint8_t Index)
{
    if (Empty())
        throw EGIFError(gif_msg::ImageEmpty);
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height())
        throw EGIFError(gif_msg::InvalidPixelCoordinates);
    Data()[std::size_t(Y) * std::size_t(Width()) + std::size_t(X)] = Index;
}

void TGIFSubImage::Assign(const TPaletteBitmap& Bitmap)
{
    if (FGIFImage)
        FGIFImage->Progress(TProgressStage::psStarting, 0, gif_msg::Converting);
    DropPixels();
    FColorMap.Clear();
    SetSize(Bitmap.Width, Bitmap.Height);
    // The palette is cut to MaxColors, and the pixels are copied only up to the frame's size.
    for (std::size_t I = 0; I < Bitmap.Palette.size() && I < std::size_t(TGIFColorMap::MaxColors); ++I)
        FColorMap.Add(ColorValue(Bitmap.Palette[I]));
    std::copy_n(Bitmap.Pixels.begin(), std::min(Bitmap.Pixels.size(), FData.size()), FData.begin());
    if (FGIFImage)
        FGIFImage->Progress(TProgressStage::psEnding, 100, gif_msg::Converting);
}

TGIFVersion TGIFSubImage::GetVersion() const
{
    // 89a when the frame has a non-empty sorted table or any extension; otherwise 87a.
    if ((FColorMap.Count() > 0 && FColorMap.Optimized()) || !FExtensions.empty())
        return TGIFVersion::gv89a;
    return TGIFVersion::gv87a;
}

std::unique_ptr<TGIFExtension> TGIFSubImage::ReadExtension(TGIFReader& Reader)
{
    // Rewound to Start below, so the extension's LoadFromStream reads the introducer and label
    // itself.
    const std::size_t Start = Reader.Position();
    Reader.ReadByte();  // introducer
    const std::uint8_t Label = Reader.ReadByte();
    std::unique_ptr<TGIFExtension> Ext;
    switch (Label) {
    case TGIFExtension::bePlainText:
        Ext = std::make_unique<TGIFTextExtension>(this);
        break;
    case TGIFExtension::beGraphicControl:
        Ext = std::make_unique<TGIFGraphicControlExtension>(this);
        break;
    case TGIFExtension::beComment:
        Ext = std::make_unique<TGIFCommentExtension>(this);
        break;
    case TGIFExtension::beApplication: {
        const std::uint8_t Size = Reader.ReadByte();
        // A 10-byte identifier always loads as an unknown application extension; an 11-byte one is
        // compared with the two loop identifiers.
        if (Size == 10) {
            Reader.Take(10);
            Ext = std::make_unique<TGIFUnknownAppExtension>(this);
        } else if (Size == 11) {
            auto Ident = Reader.Take(11);
            if (SameIdent(Ident, "NETSCAPE2.0") || SameIdent(Ident, "ANIMEXTS1.0"))
                Ext = std::make_unique<TGIFAppExtNSLoop>(this);
            else
                Ext = std::make_unique<TGIFUnknownAppExtension>(this);
        } else {
            throw EGIFError(gif_msg::AppExtBlockSize);
        }
        break;
    }
    default:
        // Browsers show files with extensions nobody knows: drop the block and go on.
        Warning(gif_msg::UnknownExtension);
        // The reader is left after the skipped sub-blocks, and no extension is added.
        SkipSubBlocks(Reader);
        return nullptr;
    }
    Reader.SetPosition(Start);
    Ext->LoadFromStream(Reader);
    return Ext;
}

void TGIFSubImage::LoadFromStream(TGIFReader& Reader)
{
    for (;;) {
        // Every extension before the descriptor belongs to this frame.
        const int B = Reader.Peek();
        if (B == Introducer) {
            if (auto Ext = ReadExtension(Reader))
                FExtensions.push_back(std::move(Ext));
            continue;
        }
        // Peek is negative at the end of the data; any other byte that starts neither an
        // extension, an image nor the trailer gives a warning and ends the extensions.
        if (B >= 0 && B != ImageSeparator && B != Trailer)
            Warning(gif_msg::InvalidIntroducer);
        break;
    }
    const int B = Reader.Peek();
    // Without a descriptor the frame holds only the extensions read above.
    if (B < 0 || B == Trailer || B == 0)
        return;

    const std::size_t DescriptorAt = Reader.Position();
    TGIFReader Rec(Reader.Take(10));
    auto& D = FImageDescriptor;
    D.Separator = Rec.ReadByte();
    D.Left = Rec.ReadWord();
    D.Top = Rec.ReadWord();
    D.Width = Rec.ReadWord();
    D.Height = Rec.ReadWord();
    D.PackedFields = Rec.ReadByte();
    // A zero width or height takes the screen's size, and FSizeRead records that the size was not
    // read.
    if (D.Width == 0 || D.Height == 0) {
        D.Width = std::uint16_t(FGIFImage ? FGIFImage->Width() : 0);
        D.Height = std::uint16_t(FGIFImage ? FGIFImage->Height() : 0);
        FSizeRead = false;
        Warning(gif_msg::ImageExceedsScreen);
    }
    if (D.PackedFields & 0x80)
        FColorMap.LoadFromStream(Reader, 2 << (D.PackedFields & 7));

    const std::size_t Count = std::size_t(D.Width) * std::size_t(D.Height);
    // Counts this frame's pixels against MemoryLimit before any memory is taken for them.
    if (FGIFImage)
        FGIFImage->ReserveReadPixels(Count);
    // Uses the transparent index only when an extension read before the descriptor marked the
    // frame transparent.
    const std::uint8_t Fill = FTransparent && FGCE ? FGCE->Record().TransparentColorIndex : 0;
    if (FGIFImage && FGIFImage->DeferDecoding) {
        // The reader ends where decoding would leave it: after the zero-size sub-block.
        const std::size_t From = Reader.Position();
        // Deferred: the sub-blocks are skipped to find where the data ends. The span taken runs
        // from the descriptor to that end, and FCoded is its part after the descriptor and table.
        if (!Reader.AtEnd()) {
            Reader.ReadByte();  // minimum code size
            SkipSubBlocks(Reader);
        }
        const std::size_t To = Reader.Position();
        // Take after the rewind leaves the reader at To again.
        Reader.SetPosition(DescriptorAt);
        FEncodedRead = Reader.Take(To - DescriptorAt);
        FCoded = FEncodedRead.subspan(From - DescriptorAt);
        FFill = Fill;
        FData.clear();
        FPending = true;
        return;
    }
    FData.assign(Count, Fill);
    TGIFWarningEvent Warn = [this](TGIFSeverity, const std::string& Message) { Warning(Message); };
    DecodeLZW(Reader, FData, D.Width, D.Height, Interlaced(), Warn);
}

void TGIFSubImage::SaveToStream(TGIFWriter& Writer) const
{
    for (const auto& Ext : FExtensions)
        Ext->SaveToStream(Writer);
    // The kept bytes hold descriptor, table and data, so they are written after the extensions
    // exactly as they were read.
    if (FKept) {
        Writer.Write(*FKept);
        return;
    }
    if (Empty())
        return;

    // Rows are always written in order, so the interlace bit is always clear.
    std::uint8_t Packed = FImageDescriptor.PackedFields & ~0x40;
    if (FColorMap.Count() > 0) {
        // Own table: flag 0x80, sorted 0x20, size bits − 1. Sixteen sorted colours give 0x80 |
        // 0x20 | 0x03 = 0xA3.
        Packed = 0x80;
        if (FColorMap.Optimized())
            Packed |= 0x20;
        Packed |= std::uint8_t(FColorMap.BitsPerPixel() - 1);
    } else {
        // Without its own table the flags and size field for it are cleared.
        Packed &= std::uint8_t(~(0x80 | 0x20 | 0x07));
    }
    Writer.WriteByte(ImageSeparator);
    Writer.WriteWord(FImageDescriptor.Left);
    Writer.WriteWord(FImageDescriptor.Top);
    Writer.WriteWord(FImageDescriptor.Width);
    Writer.WriteWord(FImageDescriptor.Height);
    Writer.WriteByte(Packed);
    FColorMap.SaveToStream(Writer);

    int Bits;
    int ColorCount;
    if (FColorMap.Count() > 0) {
        Bits = FColorMap.BitsPerPixel();
        ColorCount = FColorMap.Count();
    } else {
        // No table of its own: the widest table of the file, widened further when the pixels
        // read from a file reach beyond every table, so that what was read can be written.
        Bits = 0;
        if (FGIFImage) {
            Bits = FGIFImage->GlobalColorMap().BitsPerPixel();
            for (const auto& Image : FGIFImage->ImageList())
                Bits = std::max(Bits, Image->ColorMap().BitsPerPixel());
        }
        if (FGIFImage && FGIFImage->NarrowCodes)
            Bits = std::max(ColorTableBits(HighestIndex(Data()) + 1), 2);
        else if (Bits < 8)
            Bits = std::max(Bits, ColorTableBits(HighestIndex(Data()) + 1));
        // The code size always covers a full power-of-two range of indexes.
        ColorCount = 1 << Bits;
    }
    EncodeLZW(Writer.Buffer(), Bits, ColorCount, Data(), Width(), Height(), FRestarts);
}

// ---------------------------------------------------------------------------------------------
// The picture

TGIFImage::TGIFImage()
{
    // The global table's warnings go to this image.
    FHeader.FColorMap.SetImage(this);
}

TGIFImage::~TGIFImage() = default;

void TGIFImage::Assign(const TGIFImage& Source)
{
    // Self-assignment would clear the source before copying it.
    if (&Source == this)
        return;
    Clear();
    FHeader.FLogicalScreenDescriptor = Source.FHeader.FLogicalScreenDescriptor;
    FHeader.FColorMap.Assign(Source.FHeader.FColorMap);
    FHeader.FVersionRead = Source.FHeader.FVersionRead;
    for (const auto& Image : Source.FImages)
        FImages.push_back(Image->Clone(this));
    MemoryLimit = Source.MemoryLimit;
    NarrowCodes = Source.NarrowCodes;
}

void TGIFImage::Warning(const std::string& Message) const
{
    if (OnWarning)
        OnWarning(TGIFSeverity::gsWarning, Message);
}

void TGIFImage::Progress(TProgressStage Stage, int Percent, const std::string& Msg) const
{
    if (OnProgress)
        OnProgress(Stage, Percent, false, TGIFRect{}, Msg);
}

void TGIFImage::Clear()
{
    FImages.clear();
    FHeader.FColorMap.Clear();
    FHeader.FLogicalScreenDescriptor.ScreenWidth = 0;
    FHeader.FLogicalScreenDescriptor.ScreenHeight = 0;
}

void TGIFImage::SetScreenSize(int W, int H)
{
    FHeader.FLogicalScreenDescriptor.ScreenWidth = std::uint16_t(std::clamp(W, 0, 0xFFFF));
    FHeader.FLogicalScreenDescriptor.ScreenHeight = std::uint16_t(std::clamp(H, 0, 0xFFFF));
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> SubImage)
{
    FImages.push_back(std::move(SubImage));
    return ImageCount() - 1;
}

int TGIFImage::Add(const TPaletteBitmap& Bitmap)
{
    auto Sub = std::make_unique<TGIFSubImage>(this);
    Sub->Assign(Bitmap);
    return Add(std::move(Sub));
}

void TGIFImage::Delete(int Index)
{
    FImages.erase(FImages.begin() + Index);
}

void TGIFImage::SetBackgroundColorIndex(int Index)
{
    const int Count = GlobalColorMap().Count();
    if (Count > 0 && (Index < 0 || Index >= Count)) {
        Warning(gif_msg::InvalidColorIndex);
        Index = 0;
    }
    FHeader.FLogicalScreenDescriptor.BackgroundColorIndex = std::uint8_t(Index);
}

TColor TGIFImage::BackgroundColor() const
{
    return GlobalColorMap().Colors(BackgroundColorIndex());
}

void TGIFImage::SetBackgroundColor(TColor Color)
{
    FHeader.FLogicalScreenDescriptor.BackgroundColorIndex = std::uint8_t(GlobalColorMap().AddUnique(Color));
}

TGIFVersion TGIFImage::GetVersion() const
{
    TGIFVersion Result = TGIFVersion::gvUnknown;
    for (const auto& Image : FImages) {
        const TGIFVersion V = Image->GetVersion();
        if (V > Result)
            Result = V;
        if (Result == TGIFVersion::gv89a)
            break;
    }
    return Result;
}

void TGIFImage::ReserveReadPixels(std::size_t Bytes)
{
    // Tested so the sum is never formed: with a limit of 100, 60 already read and 50 asked, 60 >
    // 100 − 50 and the load stops.
    if (Bytes > MemoryLimit || FReadPixels > MemoryLimit - Bytes)
        throw EGIFError(gif_msg::ImageTooLarge);
    FReadPixels += Bytes;
}

void TGIFImage::LoadFromStream(TGIFReader& Reader)
{
    const std::size_t Start = Reader.Position();
    Progress(TProgressStage::psStarting, 0, gif_msg::Loading);
    Clear();
    // The pixel count starts again for each load.
    FReadPixels = 0;
    try {
        DoLoad(Reader);
    } catch (...) {
        std::exception_ptr Error = std::current_exception();
        if (DeferDecoding)
            if (std::exception_ptr Earlier = DecodingError())
                Error = Earlier;  // decoding as it reads would have stopped there first
        Reader.SetPosition(Start);
        Progress(TProgressStage::psEnding, 0, gif_msg::Loading);
        std::rethrow_exception(Error);
    }
    Progress(TProgressStage::psEnding, 100, gif_msg::Loading);
}

std::exception_ptr TGIFImage::DecodingError(int From) const
{
    std::vector<std::uint8_t> Scratch;
    // Decodes the pending frames from From on quietly into scratch memory and returns the first
    // exception; warnings alone do not count.
    for (int I = std::max(From, 0); I < ImageCount(); ++I) {
        const TGIFSubImage& Sub = Images(I);
        if (!Sub.Pending())
            continue;
        Scratch.resize(std::size_t(Sub.Width()) * std::size_t(Sub.Height()));
        try {
            Sub.DecodeInto(Scratch, true);
        } catch (...) {
            return std::current_exception();
        }
    }
    return nullptr;
}

void TGIFImage::DoLoad(TGIFReader& Reader)
{
    const std::size_t Start = Reader.Position();
    auto IsGif = [](std::span<const std::uint8_t> S) {
        // OR 0x20 turns an ASCII capital into lower case, so "GIF" and "gif" are both accepted.
        return (S[0] | 0x20) == 'g' && (S[1] | 0x20) == 'i' && (S[2] | 0x20) == 'f';
    };
    auto Signature = Reader.Take(6);
    if (!IsGif(Signature)) {
        // A GIF stored behind a 4-byte length.
        Reader.SetPosition(Start + 4);
        if (Reader.Remaining() < 6 || !IsGif(Reader.TakeSome(6)))
            throw EGIFError(gif_msg::InvalidSignature);
        Reader.SetPosition(Start + 4);
        Signature = Reader.Take(6);
    }
    // The three bytes after "GIF", such as "89a".
    std::copy(Signature.begin() + 3, Signature.end(), FHeader.FVersionRead.begin());

    TGIFReader Rec(Reader.Take(7));
    auto& L = FHeader.FLogicalScreenDescriptor;
    L.ScreenWidth = Rec.ReadWord();
    L.ScreenHeight = Rec.ReadWord();
    L.PackedFields = Rec.ReadByte();
    L.BackgroundColorIndex = Rec.ReadByte();
    L.AspectRatio = Rec.ReadByte();
    if (L.PackedFields & 0x80)
        FHeader.FColorMap.LoadFromStream(Reader, 2 << (L.PackedFields & 7));

    auto SkipZeros = [&] {
        // Zero bytes between blocks are skipped.
        while (Reader.Peek() == 0)
            Reader.ReadByte();
    };
    SkipZeros();
    while (!Reader.AtEnd() && Reader.Peek() != Trailer) {
        const int B = Reader.Peek();
        if (B != Introducer && B != ImageSeparator) {
            Warning(gif_msg::UnknownBlockType);
            break;
        }
        auto Sub = std::make_unique<TGIFSubImage>(this);
        Sub->LoadFromStream(Reader);
        FImages.push_back(std::move(Sub));
        // Progress by position in the data; the max with 1 avoids a division by zero.
        Progress(TProgressStage::psRunning, int(Reader.Position() * 100 / std::max<std::size_t>(Reader.Size(), 1)),
                 gif_msg::Loading);
        SkipZeros();
    }

    int ScreenW = Width();
    int ScreenH = Height();
    // The screen grows to cover every frame: 100×100 with a frame at left 90, 20 wide, becomes
    // 110×100.
    for (const auto& Image : FImages) {
        ScreenW = std::max(ScreenW, Image->Left() + Image->Width());
        ScreenH = std::max(ScreenH, Image->Top() + Image->Height());
    }
    SetScreenSize(ScreenW, ScreenH);

    // Reading stopped before a trailer, so the data did not end as a GIF should.
    if (!Reader.AtEnd() && Reader.Peek() != Trailer)
        Warning(gif_msg::InvalidTrailer);
}

void TGIFImage::LoadFromBytes(std::span<const std::uint8_t> Bytes)
{
    TGIFReader Reader(Bytes);
    LoadFromStream(Reader);
}

void TGIFImage::LoadFromFile(const std::filesystem::path& Path)
{
    const auto Bytes = ReadFileBytes(Path);
    LoadFromBytes(Bytes);
}

void TGIFImage::SaveTo(const std::function<void(std::span<const std::uint8_t>)>& Sink) const
{
    Progress(TProgressStage::psStarting, 0, gif_msg::Saving);
    const TGIFVersion Version = GetVersion();
    // With no frames GetVersion stays unknown, so an image without frames cannot be saved.
    if (Version == TGIFVersion::gvUnknown)
        throw EGIFError(gif_msg::UnsupportedVersion);
    std::vector<std::uint8_t> Head;
    TGIFWriter W(Head);
    W.Write(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(Version == TGIFVersion::gv89a ? "GIF89a" : "GIF87a"), 6));

    const auto& Global = GlobalColorMap();
    int MaxBits = Global.BitsPerPixel();
    for (const auto& Image : FImages)
        MaxBits = std::max(MaxBits, Image->ColorMap().BitsPerPixel());
    const auto& L = FHeader.FLogicalScreenDescriptor;
    // Bits 4–6 are the colour resolution from the widest table: 8 bits gives 7 << 4 = 0x70.
    std::uint8_t Packed = std::uint8_t(((MaxBits - 1) & 7) << 4);
    if (Global.Count() > 0) {
        Packed |= 0x80;
        if (Global.Optimized())
            Packed |= 0x08;
        Packed |= std::uint8_t((Global.BitsPerPixel() - 1) & 7);
    } else {
        Packed |= std::uint8_t((MaxBits - 1) & 7);
    }
    W.WriteWord(L.ScreenWidth);
    W.WriteWord(L.ScreenHeight);
    W.WriteByte(Packed);
    W.WriteByte(L.BackgroundColorIndex);
    W.WriteByte(L.AspectRatio);
    Global.SaveToStream(W);
    // The header goes to the sink before any frame is coded.
    Sink(Head);

    // The images are coded on two threads where the machine has the cores and handed on in order,
    // each as soon as it and those before it are coded. Coding runs at most Window images ahead of
    // what was handed on, so a long animation never holds more than a few coded images.
    constexpr std::size_t Window = 8;
    const std::size_t N = FImages.size();
    std::vector<std::vector<std::uint8_t>> Coded(N);
    std::vector<char> Ready(N, 0);
    std::size_t Next = 0;
    std::size_t Written = 0;
    std::exception_ptr Error;
    std::mutex Lock;
    std::condition_variable Changed;
    // The lock is released while coding, so both threads can code at once. The result is stored
    // under the lock, and only the first error is kept.
    auto CodeOne = [&](std::unique_lock<std::mutex>& Held, std::size_t I) {
        Held.unlock();
        std::vector<std::uint8_t> Bytes;
        std::exception_ptr Failed;
        try {
            TGIFWriter Out(Bytes);
            FImages[I]->SaveToStream(Out);
        } catch (...) {
            Failed = std::current_exception();
        }
        Held.lock();
        if (Failed && !Error)
            Error = Failed;
        Coded[I] = std::move(Bytes);
        Ready[I] = 1;
        Changed.notify_all();
    };
    // Coding may run up to Window frames past what was handed on: with Written 3, frames up to 10
    // may be taken.
    auto CanTake = [&] { return Next < N && Next < Written + Window; };
    std::thread Helper;
    // A helper thread only for two or more frames on a machine with more than one core.
    if (N > 1 && std::thread::hardware_concurrency() > 1)
        Helper = std::thread([&] {
            std::unique_lock Held(Lock);
            for (;;) {
                // The helper sleeps until there is a frame it may take, an error, or nothing left.
                Changed.wait(Held, [&] { return Error || Next >= N || CanTake(); });
                if (Error || Next >= N)
                    return;
                CodeOne(Held, Next++);
            }
        });
    {
        std::unique_lock Held(Lock);
        while (Written < N && !Error) {
            if (Ready[Written]) {
                std::vector<std::uint8_t> Bytes = std::move(Coded[Written]);
                // The sink runs without the lock, so the helper can go on coding meanwhile.
                Held.unlock();
                try {
                    Sink(Bytes);
                } catch (...) {
                    Held.lock();
                    // A sink error ends the loop with the lock held, and the helper sees Error and
                    // stops.
                    Error = std::current_exception();
                    break;
                }
                Held.lock();
                ++Written;
                // The window has moved on, so the helper may take another frame.
                Changed.notify_all();
                Held.unlock();
                Progress(TProgressStage::psRunning, int(Written * 100 / N), gif_msg::Saving);
                Held.lock();
            } else if (CanTake()) {
                // With nothing ready to hand on, the main thread codes a frame itself rather than
                // wait.
                CodeOne(Held, Next++);
            } else {
                Changed.wait(Held);
            }
        }
        // Wakes a waiting helper so it sees the error or the end and returns.
        Changed.notify_all();
    }
    // The helper uses local state by reference, so it must finish before this function leaves.
    if (Helper.joinable())
        Helper.join();
    if (Error)
        std::rethrow_exception(Error);
    const std::uint8_t End = Trailer;
    // The trailer is written only after every frame reached the sink.
    Sink(std::span<const std::uint8_t>(&End, 1));
    Progress(TProgressStage::psEnding, 100, gif_msg::Saving);
}

void TGIFImage::SaveToStream(std::vector<std::uint8_t>& Out) const
{
    SaveTo([&Out](std::span<const std::uint8_t> Bytes) { Out.insert(Out.end(), Bytes.begin(), Bytes.end()); });
}

std::vector<std::uint8_t> TGIFImage::SaveToBytes() const
{
    std::vector<std::uint8_t> Out;
    SaveToStream(Out);
    return Out;
}

void TGIFImage::SaveToFile(const std::filesystem::path& Path) const
{
    // If saving throws, the writer's destructor removes its temporary file and Path stays as it
    // was.
    TAtomicFileWriter File(Path);
    SaveTo([&File](std::span<const std::uint8_t> Bytes) { File.Write(Bytes); });
    File.Commit();
}

}  // namespace loomstep
