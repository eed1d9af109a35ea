// Turning the document's frames into GIF data: the optimised save and the preview animation.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "editable_image.h"
#include "file_io.h"
#include "gif_error.h"
#include "gif_image.h"
#include "keep_save.h"
#include "optimize.h"
#include "project_file.h"
#include "preview_animation.h"

namespace loomstep {

std::vector<std::string> SplitLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    std::string Line;
    for (const char C : Text) {
        if (C == '\n') {
            Lines.push_back(Line);
            Line.clear();
        } else if (C != '\r') {
            Line += C;
        }
    }
    if (!Line.empty())
        Lines.push_back(Line);
    return Lines;
}

namespace {

TPixels32 View(const TBitmap32& B)
{
    return {B.Bits(), B.Width(), B.Height()};
}

// Frame over the background colour, as a new picture.
TBitmap32 Composed(const TBitmap32& Frame, TColor32 Background)
{
    TBitmap32 C(Frame.Width(), Frame.Height(), Background);
    Frame.DrawTo(C, 0, 0, TDrawOptions::Blend());
    return C;
}

// Every frame as it will be seen, over the background colour. A wholly opaque frame over an
// opaque background is seen as it is and is not copied (video frames and photographs, the usual
// case, then cost no second copy); the others are composed, those of one size in one arena, so that
// a hundred full-size pictures cost a few page faults instead of tens of thousands.
struct TSeenFrames {
    std::vector<TBitmap32> Composed;
    std::vector<const TBitmap32*> Pictures;  // one per frame, into Composed or the frame itself
    const TBitmap32& operator[](std::size_t K) const { return *Pictures[K]; }
};

// Whether every colour the frames show (over the background, transparent pixels left out) is an
// entry of Table. Stops at the first that is not, which for a reduced photograph comes at once.
bool TableHoldsEverySeenColor(const TGIFColorMap& Table, const std::vector<TPictureRef>& Frames, const TSeenFrames& Seen)
{
    std::vector<std::uint64_t> Held(std::size_t(1) << 18, 0);  // one bit per 24-bit colour
    for (const TGIFColor& C : Table.Entries()) {
        const std::uint32_t V = std::uint32_t(C.Red) << 16 | std::uint32_t(C.Green) << 8 | C.Blue;
        Held[V >> 6] |= std::uint64_t(1) << (V & 63);
    }
    for (std::size_t K = 0; K < Frames.size(); ++K) {
        const TColor32* Alpha = Frames[K]->Bits();
        const TColor32* P = Seen[K].Bits();
        for (std::size_t I = 0, N = std::size_t(Seen[K].Width()) * std::size_t(Seen[K].Height()); I < N; ++I) {
            if (AlphaComponent(Alpha[I]) == 0)
                continue;
            const std::uint32_t V = P[I] & 0x00FFFFFF;
            if (!(Held[V >> 6] >> (V & 63) & 1))
                return false;
        }
    }
    return true;
}

TSeenFrames SeenFrames(const std::vector<TPictureRef>& Frames, TColor32 Background)
{
    auto AsItIs = [&](const TBitmap32& B) {
        const TColor32* P = B.Bits();
        return AlphaComponent(Background) == 0xFF &&
               std::all_of(P, P + std::size_t(B.Width()) * std::size_t(B.Height()),
                           [](TColor32 C) { return AlphaComponent(C) == 0xFF; });
    };
    std::vector<bool> Own(Frames.size());
    std::size_t Count = 0;
    for (std::size_t K = 0; K < Frames.size(); ++K)
        Count += Own[K] = !AsItIs(*Frames[K]);
    TSeenFrames Seen;
    Seen.Composed.reserve(Count);  // no reallocation: Pictures point into it
    const int W = Frames.empty() ? 0 : Frames.front()->Width();
    const int H = Frames.empty() ? 0 : Frames.front()->Height();
    const bool OneSize = std::all_of(Frames.begin(), Frames.end(),
                                     [&](const TPictureRef& F) { return F->Width() == W && F->Height() == H; });
    std::shared_ptr<TPixelArena> Arena;
    if (OneSize && std::size_t(W) * std::size_t(H) > 0 && Count > 0)
        Arena = std::make_shared<TPixelArena>(Count, std::size_t(W) * std::size_t(H));
    for (std::size_t K = 0; K < Frames.size(); ++K) {
        const TBitmap32& Frame = *Frames[K];
        if (!Own[K]) {
            Seen.Pictures.push_back(&Frame);
            continue;
        }
        if (Arena) {
            TBitmap32& C = Seen.Composed.emplace_back();
            C.UseArenaSlot(W, H, Arena, Seen.Composed.size() - 1);
            C.Clear(Background);
            Frame.DrawTo(C, 0, 0, TDrawOptions::Blend());
        } else {
            Seen.Composed.push_back(Composed(Frame, Background));
        }
        Seen.Pictures.push_back(&Seen.Composed.back());
    }
    return Seen;
}

bool AnyTransparent(const TBitmap32& B)
{
    const TColor32* P = B.Bits();
    return std::any_of(P, P + std::size_t(B.Width()) * std::size_t(B.Height()),
                       [](TColor32 C) { return AlphaComponent(C) == 0; });
}

// The lines of a comment, none when no line has text: a comment block without any sub-block is
// legal but trips up other readers.
std::vector<std::string> CommentLines(const std::string& Text)
{
    auto Lines = SplitLines(Text);
    if (std::all_of(Lines.begin(), Lines.end(), [](const std::string& L) { return L.empty(); }))
        Lines.clear();
    return Lines;
}

// Runs Body(item, worker) for items 0 .. N - 1 on this thread and, where the machine has more
// cores, one helper; Done(count) is called on this thread, in order, as items finish. Bodies
// touch only their own item's data and their worker's own tools.
template <class TBody>
void ForEachItem(int N, int Workers, TBody&& Body, const std::function<void(int)>& Done)
{
    std::atomic<int> Next{0};
    std::atomic<int> Finished{0};
    std::exception_ptr Error;
    std::mutex ErrorLock;
    // A failure (also of Done, a progress report that may abort) stops the others; it is raised
    // once the helper has been joined.
    auto Work = [&](int Worker, bool Report, int& Reported) {
        for (int I = Next++; I < N; I = Next++) {
            try {
                Body(I, Worker);
                ++Finished;
                if (Report)
                    for (; Reported < Finished; ++Reported)
                        Done(Reported + 1);
            } catch (...) {
                const std::lock_guard Guard(ErrorLock);
                if (!Error)
                    Error = std::current_exception();
                Next = N;
            }
        }
    };
    int Reported = 0, Unused = 0;
    std::thread Helper;
    if (Workers > 1 && N > 1)
        Helper = std::thread([&] { Work(1, false, Unused); });
    Work(0, true, Reported);
    if (Helper.joinable())
        Helper.join();
    if (Error)
        std::rethrow_exception(Error);
    for (; Reported < N; ++Reported)
        Done(Reported + 1);
}

int WorkerCount()
{
    return std::thread::hardware_concurrency() > 1 ? 2 : 1;
}

TGIFGraphicControlExtension& ControlOf(TGIFSubImage& Sub)
{
    if (auto* G = Sub.GraphicControlExtension())
        return *G;
    auto Gce = std::make_unique<TGIFGraphicControlExtension>(&Sub);
    auto* Raw = Gce.get();
    Sub.Extensions().insert(Sub.Extensions().begin(), std::move(Gce));
    return *Raw;
}

}  // namespace

