#include "editable_image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>


#include "animation_file.h"
#include "file_io.h"
#include "memory_budget.h"
#include "gif_error.h"
#include "gif_image.h"
#include "gif_origin.h"
#include "lzw.h"
#include "project_file.h"

namespace loomstep {

int RoundHalfEven(double X)
{
    return int(std::nearbyint(X));  // the default rounding mode sends halves to the even neighbour
}

TFrameKey NewFrameKey()
{
    static std::atomic<TFrameKey> Last{0};
    return ++Last;
}

std::size_t DefaultDocumentMemoryLimit()
{
    // The frames are held compact and may go to the temporary file: sixteen times the machine's
    // memory, expanded, only stops absurd files.
    const std::uint64_t Physical = PhysicalMemoryBytes();
    const std::uint64_t Limit = std::max<std::uint64_t>(Physical, std::uint64_t(4) << 30) * 16;
    return std::size_t(std::min<std::uint64_t>(Limit, SIZE_MAX));
}

TEditableImage::TEditableImage() : TEditableImage(TFrameStore::Default()) {}

TEditableImage::TEditableImage(std::shared_ptr<TFrameStore> Store) : FStore(std::move(Store))
{
    Changed();
}

void TEditableImage::Changed()
{
    Count = std::int32_t(Frames.size());
    Empty = Count == 0;
    if (Empty) {
        FrameIndex = -1;
        ScreenWidth = 0;
        ScreenHeight = 0;
        return;
    }
    ScreenWidth = Frames[0].B.Width();
    ScreenHeight = Frames[0].B.Height();
    FrameIndex = std::clamp(FrameIndex, 0, Count - 1);
}

void TEditableImage::Clear()
{
    Frames.clear();
    FrameIndex = -1;
    Changed();
}

TPlacement PlacePicture(int W, int H, int Pw, int Ph, TFrameResizeMode Mode)
{
    TPlacement P;
    switch (Mode) {
    case TFrameResizeMode::tfrmFitTopLeft: {
        const double A = double(Pw) / Ph;
        if (double(W) / H >= A)
            P.Target = {0, 0, RoundHalfEven(H * A), H};
        else
            P.Target = {0, 0, W, RoundHalfEven(W / A)};
        P.Source = {0, 0, Pw, Ph};
        P.Stretched = true;
        break;
    }
    case TFrameResizeMode::tfrmTopLeft: {
        const int Cw = std::min(W, Pw), Ch = std::min(H, Ph);
        P.Target = {0, 0, Cw, Ch};
        P.Source = {0, 0, Cw, Ch};
        break;
    }
    case TFrameResizeMode::tfrmCenter: {
        const int Cw = std::min(W, Pw), Ch = std::min(H, Ph);
        const int Sx = (Pw - Cw) / 2, Sy = (Ph - Ch) / 2;
        const int Tx = (W - Cw) / 2, Ty = (H - Ch) / 2;
        P.Target = {Tx, Ty, Tx + Cw, Ty + Ch};
        P.Source = {Sx, Sy, Sx + Cw, Sy + Ch};
        break;
    }
    }
    return P;
}

int TEditableImage::AddFrameGetRect(const TBitmap32* B, TRect& Rec, TFrameResizeMode ResizeMode)
{
    Rec = {-1, -1, -1, -1};
    Frames.emplace_back();
    const int Index = int(Frames.size()) - 1;
    Count = std::int32_t(Frames.size());
    Empty = false;
    if (FrameIndex < 0)
        FrameIndex = Index;
    AssignFrameBitmap(Index, B, Rec, false, ResizeMode);
    return Index;
}

int TEditableImage::AddFrameGetRect(const TFramePicture& P, TRect& Rec, TFrameResizeMode ResizeMode)
{
    if (ScreenWidth > 0 && ScreenHeight > 0 && (P.Width() != ScreenWidth || P.Height() != ScreenHeight)) {
        const TPictureRef Picture = P.Read();
        return AddFrameGetRect(&*Picture, Rec, ResizeMode);
    }
    Rec = {-1, -1, -1, -1};
    TEditableFrame F;
    F.B = P;
    F.AnimateInterval = 1000;
    F.TransparentColor = clNone;
    Frames.push_back(std::move(F));
    if (FrameIndex < 0)
        FrameIndex = int(Frames.size()) - 1;
    Changed();
    return Count - 1;
}

int TEditableImage::AddFrame(const TBitmap32* B, TFrameResizeMode ResizeMode)
{
    TRect Ignored;
    return AddFrameGetRect(B, Ignored, ResizeMode);
}

int TEditableImage::AddFrame(TBitmap32&& B, TFrameResizeMode ResizeMode)
{
    if (ScreenWidth > 0 && ScreenHeight > 0 && (B.Width() != ScreenWidth || B.Height() != ScreenHeight))
        return AddFrame(&B, ResizeMode);  // placed into a picture of the frames' size
    TRect Ignored;
    return AddFrameGetRect(FStore->Add(std::move(B)), Ignored, ResizeMode);
}

int TEditableImage::AddFrame32(const TBitmap32& B)
{
    return AddFrame32(FStore->Add(B));
}

int TEditableImage::AddFrame32(const TFramePicture& P)
{
    TEditableFrame F;
    F.B = P;
    F.AnimateInterval = 0;
    F.TransparentColor = 0;
    Frames.push_back(std::move(F));
    Changed();
    return Count - 1;
}

bool TEditableImage::AssignFrameBitmap(int I, const TBitmap32* B, TRect& Rec, bool JustBitmap, TFrameResizeMode ResizeMode)
{
    if (Empty || I < 0 || I >= Count)
        return false;
    Rec = {-1, -1, -1, -1};
    auto& Frame = Frames[std::size_t(I)];
    const TBitmap32 Blank;
    const TBitmap32& Picture = B ? *B : Blank;
    const bool HasSize = ScreenWidth > 0 && ScreenHeight > 0;
    if (HasSize && (Picture.Width() != ScreenWidth || Picture.Height() != ScreenHeight)) {
        TBitmap32 Placed(ScreenWidth, ScreenHeight);
        if (!Picture.Empty()) {
            const TPlacement P = PlacePicture(ScreenWidth, ScreenHeight, Picture.Width(), Picture.Height(), ResizeMode);
            Picture.DrawTo(Placed, P.Target, P.Source, TDrawOptions::Opaque(TResampler::Draft));
            Rec = P.Target;
        }
        Frame.B = FStore->Add(std::move(Placed));
    } else {
        Frame.B = FStore->Add(Picture);
    }
    if (!JustBitmap) {
        Frame.AnimateInterval = 1000;
        Frame.TransparentColor = clNone;
        Frame.Comment.clear();
    }
    Changed();
    return true;
}

void TEditableImage::AssignFrame(int I, const TEditableFrame& Source)
{
    Frames.at(std::size_t(I)).B = Source.B;
    AssignFrameData(I, Source);
}

void TEditableImage::AssignFrameData(int I, const TEditableFrame& Source)
{
    auto& Frame = Frames.at(std::size_t(I));
    Frame.AnimateInterval = Source.AnimateInterval;
    Frame.TransparentColor = Source.TransparentColor;
    Frame.Comment = Source.Comment;
    Changed();
}

void TEditableImage::DeleteFrame(int I)
{
    Frames.erase(Frames.begin() + I);
    Changed();
}

void TEditableImage::SwapFrames(int A, int B)
{
    std::swap(Frames.at(std::size_t(A)), Frames.at(std::size_t(B)));
    Changed();
}

void TEditableImage::MoveFrame(int From, int To)
{
    if (From < To) {
        From = std::max(From, 0);
        To = std::min(To, Count - 1);
        for (int I = From; I < To; ++I)
            std::swap(Frames[std::size_t(I)], Frames[std::size_t(I + 1)]);
    } else {
        From = std::min(From, Count - 1);
        To = std::max(To, 0);
        for (int I = From; I > To; --I)
            std::swap(Frames[std::size_t(I)], Frames[std::size_t(I - 1)]);
    }
    Changed();
}

void TEditableImage::ArrangeFrames(const std::vector<int>& Order)
{
    for (const int I : Order)
        if (I < 0 || I >= Count)
            throw std::out_of_range("frame order names frame " + std::to_string(I) + " of " + std::to_string(Count));
    TEditableFrameArray Old = std::move(Frames);
    Frames.clear();
    Frames.reserve(Order.size());
    std::vector<int> Placed(Old.size(), -1);
    int NewIndex = -1;
    for (const int I : Order) {
        TEditableFrame& Source = Old[std::size_t(I)];
        if (Placed[std::size_t(I)] < 0) {
            Placed[std::size_t(I)] = int(Frames.size());
            Frames.push_back(std::move(Source));
        } else {
            // A copy: a new frame sharing the picture.
            const TEditableFrame Copy = Frames[std::size_t(Placed[std::size_t(I)])];
            Frames.push_back(Copy);
        }
    }
    if (FrameIndex >= 0 && FrameIndex < int(Placed.size()))
        NewIndex = Placed[std::size_t(FrameIndex)];
    FrameIndex = NewIndex >= 0 ? NewIndex : 0;
    Changed();
}

void TEditableImage::Assign(const TEditableImage* Img, bool CopyFrames)
{
    if (Img == this)
        return;
    Clear();
    if (Img) {
        if (CopyFrames)
            Frames = Img->Frames;  // the pictures are shared: a change stores a new one
        Looping = Img->Looping;
        RepeatCount = Img->RepeatCount;
        FrameIndex = Img->FrameIndex;
        Comment = Img->Comment;
        BackgroundColor = Img->BackgroundColor;
    }
    Changed();
}

void TEditableImage::GrayScale()
{
    for (auto& F : Frames)
        F.B.Modify([](TBitmap32& B) {
            TColor32* P = B.Bits();
            for (std::size_t I = 0, N = std::size_t(B.Width()) * std::size_t(B.Height()); I < N; ++I) {
                const std::uint32_t V =
                    (61 * RedComponent(P[I]) + 174 * GreenComponent(P[I]) + 21 * BlueComponent(P[I])) >> 8;
                P[I] = (P[I] & 0xFF000000) | (V << 16) | (V << 8) | V;
            }
        });
    Changed();
}

std::int64_t TEditableImage::GetAnimationDuration() const
{
    std::int64_t Sum = 0;
    for (const auto& F : Frames)
        Sum += F.AnimateInterval;
    return Sum;
}

void TEditableImage::RestartAnimation()
{
    FrameIndex = Count > 0 ? 0 : -1;
}

std::unique_ptr<TBitmap32> TEditableImage::ReturnBackroundedFrame(int F) const
{
    const TPictureRef Picture = Frames.at(std::size_t(F)).B.Read();
    const TBitmap32& Frame = *Picture;
    auto Result = std::make_unique<TBitmap32>(Frame.Width(), Frame.Height(), BackgroundColor);
    Frame.DrawTo(*Result, 0, 0, TDrawOptions::Blend());
    return Result;
}

bool TEditableImage::ChangeTransparentColor(TBitmap32& B, const TBitmap32& B2, bool ChangeBlackToBlue)
{
    bool Any = false;
    const std::size_t N = std::min(std::size_t(B.Width()) * std::size_t(B.Height()),
                                   std::size_t(B2.Width()) * std::size_t(B2.Height()));
    TColor32* P = B.Bits();
    const TColor32* Q = B2.Bits();
    for (std::size_t I = 0; I < N; ++I) {
        if (AlphaComponent(Q[I]) == 0) {
            P[I] = 0;
            Any = true;
        } else if (ChangeBlackToBlue && (P[I] & 0x00FFFFFF) == 0) {
            P[I] = 0xFF000001;
        }
    }
    return Any;
}

// ---------------------------------------------------------------------------------------------
// Reading GIF data

namespace {

// Opening a file, the percentage of the progress that reading has; the drawing, which decodes
// the images, has the rest.
constexpr int OpenReadShare = 10;

// The reserved values 4-7 are drawn like "no disposal", and so is an image without a graphic control.
TDisposalMethod DisposalOf(const TGIFSubImage& Sub)
{
    const TDisposalMethod D = Sub.RenderDisposal();
    return std::uint8_t(D) > 3 ? TDisposalMethod::dmNoDisposal : D;
}

// The colour each index of an image shows.
std::array<TColor32, 256> ImagePalette(const TGIFSubImage& Sub)
{
    const auto& Map = Sub.ActiveColorMap();
    const auto Entries = Map.Entries();
    (void)Map.Colors(0);  // an image without any colour table cannot be shown: "Color table is empty"
    std::array<TColor32, 256> Palette;
    for (std::size_t I = 0; I < Palette.size(); ++I) {
        const TGIFColor& C = Entries[I < Entries.size() ? I : 0];  // indexes past the table use entry 0
        Palette[I] = Color32(C.Red, C.Green, C.Blue);
    }
    return Palette;
}

// Draws an image's pixels onto the canvas: opaque colours of its active table, the transparent
// index left out.
void DrawImage(const TGIFSubImage& Sub, std::span<const std::uint8_t> Data, TBitmap32& Canvas)
{
    const std::array<TColor32, 256> Palette = ImagePalette(Sub);
    const auto* Gce = Sub.GraphicControlExtension();
    const int Transparent = Sub.Transparent() && Gce ? Gce->TransparentColorIndex() : -1;
    const TRect R = IntersectRect(TRect{Sub.Left(), Sub.Top(), Sub.Left() + Sub.Width(), Sub.Top() + Sub.Height()},
                                  Canvas.BoundsRect());
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        const std::uint8_t* Src = Data.data() + std::size_t(Y - Sub.Top()) * std::size_t(Sub.Width()) +
                                  std::size_t(R.Left - Sub.Left());
        TColor32* Dst = Canvas.ScanLine(Y) + R.Left;
        const int N = R.Width();
        if (Transparent < 0) {
            for (int X = 0; X < N; ++X)
                Dst[X] = Palette[Src[X]];
        } else {
            for (int X = 0; X < N; ++X)
                if (Src[X] != Transparent)
                    Dst[X] = Palette[Src[X]];
        }
    }
}

std::string CommentText(const TGIFSubImage& Sub, bool& Found)
{
    std::string Text;
    Found = false;
    for (const auto& Ext : Sub.Extensions())
        if (const auto* C = dynamic_cast<const TGIFCommentExtension*>(Ext.get())) {
            Found = true;
            Text.clear();
            for (const auto& Line : C->Text())
                Text += Line + "\r\n";
        }
    return Text;
}

// Makes Out the canvas the next image is drawn on: picture Base (none: transparent) with Cleared
// transparent, everywhere but Covered, which the image overwrites anyway.
void StartFromBase(TBitmap32& Out, const TBitmap32* Base, const TRect& Cleared, const TRect& Covered)
{
    auto Copy = [&](int Y, int X0, int X1) {
        if (X0 >= X1)
            return;
        if (Base)
            std::memcpy(Out.ScanLine(Y) + X0, Base->ScanLine(Y) + X0, std::size_t(X1 - X0) * sizeof(TColor32));
        else
            std::fill(Out.ScanLine(Y) + X0, Out.ScanLine(Y) + X1, TColor32(0));
    };
    auto Clear = [&](int Y, int X0, int X1) {
        if (X0 < X1)
            std::fill(Out.ScanLine(Y) + X0, Out.ScanLine(Y) + X1, TColor32(0));
    };
    auto Row = [&](int Y, int X0, int X1) {
        if (Y >= Cleared.Top && Y < Cleared.Bottom) {
            const int L = std::clamp(Cleared.Left, X0, X1), R = std::clamp(Cleared.Right, X0, X1);
            Copy(Y, X0, L);
            Clear(Y, L, R);
            Copy(Y, R, X1);
        } else {
            Copy(Y, X0, X1);
        }
    };
    for (int Y = 0; Y < Out.Height(); ++Y) {
        if (Y >= Covered.Top && Y < Covered.Bottom) {
            Row(Y, 0, Covered.Left);
            Row(Y, Covered.Right, Out.Width());
        } else {
            Row(Y, 0, Out.Width());
        }
    }
}

// The image as the file encoded it, when writing those bytes again shows what was drawn: codes
// that filled every pixel with indices inside the colour table, in a rectangle of its own.
std::shared_ptr<TFrameOrigin> OriginOf(const TGIFSubImage& Sub, std::span<const std::uint8_t> Data, bool Sound,
                                       const std::shared_ptr<const TGifFileInfo>& File, int Image)
{
    const auto Encoded = Sub.Encoded();
    // Plain text is drawn by some viewers and not by us; of several graphic controls the last
    // one's disposal applies but the first one's transparency.
    int Controls = 0;
    for (const auto& E : Sub.Extensions()) {
        if (dynamic_cast<const TGIFTextExtension*>(E.get()))
            return nullptr;
        Controls += dynamic_cast<const TGIFGraphicControlExtension*>(E.get()) != nullptr;
    }
    if (Encoded.empty() || !Sound || !Sub.SizeRead() || Controls > 1)
        return nullptr;
    const int Colors = Sub.ActiveColorMap().Count();
    if (Colors == 0 || HighestIndex(Data) >= Colors)
        return nullptr;
    auto O = std::make_shared<TFrameOrigin>();
    O->File = File;
    O->Encoded = std::make_shared<const std::vector<std::uint8_t>>(Encoded.begin(), Encoded.end());
    O->Image = Image;
    if (const auto* G = Sub.GraphicControlExtension()) {
        O->HasControl = true;
        O->Control = G->Record();
    }
    return O;
}

}  // namespace

