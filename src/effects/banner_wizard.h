#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editable_image.h"

namespace loomstep {

class TPreviewAnimation;
class TRandomSource;

namespace banner_msg {
inline constexpr const char* SelectBackgroundImage = "Please select background image.";
inline constexpr const char* TooBig = "The specified size of the banner is too big.";
}  // namespace banner_msg

// The largest banner: width x height above this is refused.
inline constexpr int BannerMaxPixels = 360000;
inline constexpr int BannerMaxSide = 800;

// The standard sizes the size page lists; "468 x 60" is the default.
inline constexpr std::array<const char*, 8> BannerStandardSizes = {
    "88 x 31", "468 x 60", "234 x 60", "120 x 90", "120 x 60", "125 x 125", "728 x 90", "180 x 150"};
inline constexpr int BannerDefaultStandardSize = 1;

enum class TBannerSizeChoice : std::uint8_t { bsStandard, bsCustom, bsFromPicture };

// What the size page asks for; Image is the size of the picture chosen there (0 x 0 when none).
struct TBannerSizeInput {
    TBannerSizeChoice Choice = TBannerSizeChoice::bsStandard;
    std::string StandardText = BannerStandardSizes[BannerDefaultStandardSize];
    int CustomWidth = 468, CustomHeight = 60;
    int ImageWidth = 0, ImageHeight = 0;
};

// The size the page gives, or the message that refuses it (Message empty when accepted).
struct TBannerSizeResult {
    bool Accepted = false;
    int Width = 0, Height = 0;
    std::string Message;
};
TBannerSizeResult EvaluateBannerSize(const TBannerSizeInput& In);

enum class TBannerFill : std::uint8_t { bfColor, bfGradient, bfPicture };
enum class TBannerPictureMode : std::uint8_t { pmTile, pmStretch, pmCenter };

struct TBannerBackground {
    TBannerFill Fill = TBannerFill::bfColor;
    TColor32 Color = clWhite32;
    TColor32 Color1 = clWhite32;
    TColor32 Color2 = Color32(157, 206, 255);
    int GradNum = 1;  // gradient swatch 1 to 8
    std::filesystem::path Picture;
    TBannerPictureMode PictureMode = TBannerPictureMode::pmTile;
};

// The plain background of a banner: the simple colour, then the gradient or the picture over it.
// A picture file that cannot be read is ignored.
TBitmap32 BuildBannerBackground(int Width, int Height, const TBannerBackground& B);

enum class TTextAlignment : std::uint8_t { taLeft, taCenter, taRight };

// The "How to show?" and "How to hide?" lists and the durations of "How long to show?".
extern const std::array<const char*, 14> BannerShowEffects;
extern const std::array<const char*, 14> BannerHideEffects;
extern const std::array<const char*, 12> BannerDurations;
extern const std::array<double, 12> BannerDurationSeconds;
inline constexpr int BannerDefaultDuration = 5;  // "5 sec."

// One message of the banner.
struct TTextSettings {
    std::string FontName = "Arial";
    int FontSize = 18;  // outside 1 to 500 counts as 16
    bool Bold = false, Italic = false, Underline = false;
    TColor32 Color = clBlack32;
    std::string Text;  // several lines allowed
    int Effect = 0;       // index in BannerShowEffects
    int Duration = BannerDefaultDuration;  // index in BannerDurations
    int AfterEffect = 0;  // index in BannerHideEffects
    TTextAlignment Alignment = TTextAlignment::taCenter;
    bool Antialias = true;
    bool EverChanged = false;  // the user has edited this message
};

// Everything the wizard builds a banner from.
struct TBannerSettings {
    int Width = 468, Height = 60;
    TBannerBackground Background;
    std::array<TTextSettings, 3> Texts;
    TBannerSettings() { Texts[0].Text = "Your Text Goes Here"; }
};

// The banner's frames (without the preview's background frame): each non-empty message in tab
// order on the opaque background, entering, held for its duration on the entry's last frame,
// leaving. None when every message is empty or the banner has no size. Drop draws its letters'
// speeds from Random (the program's generator unless given).
[[nodiscard]] TEditableImage BuildBannerFrames(const TBannerSettings& S, TRandomSource* Random = nullptr);

// The banner as the preview plays it: the plain background for 10 ms, then Frames reduced to
// 256 colours; looping.
[[nodiscard]] std::unique_ptr<TPreviewAnimation> BannerPreview(const TBitmap32& Background, const TEditableImage& Frames);

// The settings a never-edited tab takes when it is opened: a copy of the last changed tab, its
// text emptied unless it is that same tab.
TTextSettings InheritTextSettings(const TTextSettings& LastChanged, bool SameTab);

}  // namespace loomstep