std::unique_ptr<TGIFImage> TEditableImage::ReturnSaveGif(int Colors, TDitherMode DitherMode, bool MergeColors,
                                                         bool MergePalettes, bool UseGrayscalePalette) const
{
    const int N = Count;
    int Steps = 0;
    auto Step = [&] {
        ++Steps;
        if (OnProgress)
            OnProgress(TProgressStage::psRunning, RoundHalfEven(100.0 * Steps / (2.0 * N + 2)), false, {}, "");
    };
    if (OnProgress)
        OnProgress(TProgressStage::psStarting, 0, false, {}, "");
    auto Gif = std::make_unique<TGIFImage>();

    std::vector<TPictureRef> Pictures;
    Pictures.reserve(Frames.size());
    for (const auto& F : Frames)
        Pictures.push_back(F.B.Read());

    // Transparency is in use when some pixel is fully transparent (never with two colours).
    bool T = false;
    if (Colors > 2)
        for (const auto& F : Pictures)
            T = T || AnyTransparent(*F);

    // The pictures as they will be seen: each frame over the background colour.
    const TSeenFrames Full = SeenFrames(Pictures, BackgroundColor);

    // Entry 0 of the shared palette is kept for transparency whenever an image can become
    // transparent: from alpha 0, or from merging colours with the image before.
    const bool Reserve = T || (MergeColors && Colors > 2);
    TPalette P;
    if (UseGrayscalePalette && (Colors == 2 || Colors == 256)) {
        P = Colors == 2 ? BlackWhitePalette() : GrayRampPalette();
        MergePalettes = true;
    } else {
        // The palette comes from the pictures as seen, row by row, leaving out pixels that will be
        // transparent; no copy of the pictures is gathered.
        TSharedPaletteBuilder Builder(Colors, 8, Reserve);
        std::vector<TColor32> Kept;
        for (std::size_t K = 0; K < Frames.size(); ++K) {
            const TBitmap32& Frame = *Pictures[K];
            const TBitmap32& Seen = Full[K];
            for (int Y = 0; Y < Seen.Height() && Seen.Width() > 0; ++Y) {
                if (!T) {  // every pixel is kept: the row is read where it is
                    Builder.Add({Seen.ScanLine(Y), Seen.Width(), 1});
                    continue;
                }
                Kept.clear();
                for (int X = 0; X < Frame.Width(); ++X)
                    if (AlphaComponent(Frame.Pixel(X, Y)) != 0)
                        Kept.push_back(Seen.Pixel(X, Y));
                if (!Kept.empty())
                    Builder.Add({Kept.data(), int(Kept.size()), 1});
            }
        }
        if (!Builder.Added())
            Builder.Add(View(Full[0]));
        P = Builder.Palette();
    }
    Step();

    // Pixels that will be transparent are left out of the dithering, so that the colour under
    // them passes no error on to what is seen. Each worker keeps one nearest-colour table for
    // every picture it reduces.
    const int Workers = WorkerCount();
    std::vector<std::unique_ptr<TFastColorLookup>> Lookups;
    for (int W = 0; W < Workers; ++W)
        Lookups.push_back(std::make_unique<TFastColorLookup>(P, Reserve));
    std::vector<TPaletteBitmap> Quantised(Full.Pictures.size());
    ForEachItem(
        N, Workers,
        [&](int K, int Worker) {
            std::vector<std::uint8_t> Holes;
            if (T) {
                const TBitmap32& Frame = *Pictures[std::size_t(K)];
                Holes.resize(std::size_t(Frame.Width()) * std::size_t(Frame.Height()));
                for (std::size_t I = 0; I < Holes.size(); ++I)
                    Holes[I] = AlphaComponent(Frame.Bits()[I]) == 0;
            }
            Quantised[std::size_t(K)] =
                ReduceBitmapColors(View(Full[std::size_t(K)]), TColorReduction::rmPalette, DitherMode, 8, P, Reserve,
                                   T ? Holes.data() : nullptr, Lookups[std::size_t(Worker)].get());
        },
        [&](int) { Step(); });

    // Frames to images; a frame equal to the one before adds its delay to that image.
    std::vector<int> Source;  // the frame each image was made from
    int Kept = -1;
    for (int I = 0; I < N; ++I) {
        const TBitmap32& Frame = *Pictures[std::size_t(I)];
        const int Delay = std::clamp(Frames[std::size_t(I)].AnimateInterval / 10, 0, 0xFFFF);
        if (Kept >= 0 && Frame == *Pictures[std::size_t(Kept)]) {
            auto& G = *Gif->Images(Gif->ImageCount() - 1).GraphicControlExtension();
            if (G.Delay() + Delay <= 0xFFFF) {  // past 16 bits the frame starts an image of its own
                G.SetDelay(std::uint16_t(G.Delay() + Delay));
                continue;
            }
        }
        TPaletteBitmap& Q = Quantised[std::size_t(I)];
        bool Transparent = false;
        if (T)
            for (std::size_t K = 0; K < Q.Pixels.size(); ++K)
                if (AlphaComponent(Frame.Bits()[K]) == 0) {
                    Q.Pixels[K] = 0;
                    Transparent = true;
                }
        auto& Sub = Gif->Images(Gif->Add(Q));
        auto& G = ControlOf(Sub);
        G.SetDelay(std::uint16_t(Delay));
        G.SetDisposal(TDisposalMethod::dmBackground);
        G.SetTransparentColorIndex(0);
        G.SetTransparent(Transparent);
        if (Kept >= 0) {
            // Nothing the previous frame showed has to be cleared for this one: keep it.
            const TBitmap32& Before = *Pictures[std::size_t(Kept)];
            bool Clears = false;
            const std::size_t M = std::min(std::size_t(Frame.Width()) * std::size_t(Frame.Height()),
                                           std::size_t(Before.Width()) * std::size_t(Before.Height()));
            for (std::size_t K = 0; K < M && !Clears; ++K)
                Clears = AlphaComponent(Frame.Bits()[K]) == 0 && AlphaComponent(Before.Bits()[K]) != 0;
            if (!Clears)
                Gif->Images(Gif->ImageCount() - 2).GraphicControlExtension()->SetDisposal(TDisposalMethod::dmNoDisposal);
        }
        if (auto Lines = CommentLines(Frames[std::size_t(I)].Comment); !Lines.empty())
            Sub.AddExtension(std::make_unique<TGIFCommentExtension>(&Sub))->Text() = std::move(Lines);
        Kept = I;
        Source.push_back(I);
    }
    const int ImageCount = Gif->ImageCount();

    if (auto Lines = CommentLines(Comment); !Lines.empty()) {
        auto Block = std::make_unique<TGIFSubImage>(Gif.get());
        Block->AddExtension(std::make_unique<TGIFCommentExtension>(Block.get()))->Text() = std::move(Lines);
        Gif->Add(std::move(Block));
    }
    if (ImageCount > 0 && Looping) {
        // The loop count is the number of repetitions after the first play; 0 = forever.
        auto& First = Gif->Images(0);
        First.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&First))->SetLoops(std::uint16_t(std::clamp(RepeatCount, 0, 0xFFFF)));
    }
    Gif->SetScreenSize(ScreenWidth, ScreenHeight);
    Gif->SetBackgroundColor(WinColor(BackgroundColor));

    if (ImageCount > 0) {
        try {
            OptimizeColorMap(*Gif);
        } catch (const EGIFError&) {
            // the file is still correct with the tables it has
        }
        TGIFOptimizeOptions Options = TGIFOptimizeOptions(TGIFOptimizeOption::ooCrop);
        if (MergeColors)
            Options |= TGIFOptimizeOptions(TGIFOptimizeOption::ooMerge);
        Optimize(*Gif, Options, TColorReduction::rmNone, TDitherMode::dmFloydSteinberg, 8, false);
    }
    Step();

    // Each image once more from its full-colour picture, now that its rectangle is known.
    if (DitherMode != TDitherMode::dmNearest || !MergePalettes) {
        ForEachItem(
            ImageCount, Workers,
            [&](int K, int Worker) {
                TGIFSubImage& Sub = Gif->Images(K);
                const TBitmap32& C = Full[std::size_t(Source[std::size_t(K)])];
                TBitmap32 R(Sub.Width(), Sub.Height());
                C.DrawTo(R, -Sub.Left(), -Sub.Top());
                const auto* G = Sub.GraphicControlExtension();
                const bool Transparent = Sub.Transparent() && G;
                std::vector<std::uint8_t> Holes;
                if (Transparent)
                    for (const auto V : Sub.Data())
                        Holes.push_back(V == G->TransparentColorIndex());
                TPalette Table = P;
                if (!MergePalettes) {
                    // The image's own colours, the transparent ones left out.
                    std::vector<TColor32> Seen;
                    for (std::size_t I = 0; I < Sub.Data().size(); ++I)
                        if (Holes.empty() || !Holes[I])
                            Seen.push_back(R.Bits()[I]);
                    const TPixels32 Colours = Seen.empty() ? View(R) : TPixels32{Seen.data(), int(Seen.size()), 1};
                    Table = CreateFramePalette(Colours, Colors, 8, Transparent);
                }
                // With the shared palette entry 0 is kept whenever an image can be transparent.
                const bool Protect = MergePalettes ? (Reserve || Transparent) : Transparent;
                // An image the optimiser left whole and unmerged is the first pass's picture, palette
                // and holes once more: that result stands as it is.
                const TPaletteBitmap& First = Quantised[std::size_t(Source[std::size_t(K)])];
                const bool Unchanged = MergePalettes && !MergeColors && Sub.Left() == 0 && Sub.Top() == 0 &&
                                       Sub.Width() == First.Width && Sub.Height() == First.Height;
                const TPaletteBitmap Reduced =
                    Unchanged ? First
                              : ReduceBitmapColors(View(R), TColorReduction::rmPalette, DitherMode, 8, Table, Protect,
                                                   Holes.empty() ? nullptr : Holes.data(),
                                                   MergePalettes && Protect == Reserve ? Lookups[std::size_t(Worker)].get()
                                                                                       : nullptr);
                Sub.ColorMap().Clear();
                for (const auto& E : Reduced.Palette)
                    Sub.ColorMap().Add(ColorValue(E));
                auto& Data = Sub.Data();
                if (Transparent) {
                    const int Old = G->TransparentColorIndex();
                    for (std::size_t I = 0; I < Data.size(); ++I)
                        Data[I] = Data[I] == Old ? 0 : Reduced.Pixels[I];
                    Sub.GraphicControlExtension()->SetTransparentColorIndex(0);
                } else {
                    Data = Reduced.Pixels;
                }
            },
            [&](int) { Step(); });
        if (MergePalettes) {
            OptimizeColorMap(*Gif);
        } else {
            for (int K = 0; K < ImageCount; ++K)
                OptimizeColorTable(*Gif, Gif->Images(K).ColorMap(), &Gif->Images(K));
        }
    }
    // Opening the file takes the background colour from the global table (white without one):
    // the colour chosen must be there exactly, not its nearest picture colour. A full table gives
    // up a picture colour for it only when the pictures were reduced anyway: pictures whose every
    // colour the table holds keep all of them.
    const TGIFColorMap& Global = Gif->GlobalColorMap();
    if (Global.Count() > 0 || (BackgroundColor & 0xFFFFFF) != (clWhite32 & 0xFFFFFF)) {
        const bool TableFull = Global.Count() >= TGIFColorMap::MaxColors && Global.IndexOf(WinColor(BackgroundColor)) < 0;
        KeepBackgroundColor(*Gif, WinColor(BackgroundColor), TableFull && !TableHoldsEverySeenColor(Global, Pictures, Full));
    }
    if (OnProgress)
        OnProgress(TProgressStage::psEnding, 100, false, {}, "");
    return Gif;
}

