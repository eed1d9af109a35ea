/*
 * Writes uncompressed SWF files. The movie's public methods only append records (bitmaps, shapes,
 * sounds, buttons, placements, frame actions, frames) to a deque, taking character ids from one
 * counter; SaveToBytes later walks them in order and encodes each into its tag. The helpers write
 * little-endian integers, bit fields packed most significant bit first and padded to whole bytes,
 * rectangles, scale matrices, colour transforms, and the rectangle shape that shows a bitmap. The
 * file length in the header is patched in last, after the end tag.
 */
#include "swf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace loomstep {

namespace {

enum TTagCode : std::uint16_t {
    tcEnd = 0,
    tcShowFrame = 1,
    tcDefineShape = 2,
    tcDoAction = 12,
    tcDefineSound = 14,
    tcStartSound = 15,
    tcPlaceObject2 = 26,
    tcDefineButton2 = 34,
    tcDefineBitsLossless2 = 36,
};

enum TActionCode : std::uint8_t {
    acEnd = 0x00,
    acGetUrl = 0x83,
    acPush = 0x96,
    acGotoFrame2 = 0x9F,
};

constexpr std::uint8_t FillClippedBitmap = 0x41;
constexpr std::uint8_t BitmapFormatArgb = 5;
constexpr std::uint8_t CondOverDownToOverUp = 0x08;  // the mouse button released over the button
constexpr std::uint8_t PushInteger = 7;
// A straight edge holds at most 17 signed bits.
constexpr std::int32_t MaxEdge = 65535;

// Integers go out lowest byte first; U16 keeps only the low 16 bits of V.
void U8(std::vector<std::uint8_t>& Out, unsigned V) { Out.push_back(std::uint8_t(V)); }
void U16(std::vector<std::uint8_t>& Out, unsigned V)
{
    Out.push_back(std::uint8_t(V));
    Out.push_back(std::uint8_t(V >> 8));
}
void U32(std::vector<std::uint8_t>& Out, std::uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        Out.push_back(std::uint8_t(V >> (8 * I)));
}
// A zero byte follows the text, as the GetURL strings are stored.
void Str(std::vector<std::uint8_t>& Out, const std::string& S)
{
    Out.insert(Out.end(), S.begin(), S.end());
    Out.push_back(0);
}
// Overwrites two bytes reserved earlier; the button uses it to fill in its action offset once the
// record list's length is known.
void PutU16At(std::vector<std::uint8_t>& Out, std::size_t At, unsigned V)
{
    Out[At] = std::uint8_t(V);
    Out[At + 1] = std::uint8_t(V >> 8);
}

// Bits in two's complement that hold V, sign included; at least 1.
int SignedBits(std::int64_t V)
{
    // Grows N until V fits in [-2^(N-1), 2^(N-1)): 5 needs 4 bits (-8..7), -4 needs 3 (-4..3), 0
    // needs 1.
    int N = 1;
    while (V < -(std::int64_t(1) << (N - 1)) || V >= (std::int64_t(1) << (N - 1)))
        ++N;
    return N;
}

// Bit fields as SWF packs them: most significant bit first, then padded to a whole byte.
class TBitWriter {
public:
    explicit TBitWriter(std::vector<std::uint8_t>& Out) : FOut(Out) {}
    ~TBitWriter() { Align(); }
    // The low N bits of V are shifted into FAcc and each full byte is flushed. The destructor's
    // Align pads what is left, so each writer's output ends on a byte boundary; that is why Rect,
    // Matrix and ColorTransform each make their own writer.
    void UBits(std::uint32_t V, int N)
    {
        for (int I = N - 1; I >= 0; --I) {
            FAcc = std::uint8_t((FAcc << 1) | ((V >> I) & 1));
            if (++FCount == 8) {
                FOut.push_back(FAcc);
                FAcc = 0;
                FCount = 0;
            }
        }
    }
    // Masks V to N bits of two's complement, so -3 in 4 bits is 1101; the 32-bit case uses a full
    // mask because shifting by 32 is undefined.
    void SBits(std::int32_t V, int N) { UBits(std::uint32_t(V) & (N >= 32 ? ~0u : ((1u << N) - 1)), N); }
    void Align()
    {
        // Zero bits complete the byte: after 5 bits, 3 zeros are added.
        if (FCount > 0)
            UBits(0, 8 - FCount);
    }

private:
    std::vector<std::uint8_t>& FOut;
    std::uint8_t FAcc = 0;
    int FCount = 0;
};

void Rect(std::vector<std::uint8_t>& Out, const TSwfRect& R)
{
    // All four values share the width of the widest. A stage of 0..11000 by 0..8000 twips needs 15
    // and 14 bits, so N is 15 and the rectangle takes 5 + 4 × 15 = 65 bits, padded to 9 bytes.
    const int N = std::max({SignedBits(R.XMin), SignedBits(R.XMax), SignedBits(R.YMin), SignedBits(R.YMax)});
    TBitWriter W(Out);
    W.UBits(std::uint32_t(N), 5);
    for (std::int32_t V : {R.XMin, R.XMax, R.YMin, R.YMax})
        W.SBits(V, N);
}

// A matrix that only scales (16.16 fixed point), or the identity when Scale is empty.
void Matrix(std::vector<std::uint8_t>& Out, std::optional<std::int32_t> Scale)
{
    // The scale flag comes first; the same value is written as X and Y scale. A scale of 20
    // pixels-to-twips is 20 × 65536 = 1,310,720, which takes 22 bits.
    TBitWriter W(Out);
    W.UBits(Scale ? 1 : 0, 1);
    if (Scale) {
        const int N = SignedBits(*Scale);
        W.UBits(std::uint32_t(N), 5);
        W.SBits(*Scale, N);
        W.SBits(*Scale, N);
    }
    W.UBits(0, 1);  // no rotation
    W.UBits(0, 5);  // no translation
}

void ColorTransform(std::vector<std::uint8_t>& Out, const std::optional<TSwfColorTransform>& C)
{
    TBitWriter W(Out);
    // No transform: six zero bits (no additions, no multipliers, a width of 0), padded to one
    // byte.
    if (!C) {
        W.UBits(0, 6);
        return;
    }
    const std::int16_t Mult[] = {C->RedMult, C->GreenMult, C->BlueMult, C->AlphaMult};
    const std::int16_t Add[] = {C->RedAdd, C->GreenAdd, C->BlueAdd, C->AlphaAdd};
    // Multipliers of 256 and additions of 0 change nothing, so such a half is left out and N
    // covers only the halves written; the additions flag precedes the multipliers flag, but
    // multipliers are written first.
    const bool HasMult = std::any_of(std::begin(Mult), std::end(Mult), [](auto V) { return V != 256; });
    const bool HasAdd = std::any_of(std::begin(Add), std::end(Add), [](auto V) { return V != 0; });
    int N = 1;
    for (int I = 0; I < 4; ++I) {
        if (HasMult) N = std::max(N, SignedBits(Mult[I]));
        if (HasAdd) N = std::max(N, SignedBits(Add[I]));
    }
    W.UBits(HasAdd, 1);
    W.UBits(HasMult, 1);
    W.UBits(std::uint32_t(N), 4);
    if (HasMult)
        for (auto V : Mult) W.SBits(V, N);
    if (HasAdd)
        for (auto V : Add) W.SBits(V, N);
}

// The code takes the top 10 bits and the length the low 6; a length field of 0x3F marks a 32-bit
// length that follows, so 63 itself must go long. An empty ShowFrame gives code 1 << 6 = 0x40,
// written as 40 00.
void TagHeader(std::vector<std::uint8_t>& Out, std::uint16_t Code, std::size_t Length, bool Long)
{
    if (Length > 0xFFFFFFFFu)
        throw ESwfError("A SWF record is larger than 4 GB");
    if (!Long && Length < 0x3F) {
        U16(Out, unsigned(Code << 6) | unsigned(Length));
    } else {
        U16(Out, unsigned(Code << 6) | 0x3Fu);
        U32(Out, std::uint32_t(Length));
    }
}

// Bitmap tags always get the long header: some players expect it there.
void Tag(std::vector<std::uint8_t>& Out, std::uint16_t Code, const std::vector<std::uint8_t>& Body, bool Long = false)
{
    TagHeader(Out, Code, Body.size(), Long);
    Out.insert(Out.end(), Body.begin(), Body.end());
}

// Straight edges of a rectangle path, each split where it passes what one edge record holds.
void Edge(TBitWriter& W, std::int32_t Delta, bool Vertical)
{
    // One record holds at most 65535, so a side of 150000 twips becomes 65535, 65535 and 18930. N
    // is at least 2 because the field stores N - 2 in 4 bits; 65535 needs 17, stored as 15.
    while (Delta != 0) {
        const std::int32_t Step = std::clamp(Delta, -MaxEdge, MaxEdge);
        Delta -= Step;
        const int N = std::max(2, SignedBits(Step));
        W.UBits(1, 1);  // edge record
        W.UBits(1, 1);  // straight
        W.UBits(std::uint32_t(N - 2), 4);
        W.UBits(0, 1);  // not a general line
        W.UBits(Vertical ? 1 : 0, 1);
        W.SBits(Step, N);
    }
}

std::vector<std::uint8_t> ShapeBody(std::uint16_t Id, std::uint16_t BitmapId, std::int32_t W, std::int32_t H,
                                    std::int32_t Scale)
{
    // W and H arrive in twips, already multiplied by Scale; the fill matrix scales the bitmap by
    // the same Scale, so one bitmap pixel covers Scale units.
    std::vector<std::uint8_t> B;
    U16(B, Id);
    Rect(B, {0, W, 0, H});
    U8(B, 1);  // one fill style
    U8(B, FillClippedBitmap);
    U16(B, BitmapId);
    Matrix(B, Scale * 65536);
    U8(B, 0);  // no line styles
    TBitWriter Bits(B);
    Bits.UBits(1, 4);  // fill style index bits
    Bits.UBits(0, 4);  // line style index bits
    // Style change: move to the origin, fill style 1 on the right of the clockwise path.
    Bits.UBits(0, 1);
    Bits.UBits(0b00101, 5);  // new styles, line style, fill 1, fill 0, move to
    // Five move bits, then X and Y deltas of 0 in one bit each: the path starts at the shape's
    // origin.
    Bits.UBits(1, 5);
    Bits.SBits(0, 1);
    Bits.SBits(0, 1);
    Bits.UBits(1, 1);  // fill style 1
    // Right, down, left, up: the four sides return to the origin, which closes the rectangle.
    Edge(Bits, W, false);
    Edge(Bits, H, true);
    Edge(Bits, -W, false);
    Edge(Bits, -H, true);
    Bits.UBits(0, 6);  // end of shape
    return B;
}

std::vector<std::uint8_t> CompressArgb(int Width, int Height, std::span<const std::uint32_t> Argb)
{
    // Premultiplied alpha, each pixel A R G B in this byte order.
    std::vector<std::uint8_t> Raw;
    Raw.reserve(std::size_t(Width) * std::size_t(Height) * 4);
    for (std::uint32_t C : Argb) {
        const unsigned A = C >> 24;
        // Rounds the premultiplied value to nearest: at alpha 128 a channel of 100 becomes (12800
        // + 127) / 255 = 50; at alpha 0 every channel becomes 0.
        auto Pre = [A](unsigned V) { return std::uint8_t((V * A + 127) / 255); };
        Raw.push_back(std::uint8_t(A));
        Raw.push_back(Pre((C >> 16) & 0xFF));
        Raw.push_back(Pre((C >> 8) & 0xFF));
        Raw.push_back(Pre(C & 0xFF));
    }
    // compressBound gives a buffer that compress2 can always fill; the output is then cut to the
    // size it wrote.
    uLongf Size = compressBound(uLong(Raw.size()));
    std::vector<std::uint8_t> Out(Size);
    if (compress2(Out.data(), &Size, Raw.data(), uLong(Raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw ESwfError("Cannot compress the bitmap");
    Out.resize(Size);
    return Out;
}

}  // namespace

// Clamped to 0..255.99 and stored as 8.8 fixed point: 12.5 fps becomes 3200, that is 12 in the
// high byte and 128/256 in the low.
TSwfMovie::TSwfMovie(TSwfRect StageTwips, double FrameRate)
    : FStage(StageTwips), FFrameRate(std::uint16_t(std::lround(std::clamp(FrameRate, 0.0, 255.99) * 256)))
{
}

std::uint16_t TSwfMovie::NextId()
{
    // Ids start at 1 and 0 is never handed out; 65535 is the last.
    if (FLastId == 0xFFFF)
        throw ESwfError("A SWF movie holds at most 65535 characters");
    return ++FLastId;
}

std::uint16_t TSwfMovie::AddShapeImage(int Width, int Height, std::span<const std::uint32_t> Argb)
{
    if (Width < 1 || Height < 1 || Width > 0xFFFF || Height > 0xFFFF)
        throw ESwfError("A SWF bitmap is 1 to 65535 pixels wide and high");
    if (Argb.size() != std::size_t(Width) * std::size_t(Height))
        throw ESwfError("The bitmap's pixels do not match its size");
    // Each image takes two ids, the bitmap's then the shape's, so at most 32767 images fit. The
    // pixels are compressed now, so Argb only has to live for this call.
    const std::uint16_t BitmapId = NextId();
    const std::uint16_t ShapeId = NextId();
    Add(TDefineBits{BitmapId, Width, Height, CompressArgb(Width, Height, Argb)});
    // In pixel coordinates each bitmap pixel spans 20 twips; in twips it spans one.
    const std::int32_t Scale = FCoordinates == TSwfCoordinates::scPixels ? TwipsPerPixel : 1;
    Add(TDefineShape{ShapeId, BitmapId, Width, Height, Scale});
    FShapes.push_back(ShapeId);
    return ShapeId;
}

std::uint16_t TSwfMovie::AddSound(TSwfSound Sound)
{
    const std::uint16_t Id = NextId();
    Add(TDefineSound{Id, std::move(Sound)});
    return Id;
}

// The returned record lives in the deque, whose references stay valid as more tags are appended,
// so the caller may set its fields until SaveToBytes.
TSwfStartSound& TSwfMovie::StartSound(std::uint16_t SoundId)
{
    TSwfStartSound S;
    S.SoundId = SoundId;
    return Add(S);
}

TSwfButton& TSwfMovie::AddButton(bool TrackAsMenu)
{
    TSwfButton B;
    B.Id = NextId();
    B.TrackAsMenu = TrackAsMenu;
    return Add(std::move(B));
}

TSwfPlaceObject& TSwfMovie::PlaceObject(std::uint16_t CharacterId, std::uint16_t Depth)
{
    TSwfPlaceObject P;
    P.Depth = Depth;
    P.CharacterId = CharacterId;
    return Add(P);
}

// Pending gotos become DoAction tags ahead of the frame tags, so they run in the first of these
// frames; a count of 0 or less still shows one frame. After FrameActionGotoAndPlay(1),
// ShowFrame(3) adds one DoAction, three ShowFrame tags and 3 frames.
void TSwfMovie::ShowFrame(int Count)
{
    for (int Frame : FPendingGoto)
        Add(TDoAction{Frame});
    FPendingGoto.clear();
    for (int I = 0; I < std::max(Count, 1); ++I)
        Add(TShowFrame{});
    FFrames += std::max(Count, 1);
}

void TSwfMovie::FrameActionGotoAndPlay(int Frame)
{
    FPendingGoto.push_back(Frame);
}

std::vector<std::uint8_t> TSwfMovie::SaveToBytes() const
{
    // The frame limit is checked here rather than as frames are added.
    if (FFrames > MaxSwfFrames)
        throw ESwfError("A SWF movie holds at most 65535 frames");
    // The FWS signature marks an uncompressed file; the four zero bytes hold the file length,
    // written at the end.
    std::vector<std::uint8_t> Out = {'F', 'W', 'S', FVersion, 0, 0, 0, 0};
    Rect(Out, FStage);
    U16(Out, FFrameRate);
    U16(Out, unsigned(FFrames));
    std::vector<std::uint8_t> B;
    for (const TTag& T : FTags) {
        B.clear();
        // Body: id, format 5 (ARGB), width, height, then the zlib data; always with the long
        // header.
        if (auto* Bits = std::get_if<TDefineBits>(&T)) {
            U16(B, Bits->Id);
            U8(B, BitmapFormatArgb);
            U16(B, unsigned(Bits->Width));
            U16(B, unsigned(Bits->Height));
            B.insert(B.end(), Bits->Zlib.begin(), Bits->Zlib.end());
            Tag(Out, tcDefineBitsLossless2, B, true);
        } else if (auto* Shape = std::get_if<TDefineShape>(&T)) {
            // The shape's size in twips is the bitmap's in pixels times Scale: 100 pixels in pixel
            // coordinates give 2000 twips.
            Tag(Out, tcDefineShape,
                ShapeBody(Shape->Id, Shape->BitmapId, Shape->Width * Shape->Scale, Shape->Height * Shape->Scale,
                          Shape->Scale));
        } else if (auto* Sound = std::get_if<TDefineSound>(&T)) {
            const TSwfSound& S = Sound->Sound;
            U16(B, Sound->Id);
            // Compressed formats are always stored as 16-bit sound.
            U8(B, (unsigned(S.Format) << 4) | (unsigned(S.Rate) << 2) | (1u << 1) | (S.Stereo ? 1u : 0u));
            U32(B, S.SampleCount);
            if (S.Format == TSwfSoundFormat::sfMp3)
                U16(B, 0);  // seek samples
            B.insert(B.end(), S.Data.begin(), S.Data.end());
            Tag(Out, tcDefineSound, B, true);
        } else if (auto* Start = std::get_if<TSwfStartSound>(&T)) {
            U16(B, Start->SoundId);
            U8(B, (Start->SyncStop ? 0x20u : 0u) | (Start->SyncNoMultiple ? 0x10u : 0u) | (Start->HasLoops ? 0x04u : 0u));
            if (Start->HasLoops)
                U16(B, Start->LoopCount);
            Tag(Out, tcStartSound, B);
        } else if (auto* Button = std::get_if<TSwfButton>(&T)) {
            U16(B, Button->Id);
            U8(B, Button->TrackAsMenu ? 1 : 0);
            // The action offset is reserved as 0 and stays 0 when there is no action, meaning no
            // condition records follow. Each record keeps only four state bits and gets an
            // identity matrix and an empty colour transform, one byte each.
            const std::size_t OffsetAt = B.size();
            U16(B, 0);
            for (const TSwfButtonRecord& R : Button->Records) {
                U8(B, R.States & 0x0F);
                U16(B, R.CharacterId);
                U16(B, R.Depth);
                Matrix(B, std::nullopt);
                ColorTransform(B, std::nullopt);
            }
            U8(B, 0);  // end of records
            if (!Button->OnRelease.empty()) {
                // The offset counts from the offset field itself to the condition record: with one
                // button record it is 2 + 7 + 1 = 10.
                PutU16At(B, OffsetAt, unsigned(B.size() - OffsetAt));
                U16(B, 0);  // the only condition record: no next one
                U8(B, CondOverDownToOverUp);
                U8(B, 0);
                for (const auto& G : Button->OnRelease) {
                    U8(B, acGetUrl);
                    // The action length covers both strings and their two zero bytes: "a.html" and
                    // "_blank" give 6 + 6 + 2 = 14.
                    U16(B, unsigned(G.Url.size() + G.Target.size() + 2));
                    Str(B, G.Url);
                    Str(B, G.Target);
                }
                U8(B, acEnd);
            }
            Tag(Out, tcDefineButton2, B);
        } else if (auto* Place = std::get_if<TSwfPlaceObject>(&T)) {
            // Flags 0x08 for a colour transform, 0x02 for a character, 0x01 for a move; the
            // optional fields then follow the depth in that order.
            U8(B, (Place->ColorTransform ? 0x08u : 0u) | (Place->CharacterId ? 0x02u : 0u) | (Place->Move ? 0x01u : 0u));
            U16(B, Place->Depth);
            if (Place->CharacterId)
                U16(B, *Place->CharacterId);
            if (Place->ColorTransform)
                ColorTransform(B, Place->ColorTransform);
            Tag(Out, tcPlaceObject2, B);
        } else if (auto* Action = std::get_if<TDoAction>(&T)) {
            // Pushes the frame as an integer (type 7 and four bytes, so length 5), then GotoFrame2
            // with the play flag, then End.
            U8(B, acPush);
            U16(B, 5);
            U8(B, PushInteger);
            U32(B, std::uint32_t(Action->GotoFrame));
            U8(B, acGotoFrame2);
            U16(B, 1);
            U8(B, 0x01);  // and play
            U8(B, acEnd);
            Tag(Out, tcDoAction, B);
        } else {
            // The one remaining kind is TShowFrame, which has an empty body.
            Tag(Out, tcShowFrame, B);
        }
    }
    // The end tag closes the file; only then is the total length known and written, lowest byte
    // first, into bytes 4 to 7.
    Tag(Out, tcEnd, {});
    if (Out.size() > 0xFFFFFFFFu)
        throw ESwfError("A SWF file is at most 4 GB");
    const auto Size = std::uint32_t(Out.size());
    for (int I = 0; I < 4; ++I)
        Out[4 + std::size_t(I)] = std::uint8_t(Size >> (8 * I));
    return Out;
}

}  // namespace loomstep
