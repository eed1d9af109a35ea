// The quality mode of saving: one palette fitted to all frames, images drawn over the one before
// with unchanged pixels transparent, lossy coding; and the search for a quality within a size.

#include "quality_save.h"

#include <algorithm>
#include <cmath>

#include "gif_image.h"
#include "lzw.h"

namespace loomstep {

std::vector<std::string> SplitLines(const std::string& Text);

namespace {

std::vector<std::string> CommentLinesOf(const std::string& Text)
{
    auto Lines = SplitLines(Text);
    if (std::all_of(Lines.begin(), Lines.end(), [](const std::string& L) { return L.empty(); }))
        Lines.clear();
    return Lines;
}

TPixels32 View(const TBitmap32& B)
{
    return {B.Bits(), B.Width(), B.Height()};
}

std::vector<TPixels32> Views(const std::vector<TBitmap32>& Frames)
{
    std::vector<TPixels32> Out;
    for (const auto& B : Frames)
        Out.push_back(View(B));
    return Out;
}

// Frames within this RGB distance of each other at a pixel show the same colour there, for
// weighing errors by how long they stay.
constexpr double SameColour = 8;

// Bytes an image adds besides its LZW data: graphic control, descriptor, code size, terminator.
constexpr std::int64_t ImageOverhead = 8 + 10 + 1 + 1;

std::int64_t LzwBytes(const TQualityImage& Image, int Bits)
{
    std::vector<std::uint8_t> Out;
    EncodeLZW(Out, Bits, 1 << Bits, Image.Pixels, Image.Width, Image.Height);
    return std::int64_t(Out.size()) - 2;  // the code size and terminator are counted above
}

}  // namespace

TQualitySave::TQualitySave(const TEditableImage& Img) : FImg(Img)
{
    if (Img.Frames.empty())
        return;
    FWidth = Img.Frames.front().B.Width();
    FHeight = Img.Frames.front().B.Height();
    bool AnyHole = false;
    for (const auto& Frame : Img.Frames) {
        const TPictureRef F = Frame.B.Read();
        // Each frame over the background colour, on a canvas of the first frame's size.
        TBitmap32 C(FWidth, FHeight, Img.BackgroundColor);
        F->DrawTo(C, 0, 0, TDrawOptions::Blend());
        std::vector<std::uint8_t> Holes;
        const TColor32* P = F->Bits();
        const std::size_t N = std::size_t(F->Width()) * std::size_t(F->Height());
        if (std::any_of(P, P + N, [](TColor32 V) { return AlphaComponent(V) == 0; })) {
            Holes.assign(std::size_t(FWidth) * std::size_t(FHeight), 0);
            for (int Y = 0; Y < std::min(FHeight, F->Height()); ++Y)
                for (int X = 0; X < std::min(FWidth, F->Width()); ++X)
                    Holes[std::size_t(Y) * std::size_t(FWidth) + std::size_t(X)] = AlphaComponent(F->Pixel(X, Y)) == 0;
            AnyHole = true;
        }
        FFull.push_back(std::move(C));
        FHoles.push_back(std::move(Holes));
    }
    // Frames with transparent pixels of their own need the screen cleared between images, which
    // drawing over the image before cannot do.
    FInterFrame = !AnyHole;
    if (FInterFrame)
        FLasting = LastingOf(Views(FFull), SameColour);
}

void TQualitySave::Progress(TProgressStage Stage, int Percent) const
{
    if (FImg.OnProgress)
        FImg.OnProgress(Stage, Percent, false, {}, "");
}

const TPalette& TQualitySave::PaletteFor(int Colors) const
{
    const std::lock_guard Guard(FLock);
    auto It = FPalettes.find(Colors);
    if (It == FPalettes.end()) {
        // Entry 0 is kept for transparency whenever some image can have it.
        const bool Reserve = FFull.size() > 1 || !FInterFrame;
        It = FPalettes.emplace(Colors, CreateQualityPalette(Views(FFull), Colors, Reserve)).first;
    }
    return It->second;
}

std::unique_ptr<TGIFImage> TQualitySave::Encode(int Quality) const
{
    Progress(TProgressStage::psStarting, 0);
    auto Gif = std::make_unique<TGIFImage>();
    const int N = int(FFull.size());
    const TQualitySettings Settings = QualitySettingsFor(Quality);
    const bool Reserve = N > 1 || !FInterFrame;
    TQualityFrameEncoder Coder(PaletteFor(Settings.Colors), Reserve, Settings, FWidth, FHeight, FInterFrame);
    Progress(TProgressStage::psRunning, 5);

    for (int I = 0; I < N; ++I) {
        const auto& Frame = FImg.Frames[std::size_t(I)];
        const int Delay = std::clamp(Frame.AnimateInterval / 10, 0, 0xFFFF);
        TQualityImage Image =
            Coder.Next(View(FFull[std::size_t(I)]), FHoles[std::size_t(I)].empty() ? nullptr : FHoles[std::size_t(I)].data(),
                       FLasting.empty() ? nullptr : FLasting[std::size_t(I)].data());
        if (Image.Width == 0 && Gif->ImageCount() > 0) {
            // Nothing changed: the image before stays on for this frame's time too.
            auto& G = *Gif->Images(Gif->ImageCount() - 1).GraphicControlExtension();
            if (G.Delay() + Delay <= 0xFFFF) {
                G.SetDelay(std::uint16_t(G.Delay() + Delay));
                Progress(TProgressStage::psRunning, 5 + 95 * (I + 1) / N);
                continue;
            }
            // past 16 bits the frame needs an image of its own: one transparent pixel
            Image.Width = Image.Height = 1;
            Image.Pixels.assign(1, 0);
            Image.Transparent = true;
        }
        auto Sub = std::make_unique<TGIFSubImage>(Gif.get());
        Sub->Assign(TPaletteBitmap{Image.Width, Image.Height, {}, std::move(Image.Pixels)});
        Sub->SetLeft(Image.Left);
        Sub->SetTop(Image.Top);
        auto Gce = std::make_unique<TGIFGraphicControlExtension>(Sub.get());
        Gce->SetDelay(std::uint16_t(Delay));
        Gce->SetDisposal(FInterFrame ? TDisposalMethod::dmNoDisposal : TDisposalMethod::dmBackground);
        Gce->SetTransparentColorIndex(0);
        Gce->SetTransparent(Image.Transparent);
        Sub->SetTransparent(Image.Transparent);
        Sub->Extensions().insert(Sub->Extensions().begin(), std::move(Gce));
        if (auto Lines = CommentLinesOf(Frame.Comment); !Lines.empty())
            Sub->AddExtension(std::make_unique<TGIFCommentExtension>(Sub.get()))->Text() = std::move(Lines);
        Gif->Add(std::move(Sub));
        Progress(TProgressStage::psRunning, 5 + 95 * (I + 1) / N);
    }
    const int ImageCount = Gif->ImageCount();
    std::vector<std::span<std::uint8_t>> Indices;
    for (int I = 0; I < ImageCount; ++I)
        Indices.push_back(Gif->Images(I).Data());
    const TPalette Palette = RenumberByUse(PaletteFor(Settings.Colors), Reserve, Indices);
    for (const auto& C : Palette)
        Gif->GlobalColorMap().Add(ColorValue(C));
    Gif->NarrowCodes = true;
    if (auto Lines = CommentLinesOf(FImg.Comment); !Lines.empty()) {
        auto Block = std::make_unique<TGIFSubImage>(Gif.get());
        Block->AddExtension(std::make_unique<TGIFCommentExtension>(Block.get()))->Text() = std::move(Lines);
        Gif->Add(std::move(Block));
    }
    if (ImageCount > 0 && FImg.Looping) {
        auto& First = Gif->Images(0);
        First.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&First))
            ->SetLoops(std::uint16_t(std::clamp(FImg.RepeatCount, 0, 0xFFFF)));
    }
    Gif->SetScreenSize(std::max(FImg.ScreenWidth, FWidth), std::max(FImg.ScreenHeight, FHeight));
    // The background colour as the nearest entry; adding it would widen the table.
    if (!Palette.empty()) {
        TFastColorLookup Lookup(Palette, Reserve && Palette.size() > 1);
        const TColor32 B = FImg.BackgroundColor;
        Gif->SetBackgroundColorIndex(Lookup.Lookup(RedComponent(B), GreenComponent(B), BlueComponent(B)));
    }
    Progress(TProgressStage::psEnding, 100);
    return Gif;
}