void TEditableImage::SaveToFile(const std::filesystem::path& FileName) const
{
    if (HasProjectExtension(FileName)) {
        WriteProjectFile(FileName, *this);
        return;
    }
    std::unique_ptr<TGIFImage> Gif;
    if (KeepUnchangedImages)
        Gif = KeepingSaveGif(*this, UntouchedFrames(*this), {DefaultDitherMode, false, !MultiPalettes});
    if (!Gif)
        Gif = ReturnSaveGif(256, DefaultDitherMode, false, !MultiPalettes, false);
    Gif->SaveToFile(FileName);
}

void TEditableImage::SaveToStream(std::vector<std::uint8_t>& Out) const
{
    const auto Bytes = ReturnPreviewGIF(true, false)->WriteGif();
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

std::unique_ptr<TPreviewAnimation> TEditableImage::ReturnPreviewGIF(bool Quantize, bool MergeBackground) const
{
    auto Preview = std::make_unique<TPreviewAnimation>();
    for (const auto& F : Frames) {
        TPreviewFrame& P = Preview->Frames[std::size_t(Preview->AddFrame())];
        bool Transparent = false;
        if (F.B.Opaque() && MergeBackground) {
            // Seen as it is over any background, with no colour to mark: the frame's own stored
            // picture, neither expanded nor copied (a long animation previews at once).
            P.Picture = F.B;
        } else {
            const TPictureRef Frame = F.B.Read();
            TBitmap32 Shown = Composed(*Frame, BackgroundColor);
            if (Quantize)
                Shown.ResetAlpha();  // a 24-bit copy
            if (!MergeBackground)
                Transparent = ChangeTransparentColor(Shown, *Frame, true);
            P.Picture = FStore->Add(std::move(Shown));
        }
        P.Delay = F.AnimateInterval;
        P.TransparentColor = Transparent ? clBlack : clNone;
        P.Comment = SplitLines(F.Comment);
        P.Disposal = TDisposalMethod::dmBackground;
    }
    Preview->Looping = Looping;
    Preview->RepeatCount = RepeatCount;
    Preview->FrameIndex = FrameIndex;
    Preview->BackgroundColor = WinColor(BackgroundColor);
    return Preview;
}

}  // namespace loomstep