void TEditableImage::AssignGif2(TGIFImage& Gif)
{
    Render(Gif, false, {});
}

void TEditableImage::Render(TGIFImage& Gif, bool Opening, const std::function<void(const std::uint8_t*)>& Consumed)
{
    const int W = Gif.Width();
    const int H = Gif.Height();
    const int N = Gif.ImageCount();
    const std::size_t FrameBytes = std::size_t(W) * std::size_t(H) * sizeof(TColor32);

    // Rendering, into frames built aside: the document changes only when all is done. Each
    // frame goes to the store in compact form as soon as it is drawn; only the canvas and the
    // picture the next image starts from are held expanded. An image that covers the whole
    // screen with opaque pixels (every frame of a converted video) is its frame: its indices are
    // stored as they are, without drawing.
    std::vector<TFramePicture> Pictures(static_cast<std::size_t>(N));
    std::vector<char> WasEmpty(static_cast<std::size_t>(N));
    TBitmap32 Canvas;
    TBitmap32 Base;  // the picture of frame BaseFrame, once needed
    bool BaseDrawn = false;
    TFramePicture Blank;  // the transparent frame of a stopped rendering
    // The canvas the next image is drawn on: the picture of frame BaseFrame (none: transparent)
    // with the rectangle Cleared made transparent by a "restore to background" image.
    int BaseFrame = -1;
    TRect Cleared;
    bool Stopped = false;

    // Images whose codes are still in the bytes read are decoded into a few reused index
    // buffers, a few images ahead of the drawing and never further, so that the peak stays
    // down. Where there is a second core a helper takes decoding jobs while the drawing thread
    // takes one too whenever it would otherwise wait: neither sleeps while there is work, which
    // on a busy machine costs a time slice.
    constexpr int Ahead = 8;
    std::array<std::vector<std::uint8_t>, Ahead> Indices;
    const auto Ready = std::make_unique<std::atomic<char>[]>(std::size_t(std::max(N, 1)));
    std::vector<std::exception_ptr> DecodeErrors(static_cast<std::size_t>(N));  // set before Ready
    std::vector<char> Sound(static_cast<std::size_t>(N));  // the codes filled every pixel; set before Ready
    std::atomic<int> NextJob{0};
    std::atomic<int> Drawn{0};  // images drawn (or passed over)
    std::atomic<bool> Finished{false};
    auto Work = [&]() -> bool {
        int J = NextJob;
        do {
            if (J >= N || J >= Drawn + Ahead || Finished)
                return false;  // nothing left, or every buffer still in use
        } while (!NextJob.compare_exchange_weak(J, J + 1));
        const TGIFSubImage& Sub = Gif.Images(J);
        if (Sub.Pending()) {
            auto& Buffer = Indices[std::size_t(J % Ahead)];
            try {
                Buffer.resize(std::size_t(Sub.Width()) * std::size_t(Sub.Height()));
                Sound[std::size_t(J)] = Sub.DecodeInto(Buffer);
            } catch (...) {
                DecodeErrors[std::size_t(J)] = std::current_exception();
            }
        }
        Ready[std::size_t(J)] = 1;
        Ready[std::size_t(J)].notify_all();
        return true;
    };
    std::thread Helper;
    struct TStop {
        std::atomic<int>& Drawn;
        std::atomic<bool>& Finished;
        std::thread& Helper;
        void operator()()
        {
            Finished = true;
            ++Drawn;
            Drawn.notify_all();
            if (Helper.joinable())
                Helper.join();
        }
        ~TStop() { (*this)(); }
    } Stop{Drawn, Finished, Helper};

    // The images as the file encoded them, for frames that stay unchanged until the next save.
    const auto File = std::make_shared<TGifFileInfo>();
    File->ScreenWidth = std::uint16_t(W);
    File->ScreenHeight = std::uint16_t(H);
    File->Packed = Gif.Header().FLogicalScreenDescriptor.PackedFields;
    File->BackgroundIndex = Gif.Header().FLogicalScreenDescriptor.BackgroundColorIndex;
    File->Aspect = Gif.Header().FLogicalScreenDescriptor.AspectRatio;
    File->GlobalColors.assign(Gif.GlobalColorMap().Entries().begin(), Gif.GlobalColorMap().Entries().end());
    std::vector<std::shared_ptr<TFrameOrigin>> Origins(static_cast<std::size_t>(N));

    int K = -1;  // the image at hand
    bool FromDecoding = false;  // the error is that of decoding image K
    bool FromProgress = false;  // the progress listener stopped the drawing
    try {
        // The frames, the canvas and its base, counted expanded, within the limit; the working
        // pictures and a frame expanded from the store within the machine's memory.
        if (N > 0 && FrameBytes > 0 &&
            (std::size_t(N) + 2 > MemoryLimit / FrameBytes ||
             3 * std::uint64_t(FrameBytes) > std::max<std::uint64_t>(PhysicalMemoryBytes(), std::uint64_t(1) << 30)))
            throw EDocumentError(doc_msg::TooLarge);
        // Warnings are given on the reading thread only.
        if (N > 1 && std::thread::hardware_concurrency() > 1 && !Gif.OnWarning)
            Helper = std::thread([&] {
                while (!Finished) {
                    if (Work())
                        continue;
                    const int D = Drawn;
                    if (NextJob >= N)
                        break;
                    if (NextJob >= D + Ahead && !Finished)
                        Drawn.wait(D);  // until the drawing frees a buffer
                }
            });
        for (K = 0; K < N; ++K) {
            TGIFSubImage& Sub = Gif.Images(K);
            while (!Ready[std::size_t(K)])
                if (!Work())
                    Ready[std::size_t(K)].wait(0);  // the helper is decoding it
            if (DecodeErrors[std::size_t(K)]) {
                FromDecoding = true;
                std::rethrow_exception(DecodeErrors[std::size_t(K)]);
            }
            const std::span<const std::uint8_t> Data =
                Sub.Pending() ? std::span<const std::uint8_t>(Indices[std::size_t(K % Ahead)]) : std::span(Sub.Data());
            auto& Picture = Pictures[std::size_t(K)];
            WasEmpty[std::size_t(K)] = Sub.Empty();
            Stopped = Stopped || Sub.Empty();  // an image without data ends the rendering
            if (Stopped) {
                if (Blank.Empty())
                    Blank = FStore->Add(TBitmap32(W, H));
                Picture = Blank;  // a transparent frame
            } else {
                const TDisposalMethod D = DisposalOf(Sub);
                const TRect Screen{0, 0, W, H};
                const TRect Area = IntersectRect(
                    TRect{Sub.Left(), Sub.Top(), Sub.Left() + Sub.Width(), Sub.Top() + Sub.Height()}, Screen);
                const bool Opaque = !(Sub.Transparent() && Sub.GraphicControlExtension());
                const bool Whole = Opaque && Sub.Left() == 0 && Sub.Top() == 0 && Sub.Width() == W && Sub.Height() == H;
                if (Whole) {
                    Picture = FStore->Add(TCompactPicture::EncodeIndexed(Data.data(), W, H, ImagePalette(Sub)));
                } else {
                    if (BaseFrame >= 0 && !BaseDrawn) {
                        Pictures[std::size_t(BaseFrame)].Compact().ExpandInto(Base);
                        BaseDrawn = true;
                    }
                    Canvas.SetSizeUninitialised(W, H);
                    StartFromBase(Canvas, BaseFrame < 0 ? nullptr : &Base, Cleared, Opaque ? Area : TRect{});
                    DrawImage(Sub, Data, Canvas);
                    Picture = FStore->Add(TCompactPicture::Encode(Canvas));
                }
                Origins[std::size_t(K)] = OriginOf(Sub, Data, Sound[std::size_t(K)] != 0, File, K);
                // "Restore to previous" keeps the canvas as it was before this image.
                if (D != TDisposalMethod::dmPrevious) {
                    BaseFrame = K;
                    Cleared = D == TDisposalMethod::dmBackground ? Area : TRect{};
                    BaseDrawn = !Whole;
                    if (BaseDrawn)
                        std::swap(Base, Canvas);
                }
            }
            const std::span<const std::uint8_t> Codes = Sub.Coded();
            if (Opening)
                Sub.DropPixels();  // the frame holds what the indices said
            if (Consumed && !Codes.empty())
                Consumed(Codes.data() + Codes.size());
            Drawn = K + 1;
            Drawn.notify_all();
            if (Opening && OnProgress) {
                FromProgress = true;  // the listener may stop the opening
                OnProgress(TProgressStage::psRunning, OpenReadShare + (100 - OpenReadShare) * (K + 1) / N, false, {}, "");
                FromProgress = false;
            }
        }
    } catch (...) {
        Stop();
        // Reading and decoding the whole file first would have met a decoding error of a later
        // image before this one.
        if (!FromDecoding && !FromProgress)
            if (std::exception_ptr Earlier = Gif.DecodingError(K + 1))
                std::rethrow_exception(Earlier);
        throw;
    }
    Stop();

    // Frame data; the extension-only block that can end a file carries the animation comment.
    TEditableFrameArray NewFrames;
    std::string NewComment = Comment;
    for (int K = 0; K < N; ++K) {
        const TGIFSubImage& Sub = Gif.Images(K);
        const auto* Gce = Sub.GraphicControlExtension();
        bool HasComment;
        std::string Text = CommentText(Sub, HasComment);
        if (!Gce && WasEmpty[std::size_t(K)]) {
            if (HasComment)
                NewComment = std::move(Text);
            continue;
        }
        TEditableFrame F;
        F.B = std::move(Pictures[std::size_t(K)]);
        F.AnimateInterval = Gce ? Gce->Delay() * 10 : 100;
        F.TransparentColor = Gce && Gce->Transparent() ? Sub.ActiveColorMap().Colors(Gce->TransparentColorIndex()) : clNone;
        F.Comment = std::move(Text);
        if (auto& O = Origins[std::size_t(K)]) {
            O->Picture = F.B.Id();
            O->Delay = F.AnimateInterval;
            O->Transparent = F.TransparentColor;
            F.Origin = std::move(O);
        }
        NewFrames.push_back(std::move(F));
    }

    bool NewLooping = false;
    std::int32_t NewRepeat = 0;
    if (!NewFrames.empty())
        for (const auto& Ext : Gif.Images(0).Extensions())
            if (const auto* Loop = dynamic_cast<const TGIFAppExtNSLoop*>(Ext.get())) {
                // The loop count is the number of repetitions after the first play; 0 = forever.
                NewLooping = true;
                NewRepeat = Loop->Loops();
            }
    const TColor32 NewBackground = Gif.GlobalColorMap().Count() == 0 ? clWhite32 : Color32(Gif.BackgroundColor());

    Frames = std::move(NewFrames);
    Comment = std::move(NewComment);
    Looping = NewLooping;
    RepeatCount = NewRepeat;
    BackgroundColor = NewBackground;
    FrameIndex = 0;
    Changed();
}

