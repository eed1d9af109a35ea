#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gif_stream.h"
#include "gif_types.h"

namespace loomstep {

class TGIFImage;
class TGIFSubImage;

// Bits per pixel of a colour table with N entries: 0 for none, else the smallest b >= 1 with 2^b >= N.
int ColorTableBits(int N);

// An 8-bit picture with its own colour table, rows top to bottom.
struct TPaletteBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<TGIFColor> Palette;  // at most 256 entries
    std::vector<std::uint8_t> Pixels;  // Width x Height indices
};

class TGIFColorMap {
public:
    static constexpr int MaxColors = 256;

    explicit TGIFColorMap(TGIFImage* Image = nullptr) : FGIFImage(Image) {}

    int Count() const { return int(FColorMap.size()); }
    bool Optimized() const { return FOptimized; }
    void SetOptimized(bool Value) { FOptimized = Value; }
    int BitsPerPixel() const { return ColorTableBits(Count()); }
    std::span<const TGIFColor> Entries() const { return FColorMap; }

    int Add(TColor Color);
    int IndexOf(TColor Color) const;
    int AddUnique(TColor Color);
    void Delete(int Index);
    // The colour at Index; outside the table warns and uses entry 0, an empty table fails.
    TColor Colors(int Index) const;
    void Clear();
    void Assign(const TGIFColorMap& Source);
    // Entries of an 8-bit device-independent bitmap: blue, green, red, reserved.
    void ImportDIBColors(std::span<const std::uint8_t> Quads);

    void LoadFromStream(TGIFReader& Reader, int Count);
    // Writes the entries padded with zero entries to 2^BitsPerPixel.
    void SaveToStream(TGIFWriter& Writer) const;

    void SetImage(TGIFImage* Image) { FGIFImage = Image; }

private:
    TGIFImage* FGIFImage;
    std::vector<TGIFColor> FColorMap;
    bool FOptimized = false;
};

class TGIFExtension {
public:
    static constexpr std::uint8_t ExtensionIntroducer = 0x21;
    static constexpr std::uint8_t bePlainText = 0x01;
    static constexpr std::uint8_t beGraphicControl = 0xF9;
    static constexpr std::uint8_t beComment = 0xFE;
    static constexpr std::uint8_t beApplication = 0xFF;

    explicit TGIFExtension(TGIFSubImage* SubImage) : FSubImage(SubImage) {}
    virtual ~TGIFExtension() = default;
    TGIFExtension(const TGIFExtension&) = delete;
    TGIFExtension& operator=(const TGIFExtension&) = delete;

    virtual std::uint8_t ExtensionType() const = 0;
    virtual TGIFVersion GetVersion() const { return TGIFVersion::gv89a; }
    virtual std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const = 0;

    // Reads the introducer and label again, then the body.
    void LoadFromStream(TGIFReader& Reader);
    void SaveToStream(TGIFWriter& Writer) const;

    TGIFSubImage* SubImage() const { return FSubImage; }

protected:
    virtual void LoadBody(TGIFReader& Reader) = 0;
    virtual void SaveBody(TGIFWriter& Writer) const = 0;
    void Warning(const std::string& Message) const;

    TGIFSubImage* FSubImage;
};

struct TGIFGCERec {
    std::uint8_t BlockSize = 4;
    std::uint8_t PackedFields = 0;
    std::uint16_t DelayTime = 0;  // hundredths of a second
    std::uint8_t TransparentColorIndex = 0;
    std::uint8_t Terminator = 0;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    // Becomes the image's graphic control when it has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage* SubImage);
    ~TGIFGraphicControlExtension() override;

    std::uint8_t ExtensionType() const override { return beGraphicControl; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::uint16_t Delay() const { return FGCExtension.DelayTime; }
    void SetDelay(std::uint16_t Value) { FGCExtension.DelayTime = Value; }
    // The raw 3-bit field: values 4-7 are reserved and come back as they were read.
    TDisposalMethod Disposal() const { return TDisposalMethod((FGCExtension.PackedFields >> 2) & 7); }
    void SetDisposal(TDisposalMethod Value);
    bool UserInput() const { return (FGCExtension.PackedFields & 0x02) != 0; }
    void SetUserInput(bool Value);
    bool Transparent() const { return (FGCExtension.PackedFields & 0x01) != 0; }
    void SetTransparent(bool Value);
    int TransparentColorIndex() const { return FGCExtension.TransparentColorIndex; }
    void SetTransparentColorIndex(int Index);
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Color);