std::vector<std::uint8_t> TQualitySave::EncodeBytes(int Quality) const
{
    return Encode(Quality)->SaveToBytes();
}

std::int64_t TQualitySave::Predict(int Quality) const
{
    const int N = int(FFull.size());
    if (N == 0)
        return 0;
    // Small animations are simply saved.
    if (std::int64_t(N) * FWidth * FHeight <= 3'000'000 || FHeight < 64)
        return std::int64_t(EncodeBytes(Quality).size());
    const double Sampled = double(SampledSize(Quality));
    {
        const std::lock_guard Guard(FLock);
        if (FCalibration > 0)
            return std::int64_t(std::llround(Sampled * FCalibration));
    }
    // How the sample's size relates to the file's depends on the pictures (LZW strings reach
    // across rows, changes may lie outside the sampled rows) but hardly on the quality: one
    // file saved measures it for all qualities.
    const auto Exact = std::int64_t(EncodeBytes(Quality).size());
    const std::lock_guard Guard(FLock);
    FCalibration = Sampled > 0 ? double(Exact) / Sampled : 1;
    return Exact;
}

std::int64_t TQualitySave::SampledSize(int Quality) const
{
    const int N = int(FFull.size());
    // Every frame's sampled rows (bands of 8 rows, one in four), which keeps how the frames
    // change from one to the next.
    constexpr int Band = 8, Every = 4;
    {
        const std::lock_guard Guard(FLock);
        if (FSample.empty()) {
            std::vector<int> Rows;
            for (int Y = 0; Y < FHeight; ++Y)
                if ((Y / Band) % Every == 0)
                    Rows.push_back(Y);
            FSampleHeight = int(Rows.size());
            for (int I = 0; I < N; ++I) {
                TBitmap32 S(FWidth, FSampleHeight);
                std::vector<std::uint8_t> Holes;
                for (int R = 0; R < FSampleHeight; ++R)
                    std::copy_n(FFull[std::size_t(I)].ScanLine(Rows[std::size_t(R)]), FWidth, S.ScanLine(R));
                if (!FHoles[std::size_t(I)].empty())
                    for (int R = 0; R < FSampleHeight; ++R) {
                        const auto* Row = FHoles[std::size_t(I)].data() + std::size_t(Rows[std::size_t(R)]) * std::size_t(FWidth);
                        Holes.insert(Holes.end(), Row, Row + FWidth);
                    }
                FSample.push_back(std::move(S));
                FSampleHoles.push_back(std::move(Holes));
            }
            if (FInterFrame)
                FSampleLasting = LastingOf(Views(FSample), SameColour);
        }
    }
    const TQualitySettings Settings = QualitySettingsFor(Quality);
    const TPalette& Palette = PaletteFor(Settings.Colors);
    const int Bits = std::max(ColorTableBits(int(Palette.size())), 2);
    const double Scale = double(FHeight) / double(FSampleHeight);
    // Header, screen, table, loop and trailer; then every image.
    std::int64_t Size = 13 + 3 * (std::int64_t(1) << ColorTableBits(int(Palette.size()))) + 19 + 1;
    double Data = 0;
    TQualityFrameEncoder Coder(Palette, FFull.size() > 1 || !FInterFrame, Settings, FWidth, FSampleHeight, FInterFrame);
    for (int I = 0; I < N; ++I) {
        const auto& H = FSampleHoles[std::size_t(I)];
        const TQualityImage Image = Coder.Next(View(FSample[std::size_t(I)]), H.empty() ? nullptr : H.data(),
                                               FSampleLasting.empty() ? nullptr : FSampleLasting[std::size_t(I)].data());
        if (Image.Width > 0) {
            Size += ImageOverhead;
            Data += double(LzwBytes(Image, Bits)) * Scale;
        }
        Progress(TProgressStage::psRunning, 100 * (I + 1) / N);
    }
    return Size + std::int64_t(std::llround(Data));
}