void TEditableImage::ReadGif(TGIFImage& Gif, std::span<const std::uint8_t> Bytes)
{
    // The images are decoded as their frames are drawn, so reading, which only finds them, is the
    // first part of the progress and does not end it.
    if (OnProgress)
        Gif.OnProgress = [this](TProgressStage Stage, int Percent, bool Redraw, const TGIFRect& R, const std::string& Msg) {
            if (Stage != TProgressStage::psEnding)
                OnProgress(Stage, Stage == TProgressStage::psRunning ? Percent * OpenReadShare / 100 : Percent, Redraw, R, Msg);
        };
    Gif.MemoryLimit = MemoryLimit;
    Gif.DeferDecoding = true;
    try {
        Gif.LoadFromBytes(Bytes);
    } catch (...) {
        Gif.OnProgress = nullptr;
        if (OnProgress)
            OnProgress(TProgressStage::psEnding, 0, false, {}, "");
        throw;
    }
    Gif.OnProgress = nullptr;
}

void TEditableImage::LoadFromStream(std::span<const std::uint8_t> Bytes)
{
    if (HasProjectSignature(Bytes)) {
        ReadProject(Bytes, *this);
        return;
    }
    TGIFImage Gif;
    ReadGif(Gif, Bytes);
    Open(Gif);
}

