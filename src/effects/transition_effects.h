#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "editable_image.h"
#include "random_source.h"

namespace loomstep {

// The transition effects by their number in the dialog's list (list index + 1).
enum class TTransitionEffect : int {
    teSlide = 1, teSlideCorners = 2, teIris = 3, teZoom = 4, teSpin = 5, teFade = 6,
    teRotate = 7, teSparkles = 8, teZoomAndRotate = 9, teEllipse = 10, teClock = 11,
};
inline constexpr int TransitionEffectCount = 11;

// The three numbers that carry an effect's options; their meaning depends on the effect.
using TEffectParams = std::array<int, 3>;

namespace effect_msg {
inline constexpr const char* TooLarge = "The transition is too large to fit in memory.";
}

// Everything one generation needs. S is the start picture, E the prepared end picture
// (PrepareEndFrame), both of one size; N is the number of steps (2 to 36).
struct TTransitionInput {
    const TBitmap32* S = nullptr;
    const TBitmap32* E = nullptr;
    int N = 10;
    TEffectParams Params{};
    const TBitmap32* Sparkle = nullptr;  // the sparkle picture; Sparkles makes nothing without one
    TRandomSource* Random = nullptr;     // the program's generator unless given
    std::function<void(int Step)> OnStep;  // after each frame, with its 1-based number
};

// The frames an effect makes for N steps: N rounded up to even for Spin, N - 1 for Fade,
// max(2, round(N / 3.9)) for Sparkles, N for the others, 0 for an unknown effect.
int TransitionFrameCount(int Effect, int N);

// Bytes the generation and the insertion of its frames hold at once: the frames, their copies
// in the document and a few working pictures.
std::uint64_t TransitionBytes(int W, int H, int Effect, int N);

// The end picture as the effects use it: transparent where the end frame is transparent
// (transparent black), and pure black turned into 0xFF000001 so that it is not taken for
// the transparent black later.
TBitmap32 PrepareEndFrame(const TBitmap32& EndFrame);

// The frame an effect started on StartFrame leads to: the next one, the first after the last.
int TransitionEndFrame(int StartFrame, int FrameCount);

// Runs one effect and returns its frames, each with AnimateInterval = Delay (milliseconds).
// An unknown effect number gives an empty image.
[[nodiscard]] TEditableImage GenerateTransition(int Effect, const TTransitionInput& Input, int Delay);

// How the generated frames go into the document.
struct TTransitionInsert {
    bool IncludeStartFrame = true;  // false for Sparkles: its frames replace the start frame
    bool TryForceLoop = false;      // loop forever when only the generated frames remain
};
TTransitionInsert TransitionInsertFor(int Effect);

// Puts copies of Frames right after StartFrame, in order; then removes the start frame and
// forces endless looping as Insert says.
void InsertTransitionFrames(TEditableImage& Doc, int StartFrame, const TEditableImage& Frames,
                            const TTransitionInsert& Insert);

}  // namespace loomstep
