/*
 * Holds the banner wizard's effect and duration captions and the helpers behind its pages. These
 * helpers check the chosen size against BannerMaxPixels, paint the opaque background, put the
 * background as a first preview frame ahead of the message frames, and carry text settings from
 * one message to the next.
 */
#include "banner_wizard.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "background_fill.h"
#include "preview_animation.h"

namespace loomstep {

// The index of each caption is the effect number a message stores; banner_frames maps it through
// ShowEffects, which also has 14 entries.
const std::array<const char*, 14> BannerShowEffects = {
    "Display at once",   "Slide in from Left", "Slide in from Right", "Slide in from Top", "Slide in from Bottom",
    "Fade in",           "Type in",            "Drop in",             "Zoom in",           "Zoom out",
    "Zoom and rotate in", "Zoom and rotate out", "Merge vertically",   "Merge horizontally"};
const std::array<const char*, 14> BannerHideEffects = {
    "Hide at once",      "Slide out to Left", "Slide out to Right", "Slide out to Top", "Slide out to Bottom",
    "Fade out",          "Type out",          "Drop out",           "Zoom in",          "Zoom out",
    "Zoom and rotate in", "Zoom and rotate out", "Merge vertically",  "Merge horizontally"};
// Paired by index with BannerDurationSeconds; both have 12 entries.
const std::array<const char*, 12> BannerDurations = {"0.5 sec.", "1 sec.", "2 sec.", "3 sec.",  "4 sec.",  "5 sec.",
                                                     "6 sec.",   "7 sec.", "8 sec.", "9 sec.", "10 sec.", "15 sec."};
const std::array<double, 12> BannerDurationSeconds = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};

namespace {

// "468 x 60" into its numbers; false when either part is not a number.
bool ParseStandardSize(const std::string& Text, int& W, int& H)
{
    // stoi skips leading spaces, and only spaces may follow each number. "468 x 60" gives 468 and
    // 60, while "468x60px" fails. A parse or range error from stoi also gives false.
    const auto X = Text.find('x');
    if (X == std::string::npos) return false;
    try {
        std::size_t Used = 0;
        const std::string A = Text.substr(0, X), B = Text.substr(X + 1);
        W = std::stoi(A, &Used);
        if (A.find_first_not_of(' ', Used) != std::string::npos) return false;
        H = std::stoi(B, &Used);
        return B.find_first_not_of(' ', Used) == std::string::npos;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TBannerSizeResult EvaluateBannerSize(const TBannerSizeInput& In)
{
    TBannerSizeResult R;
    switch (In.Choice) {
    case TBannerSizeChoice::bsStandard:
        // A standard size that does not parse returns unaccepted with no message.
        if (!ParseStandardSize(In.StandardText, R.Width, R.Height)) return R;
        break;
    case TBannerSizeChoice::bsCustom:
        R.Width = In.CustomWidth;
        R.Height = In.CustomHeight;
        break;
    case TBannerSizeChoice::bsFromPicture:
        if (In.ImageWidth == 0 || In.ImageHeight == 0) {
            R.Message = banner_msg::SelectBackgroundImage;
            return R;
        }
        R.Width = In.ImageWidth;
        R.Height = In.ImageHeight;
        break;
    }
    // Multiplied in 64 bits, so a product such as 100000 x 100000 cannot overflow before the
    // check.
    if (std::int64_t(R.Width) * R.Height > BannerMaxPixels) {
        R.Message = banner_msg::TooBig;
        return R;
    }
    R.Accepted = true;
    return R;
}

TBitmap32 BuildBannerBackground(int Width, int Height, const TBannerBackground& B)
{
    // Negative sizes become an empty 0 x 0 bitmap.
    TBitmap32 Bg(std::max(Width, 0), std::max(Height, 0));
    TBackgroundFill Fill;
    Fill.Kind = B.Fill == TBannerFill::bfGradient  ? TBackgroundKind::bkGradient
                : B.Fill == TBannerFill::bfPicture ? TBackgroundKind::bkPicture
                                                   : TBackgroundKind::bkColor;
    // Every colour is forced to full alpha, so the background is opaque.
    Fill.Color = B.Color | 0xFF000000;
    Fill.GradColor1 = B.Color1 | 0xFF000000;
    Fill.GradColor2 = B.Color2 | 0xFF000000;
    Fill.GradNum = B.GradNum;
    if (Fill.Kind == TBackgroundKind::bkPicture && !B.Picture.empty()) Fill.Picture = LoadBackgroundPicture(B.Picture);
    // Any mode other than stretch or center tiles the picture.
    Fill.Placement = B.PictureMode == TBannerPictureMode::pmStretch  ? TPicturePlacement::ppStretch
                     : B.PictureMode == TBannerPictureMode::pmCenter ? TPicturePlacement::ppCenter
                                                                     : TPicturePlacement::ppTile;
    DrawBackgroundFill(Bg, Fill);
    return Bg;
}

std::unique_ptr<TPreviewAnimation> BannerPreview(const TBitmap32& Background, const TEditableImage& Frames)
{
    // Without frames the preview holds only the background; otherwise the background is placed at
    // index 0, ahead of the message frames.
    auto Preview = Frames.Empty ? std::make_unique<TPreviewAnimation>() : Frames.ReturnPreviewGIF(true, false);
    TPreviewFrame First;
    First.Picture = Frames.Store()->Add(Background);
    First.Delay = 10;
    Preview->Frames.insert(Preview->Frames.begin(), std::move(First));
    Preview->Looping = true;
    Preview->RepeatCount = 0;
    Preview->FrameIndex = 0;
    return Preview;
}

TTextSettings InheritTextSettings(const TTextSettings& LastChanged, bool SameTab)
{
    TTextSettings T = LastChanged;
    // On a different tab only the text is dropped; font, colour, effects and the other settings
    // carry over.
    if (!SameTab) T.Text.clear();
    return T;
}

}  // namespace loomstep