void TEditableImage::LoadFromFile(const std::filesystem::path& FileName)
{
    TFileBytes File(FileName);
    if (HasProjectSignature(File.Bytes())) {
        ReadProject(File.Bytes(), *this);
        return;
    }
    const TAnimationFormat Format = SniffAnimationFormat(File.Bytes());
    if (Format == TAnimationFormat::afWebP || Format == TAnimationFormat::afPng || Format == TAnimationFormat::afAvif) {
        LoadAnimation(File.Bytes());
        return;
    }
    TGIFImage Gif;
    ReadGif(Gif, File.Bytes());
    // The file's bytes go as the images they hold are drawn.
    Open(Gif, [&File](const std::uint8_t* End) { File.Release(End); });
}

void TEditableImage::LoadAnimation(std::span<const std::uint8_t> Bytes)
{
    TAnimationData Data;
    try {
        Data = ReadAnimation(Bytes, MemoryLimit, [this](int Percent) {
            if (OnProgress)
                OnProgress(TProgressStage::psRunning, Percent, false, {}, "");
        });
    } catch (...) {
        if (OnProgress)
            OnProgress(TProgressStage::psEnding, 0, false, {}, "");
        throw;
    }
    TEditableFrameArray NewFrames;
    NewFrames.reserve(Data.Frames.size());
    for (TAnimationFrame& F : Data.Frames) {
        TEditableFrame Frame;
        Frame.B = FStore->Add(std::move(F.Picture));
        Frame.AnimateInterval = F.Delay;
        NewFrames.push_back(std::move(Frame));
    }
    Frames = std::move(NewFrames);
    Comment.clear();
    LoopingOf(Data.Plays, Looping, RepeatCount);
    BackgroundColor = Data.HasBackground ? Data.Background : clWhite32;
    MultiPalettes = false;
    FrameIndex = 0;
    Changed();
    if (OnProgress)
        OnProgress(TProgressStage::psEnding, 100, false, {}, "");
}

void TEditableImage::Open(TGIFImage& Gif, const std::function<void(const std::uint8_t*)>& Consumed)
{
    const bool Multi = std::any_of(Gif.ImageList().begin(), Gif.ImageList().end(),
                                   [&](const auto& Sub) { return &Sub->ActiveColorMap() != &Gif.GlobalColorMap(); });
    try {
        Render(Gif, true, Consumed);
    } catch (...) {
        if (OnProgress)
            OnProgress(TProgressStage::psEnding, 0, false, {}, "");
        throw;
    }
    MultiPalettes = Multi;
    if (OnProgress)
        OnProgress(TProgressStage::psEnding, 100, false, {}, "");
}

}  // namespace loomstep
