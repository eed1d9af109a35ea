#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap32.h"
#include "document_error.h"
#include "frame_store.h"
#include "gif_types.h"
#include "quantize.h"

namespace loomstep {

class TGIFImage;
class TPreviewAnimation;
struct TFrameOrigin;

namespace doc_msg {
inline constexpr const char* TooLarge =
    "This animation is too large to fit in memory.\r\nPlease reduce the animation size.";
}

// Which frame a frame is: kept while it moves through the document, new for a copy.
using TFrameKey = std::uint64_t;
TFrameKey NewFrameKey();

struct TEditableFrame {
    TFramePicture B;  // the frame's picture, held by the frame store
    std::int32_t AnimateInterval = 0;  // milliseconds
    TSysColor TransparentColor = clNone;  // the colour the file marked transparent
    std::string Comment;
    // The image the frame was read from, while it may still be unchanged (see gif_origin.h).
    std::shared_ptr<const TFrameOrigin> Origin;
    TFrameKey Key = NewFrameKey();

    TEditableFrame() = default;
    TEditableFrame(const TEditableFrame& Other)
        : B(Other.B), AnimateInterval(Other.AnimateInterval), TransparentColor(Other.TransparentColor),
          Comment(Other.Comment), Origin(Other.Origin)
    {
    }
    TEditableFrame(TEditableFrame&&) noexcept = default;
    // Copies the picture and data; the frame stays the frame it was.
    TEditableFrame& operator=(const TEditableFrame& Other)
    {
        B = Other.B;
        AnimateInterval = Other.AnimateInterval;
        TransparentColor = Other.TransparentColor;
        Comment = Other.Comment;
        Origin = Other.Origin;
        return *this;
    }
    TEditableFrame& operator=(TEditableFrame&&) noexcept = default;
};

using TEditableFrameArray = std::vector<TEditableFrame>;

enum class TEditTool : std::uint8_t {
    etArrow, etSelect, etBrush, etFill, etLine, etText, etRectangle, etEllipse, etColorPick, etErase,
    etZoomIn, etZoomOut, etMoveSelection, etSpecialFill, etRoundRect, etColorReplacer, etAirBrush,
    etResizeSelection, etBrushColorPick, etColorReplacerColorPick,
};

// How a picture of another size is placed into a frame.
enum class TFrameResizeMode : std::uint8_t { tfrmFitTopLeft, tfrmTopLeft, tfrmCenter };

struct TEditorSelectionRecord {
    bool IsSelected = false;
    TRect SelRect;
    TBitmap32 SelPic;
    TBitmap32 SelBg;
    TBitmap32 OrigSizePic;
    bool HasBG = false;
    long double SelAspect = 0;
};

// State of the frame editor, kept with the document.
struct TEditorRecord {
    TEditorSelectionRecord Selection;
    TEditTool CurrentTool = TEditTool::etArrow;
    std::int32_t ToolStartX = 0, ToolStartY = 0, ToolX = 0, ToolY = 0;
    long double LastPointX = 0, LastPointY = 0;
    std::int32_t StartX = 0, StartY = 0, Zoomer = 0;
    TBitmap32 StartPic;
    TBitmap32 OldPic;
    TColor32 FgCol = 0, BgCol = 0;
    bool Modified = false;
    long double BrushStep = 0;
    std::int32_t ShapeWidth = 1, ShapeFill = 0, LineWidth = 1, BrushStyle = 0, BrushSize = 1;
    std::int32_t ReplacerBrushStyle = 0, ReplacerBrushSize = 0, AirbrushSize = 0, AirbrushStyle = 0;
    TColor32 ReplacerReplace = 0, ReplacerWith = 0;
    bool ShapeSmooth = true, LineSmooth = true, BrushSmooth = true;
    std::string OldTip;
    std::uint32_t LastAirBrushTime = 0;  // milliseconds
    std::int32_t FillTolerance = 0;
    bool FillWithTransparent = false;
    std::int32_t ResizePointNumber = 0;
    bool HadMouseDown = false, HadLeftMouseDown = false, HadRightMouseDown = false;
};

// Bytes the frames of a document may take expanded, by default: sixteen times the machine's memory.
std::size_t DefaultDocumentMemoryLimit();

// The animation being edited: frames of 32-bit pictures with their delays, and the
// animation-wide settings. Every mutating operation ends with Changed(). The pictures live in a
// frame store: the program's own unless another is given.
class TEditableImage {
public:
    TEditableImage();
    explicit TEditableImage(std::shared_ptr<TFrameStore> Store);
    TEditableImage(const TEditableImage&) = delete;
    TEditableImage& operator=(const TEditableImage&) = delete;
    TEditableImage(TEditableImage&&) = default;
    TEditableImage& operator=(TEditableImage&&) = default;

    // Derived values, refreshed by Changed().
    std::int32_t Count = 0;
    bool Empty = true;
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;

    bool Looping = false;
    std::int32_t RepeatCount = 0;  // 0 = forever; n > 0 = n repetitions after the first play
    std::int32_t FrameIndex = -1;
    std::string Comment;
    TEditableFrameArray Frames;
    TEditorRecord FEditor;
    TColor32 BackgroundColor = clWhite32;
    bool MultiPalettes = false;
    TProgressEvent OnProgress;
    // Bytes a load's frames may take, counted expanded with its canvas and base; a larger
    // animation fails with doc_msg::TooLarge, as does one whose canvas the memory cannot hold.
    std::size_t MemoryLimit = DefaultDocumentMemoryLimit();

    void Changed();
    void Clear();
    // Where new pictures of this document are stored.
    const std::shared_ptr<TFrameStore>& Store() const { return FStore; }