    const TGIFGCERec& Record() const { return FGCExtension; }
    // The whole record, reserved bits included, as another file had it.
    void SetRecord(const TGIFGCERec& Value);

protected:
    void LoadBody(TGIFReader& Reader) override;
    void SaveBody(TGIFWriter& Writer) const override;

private:
    TGIFGCERec FGCExtension;
};

// Comment lines are UTF-8 in memory; each data sub-block read is one line.
class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    std::uint8_t ExtensionType() const override { return beComment; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::vector<std::string>& Text() { return FText; }
    const std::vector<std::string>& Text() const { return FText; }

protected:
    void LoadBody(TGIFReader& Reader) override;
    void SaveBody(TGIFWriter& Writer) const override;

private:
    std::vector<std::string> FText;
};

struct TGIFPlainTextExtensionRec {
    std::uint8_t BlockSize = 12;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t CellWidth = 0;
    std::uint8_t CellHeight = 0;
    std::uint8_t TextFGColorIndex = 0;
    std::uint8_t TextBGColorIndex = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    std::uint8_t ExtensionType() const override { return bePlainText; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::vector<std::string>& Text() { return FText; }
    const std::vector<std::string>& Text() const { return FText; }
    TGIFPlainTextExtensionRec& Record() { return FPlainTextExtension; }
    const TGIFPlainTextExtensionRec& Record() const { return FPlainTextExtension; }

protected:
    void LoadBody(TGIFReader& Reader) override;
    void SaveBody(TGIFWriter& Writer) const override;

private:
    TGIFPlainTextExtensionRec FPlainTextExtension;
    std::vector<std::string> FText;
};

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TIdent = std::array<std::uint8_t, 11>;  // 8 identifier + 3 authentication characters

    using TGIFExtension::TGIFExtension;
    std::uint8_t ExtensionType() const override { return beApplication; }

    const TIdent& Ident() const { return FIdent; }
    void SetIdent(const std::string& Text);
    std::string IdentText() const;

protected:
    void LoadBody(TGIFReader& Reader) override;
    void SaveBody(TGIFWriter& Writer) const override;
    virtual void LoadData(TGIFReader& Reader) = 0;
    virtual void SaveData(TGIFWriter& Writer) const = 0;

    TIdent FIdent{};
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::vector<std::vector<std::uint8_t>>& Blocks() { return FBlocks; }
    const std::vector<std::vector<std::uint8_t>>& Blocks() const { return FBlocks; }

protected:
    void LoadData(TGIFReader& Reader) override;
    void SaveData(TGIFWriter& Writer) const override;

private:
    std::vector<std::vector<std::uint8_t>> FBlocks;  // raw data sub-blocks
};

// The looping extension ("NETSCAPE2.0", also read from "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* SubImage);
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::uint16_t Loops() const { return FLoops; }  // repetitions; 0 = forever
    void SetLoops(std::uint16_t Value) { FLoops = Value; }
    std::uint32_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(std::uint32_t Value) { FBufferSize = Value; }

protected:
    void LoadData(TGIFReader& Reader) override;
    void SaveData(TGIFWriter& Writer) const override;

private:
    std::uint16_t FLoops = 0;
    std::uint32_t FBufferSize = 0;
};

struct TImageDescriptor {
    std::uint8_t Separator = 0x2C;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PackedFields = 0;
};

using TGIFExtensionList = std::vector<std::unique_ptr<TGIFExtension>>;

class TGIFSubImage {
public:
    explicit TGIFSubImage(TGIFImage* Image);
    TGIFSubImage(const TGIFSubImage&) = delete;
    TGIFSubImage& operator=(const TGIFSubImage&) = delete;
    ~TGIFSubImage();

    [[nodiscard]] std::unique_ptr<TGIFSubImage> Clone(TGIFImage* Image) const;

    TGIFImage* Image() const { return FGIFImage; }
    int Left() const { return FImageDescriptor.Left; }
    int Top() const { return FImageDescriptor.Top; }
    int Width() const { return FImageDescriptor.Width; }
    int Height() const { return FImageDescriptor.Height; }
    void SetLeft(int Value);
    void SetTop(int Value);
    // Reallocates the pixels (zero-filled) and grows the logical screen to contain the image.
    void SetSize(int NewWidth, int NewHeight);
    TGIFRect BoundsRect() const;
    bool Interlaced() const { return (FImageDescriptor.PackedFields & 0x40) != 0; }
    void SetInterlaced(bool Value);
    const TImageDescriptor& ImageDescriptor() const { return FImageDescriptor; }

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    TGIFGraphicControlExtension* GraphicControlExtension() const { return FGCE; }
    void SetGraphicControlExtension(TGIFGraphicControlExtension* GCE) { FGCE = GCE; }
    // How the image is disposed of when drawn: the last graphic control's method.
    TDisposalMethod RenderDisposal() const;