int TQualitySave::PredictQualityFor(std::int64_t MaxBytes, int Highest) const
{
    Highest = std::clamp(Highest, 1, 100);
    if (Predict(Highest) <= MaxBytes)
        return Highest;
    // Sizes grow with quality: the highest below Highest that fits, by halving.
    int Lo = 1, Hi = Highest - 1, Best = 1;
    while (Lo <= Hi) {
        const int Mid = (Lo + Hi) / 2;
        if (Predict(Mid) <= MaxBytes) {
            Best = Mid;
            Lo = Mid + 1;
        } else {
            Hi = Mid - 1;
        }
    }
    return Best;
}

std::optional<TQualitySave::TFit> TQualitySave::FitSize(std::int64_t MaxBytes, int Highest) const
{
    if (FFull.empty())
        return std::nullopt;
    Highest = std::clamp(Highest, 1, 100);
    std::int64_t Aim = MaxBytes;
    for (int Round = 0; Round < 6 && Highest >= 1; ++Round) {
        const int Q = PredictQualityFor(Aim, Highest);
        auto Bytes = EncodeBytes(Q);
        if (std::int64_t(Bytes.size()) <= MaxBytes)
            return TFit{Q, std::move(Bytes)};
        // The prediction was low by this much: aim lower by as much, below the quality just tried.
        Aim = std::int64_t(double(Aim) * double(MaxBytes) / double(Bytes.size()) * 0.98);
        Highest = Q - 1;
    }
    // The last resort: down one quality at a time is too slow, so quality 1 decides.
    if (Highest >= 1) {
        auto Bytes = EncodeBytes(1);
        if (std::int64_t(Bytes.size()) <= MaxBytes)
            return TFit{1, std::move(Bytes)};
    }
    return std::nullopt;
}

}  // namespace loomstep