    int AddFrameGetRect(const TBitmap32* B, TRect& Rec, TFrameResizeMode ResizeMode);
    // As above, sharing P's stored picture when it is of the frames' size.
    int AddFrameGetRect(const TFramePicture& P, TRect& Rec, TFrameResizeMode ResizeMode);
    int AddFrame(const TBitmap32* B, TFrameResizeMode ResizeMode);
    // As AddFrame, taking B's pixels instead of copying them when B is of the frames' size.
    int AddFrame(TBitmap32&& B, TFrameResizeMode ResizeMode);
    int AddFrame32(const TBitmap32& B);
    // As AddFrame32, sharing the stored picture P.
    int AddFrame32(const TFramePicture& P);
    // Places B into frame I (see PlacePicture); false when I is not a frame. Unless JustBitmap
    // the frame gets a delay of 1000 ms, no transparent colour and no comment.
    bool AssignFrameBitmap(int I, const TBitmap32* B, TRect& Rec, bool JustBitmap, TFrameResizeMode ResizeMode);
    void AssignFrame(int I, const TEditableFrame& Source);
    void AssignFrameData(int I, const TEditableFrame& Source);
    void DeleteFrame(int I);
    void SwapFrames(int A, int B);
    void MoveFrame(int From, int To);
    // The frames in a new order: new frame k is old frame Order[k]. The first place naming a frame
    // takes it; a later place gets a copy of it; a frame named nowhere is removed. The current
    // frame follows its first place. Every index must be a frame (std::out_of_range otherwise).
    void ArrangeFrames(const std::vector<int>& Order);
    // Copies the settings of Img (and, with CopyFrames, deep copies of its frames).
    void Assign(const TEditableImage* Img, bool CopyFrames);
    void GrayScale();
    std::int64_t GetAnimationDuration() const;
    void RestartAnimation();
    // Frame F blended over the background colour.
    [[nodiscard]] std::unique_ptr<TBitmap32> ReturnBackroundedFrame(int F) const;
    // Where B2 is transparent B becomes transparent black; with ChangeBlackToBlue other pure
    // black pixels of B become 0xFF000001. Returns whether any pixel became transparent.
    static bool ChangeTransparentColor(TBitmap32& B, const TBitmap32& B2, bool ChangeBlackToBlue);

    // The program-wide dither mode of a plain save.
    static inline TDitherMode DefaultDitherMode = TDitherMode::dmFloydSteinberg;
    // The program-wide palette choice, kept with the settings; a plain save builds its own palette.
    static inline TColorReduction DefaultColorReduction = TColorReduction::rmQuantizeWindows;
    // Whether a plain save writes frames unchanged since they were read as the file encoded them.
    static inline bool KeepUnchangedImages = true;

    // The document as an optimised GIF: Colors 2 to 256; MergeColors makes pixels repeating the
    // previous image transparent; MergePalettes gives all images one palette; UseGrayscalePalette
    // with 256 or 2 colours takes the grey ramp or black and white. The document must have frames.
    [[nodiscard]] std::unique_ptr<TGIFImage> ReturnSaveGif(int Colors, TDitherMode DitherMode, bool MergeColors,
                                                           bool MergePalettes, bool UseGrayscalePalette) const;
    // A plain save: 256 colours, the default dither mode, one palette unless the file read had one
    // per frame, frames unchanged since they were read kept as they were encoded (unless
    // KeepUnchangedImages is off); written to a temporary file beside FileName and renamed over it.
    void SaveToFile(const std::filesystem::path& FileName) const;
    // The preview animation written as a GIF.
    void SaveToStream(std::vector<std::uint8_t>& Out) const;
    // The frames over the background colour for the preview player; unless MergeBackground,
    // pixels transparent in a frame stay transparent (and real black becomes (0, 0, 1)).
    [[nodiscard]] std::unique_ptr<TPreviewAnimation> ReturnPreviewGIF(bool Quantize, bool MergeBackground) const;

    // Reading GIF data: the document is replaced only when reading and rendering succeed. A file
    // holding an animated WebP, PNG or AVIF (or a still one) is read as its frames.
    void LoadFromFile(const std::filesystem::path& FileName);
    void LoadFromStream(std::span<const std::uint8_t> Bytes);
    void AssignGif2(TGIFImage& Gif);

private:
    std::shared_ptr<TFrameStore> FStore;

    void ReadGif(TGIFImage& Gif, std::span<const std::uint8_t> Bytes);
    // An animated WebP, PNG or AVIF file (see animation_file.h).
    void LoadAnimation(std::span<const std::uint8_t> Bytes);
    // AssignGif2; Opening a file, each image's pixel indices are freed once its frame is drawn,
    // and the drawing reports the last nine tenths of the progress. Consumed (if any) hears the
    // end of each drawn image's codes in the bytes read.
    void Render(TGIFImage& Gif, bool Opening, const std::function<void(const std::uint8_t*)>& Consumed);
    // AssignGif2, then MultiPalettes from the file's colour tables.
    void Open(TGIFImage& Gif, const std::function<void(const std::uint8_t*)>& Consumed = {});
};

// Where a w x h picture lands in a W x H frame by the placement mode, and which part of the
// picture is taken: Target in the frame, Source in the picture (whole when fitted).
struct TPlacement {
    TRect Target;
    TRect Source;
    bool Stretched = false;
};
TPlacement PlacePicture(int W, int H, int Pw, int Ph, TFrameResizeMode Mode);

// Integer nearest to X, halves to the even neighbour.
int RoundHalfEven(double X);

// Text split at line breaks (CR LF or LF); a break at the very end starts no further line.
std::vector<std::string> SplitLines(const std::string& Text);

}  // namespace loomstep