    TGIFExtensionList& Extensions() { return FExtensions; }
    const TGIFExtensionList& Extensions() const { return FExtensions; }
    template <class T>
    T* AddExtension(std::unique_ptr<T> Ext)
    {
        T* Raw = Ext.get();
        FExtensions.push_back(std::move(Ext));
        return Raw;
    }
    void DeleteExtension(int Index);

    TGIFColorMap& ColorMap() { return FColorMap; }
    const TGIFColorMap& ColorMap() const { return FColorMap; }
    // The local table when it has entries, else the global one when that has entries, else the local one.
    const TGIFColorMap& ActiveColorMap() const;
    TGIFColorMap& ActiveColorMap();

    // The pixel indices; an image read with deferred decoding is decoded on the first ask.
    std::vector<std::uint8_t>& Data();
    const std::vector<std::uint8_t>& Data() const;
    std::size_t DataSize() const { return Data().size(); }
    bool Empty() const;
    // Read with deferred decoding and not decoded yet: the codes still lie in the bytes read.
    bool Pending() const { return FPending; }
    // The image's codes in the bytes read (minimum code size, sub-blocks, terminator); empty
    // unless pending.
    std::span<const std::uint8_t> Coded() const { return FCoded; }
    // Width x Height indices into Pixels (exactly that size), as reading would have left them;
    // the image itself is unchanged. Quiet leaves the warnings out. True when the codes filled
    // every pixel without a fault (an image decoded before counts as sound).
    bool DecodeInto(std::span<std::uint8_t> Pixels, bool Quiet = false) const;
    // The image as the file read encoded it: descriptor, local colour table and coded data
    // through the zero-size sub-block; empty unless pending, and held by the bytes read.
    std::span<const std::uint8_t> Encoded() const { return FEncodedRead; }
    // Makes this image the one Bytes encode (descriptor, local table, coded data, as Encoded()
    // gives them), written back as those very bytes until its pixels or size are changed. The
    // pixels decode from them when first asked for. Bytes that do not hold a whole descriptor
    // and table raise EGIFError.
    void SetEncoded(std::shared_ptr<const std::vector<std::uint8_t>> Bytes);
    // Written as the bytes SetEncoded gave.
    bool KeepsEncoding() const { return FKept != nullptr; }
    // Whether the descriptor read gave a width and height of its own (a zero side is read as
    // the screen's).
    bool SizeRead() const { return FSizeRead; }
    // Forgets the indices (and pending codes): what they said is held elsewhere.
    void DropPixels();
    std::uint8_t Pixels(int X, int Y) const;
    void SetPixel(int X, int Y, std::uint8_t Index);

    // Takes size, colour table and pixels of an 8-bit picture.
    void Assign(const TPaletteBitmap& Bitmap);
    // Pixel offsets where the image's codes start over (see EncodeLZW); cleared with the pixels.
    const std::vector<std::size_t>& Restarts() const { return FRestarts; }
    void SetRestarts(std::vector<std::size_t> Offsets) { FRestarts = std::move(Offsets); }

    TGIFVersion GetVersion() const;
    void LoadFromStream(TGIFReader& Reader);
    void SaveToStream(TGIFWriter& Writer) const;

private:
    std::unique_ptr<TGIFExtension> ReadExtension(TGIFReader& Reader);
    void Warning(const std::string& Message) const;
    // The pixels decoded and the kept encoding given up, before the descriptor changes.
    void Unkeep();

    TGIFImage* FGIFImage;
    mutable std::vector<std::uint8_t> FData;
    mutable bool FPending = false;
    mutable std::span<const std::uint8_t> FCoded;
    mutable std::span<const std::uint8_t> FEncodedRead;
    std::shared_ptr<const std::vector<std::uint8_t>> FKept;  // the bytes written back, see SetEncoded
    bool FSizeRead = true;
    std::uint8_t FFill = 0;  // the value pixels the codes do not reach keep
    std::vector<std::size_t> FRestarts;
    TGIFColorMap FColorMap;
    TImageDescriptor FImageDescriptor;
    TGIFExtensionList FExtensions;
    bool FTransparent = false;
    TGIFGraphicControlExtension* FGCE = nullptr;  // owned by FExtensions
};

struct TLogicalScreenDescriptor {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t PackedFields = 0;
    std::uint8_t BackgroundColorIndex = 0;
    std::uint8_t AspectRatio = 0;
};

struct TGIFHeader {
    TLogicalScreenDescriptor FLogicalScreenDescriptor;
    TGIFColorMap FColorMap;
    std::array<char, 3> FVersionRead{};  // the version bytes of the file read, not examined
};

using TGIFImageList = std::vector<std::unique_ptr<TGIFSubImage>>;

class TGIFImage {
public:
    // Default bound on the pixel indices one read may hold, in bytes.
    static constexpr std::size_t DefaultMemoryLimit = std::size_t(2) << 30;

    TGIFImage();
    ~TGIFImage();
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // Deep copy of header and images; callbacks are kept.
    void Assign(const TGIFImage& Source);

    void LoadFromStream(TGIFReader& Reader);
    void LoadFromBytes(std::span<const std::uint8_t> Bytes);
    void LoadFromFile(const std::filesystem::path& Path);
    // Hands the file's bytes to Sink in order, piece by piece: the header, then each image as
    // soon as it is coded. Only a few coded images are held at a time.
    void SaveTo(const std::function<void(std::span<const std::uint8_t>)>& Sink) const;
    void SaveToStream(std::vector<std::uint8_t>& Out) const;
    [[nodiscard]] std::vector<std::uint8_t> SaveToBytes() const;
    // Writes a temporary file beside Path, image by image, and renames it over Path only when
    // complete.
    void SaveToFile(const std::filesystem::path& Path) const;

    void Clear();

    int ImageCount() const { return int(FImages.size()); }
    TGIFSubImage& Images(int Index) { return *FImages.at(std::size_t(Index)); }
    const TGIFSubImage& Images(int Index) const { return *FImages.at(std::size_t(Index)); }
    TGIFImageList& ImageList() { return FImages; }
    const TGIFImageList& ImageList() const { return FImages; }
    int Add(std::unique_ptr<TGIFSubImage> SubImage);
    int Add(const TPaletteBitmap& Bitmap);
    void Delete(int Index);

    TGIFHeader& Header() { return FHeader; }
    const TGIFHeader& Header() const { return FHeader; }
    TGIFColorMap& GlobalColorMap() { return FHeader.FColorMap; }
    const TGIFColorMap& GlobalColorMap() const { return FHeader.FColorMap; }
    int Width() const { return FHeader.FLogicalScreenDescriptor.ScreenWidth; }
    int Height() const { return FHeader.FLogicalScreenDescriptor.ScreenHeight; }
    void SetScreenSize(int Width, int Height);

    int BackgroundColorIndex() const { return FHeader.FLogicalScreenDescriptor.BackgroundColorIndex; }
    void SetBackgroundColorIndex(int Index);
    TColor BackgroundColor() const;
    void SetBackgroundColor(TColor Color);

    TGIFVersion GetVersion() const;

    void Warning(const std::string& Message) const;
    void Progress(TProgressStage Stage, int Percent, const std::string& Msg) const;

    TGIFWarningEvent OnWarning;
    TProgressEvent OnProgress;
    // Bytes of pixel indices one read may allocate; a larger file fails with "Image is too large
    // to fit in memory" before allocating.
    std::size_t MemoryLimit = DefaultMemoryLimit;

    // Accounting of the pixels allocated by the read in progress.
    void ReserveReadPixels(std::size_t Bytes);

    // Each image without a colour table of its own is written with the fewest code bits its
    // indices need (at least 2) instead of the table's: smaller codes where an image uses only
    // the first entries.
    bool NarrowCodes = false;

    // A read leaves each image's codes in the bytes read (which must then outlive the images)
    // and decodes them when its pixels are first asked for, so that the indices of a whole
    // file never have to be held at once. A read that fails still reports the error of the
    // first image whose codes are wrong before any error found later in the file.
    bool DeferDecoding = false;
    // The error that decoding the first pending image from From on whose codes are wrong
    // raises, or none.
    [[nodiscard]] std::exception_ptr DecodingError(int From = 0) const;

private:
    void DoLoad(TGIFReader& Reader);

    TGIFHeader FHeader;
    TGIFImageList FImages;
    std::size_t FReadPixels = 0;
};

}  // namespace loomstep
