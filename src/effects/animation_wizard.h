#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "editable_image.h"

namespace loomstep {

// What the animation wizard collected: the pictures in order, where smaller ones go, the loop
// and the delay every frame gets.
struct TWizardValues {
    std::vector<std::filesystem::path> Files;
    TFrameResizeMode Placement = TFrameResizeMode::tfrmTopLeft;
    bool Forever = true;
    int RepeatCnt = 1;   // plays when not forever, 1 to 30000
    int DelayTime = 50;  // hundredths of a second, 0 to 32767
};

// "= 1.5 second(s)": the delay of DelayTime hundredths as exact seconds, without trailing zeros.
std::string WizardSecondsText(int DelayTime);

// Builds the animation into Img (expected empty): every picture of V.Files becomes a frame (every
// image of an animated GIF a frame of its own), placed by V.Placement into frames as wide as the
// widest and as high as the highest picture; then the loop and every frame's delay
// (DelayTime x 10 ms). Files that cannot be read are skipped and returned, in order.
std::vector<std::filesystem::path> LoadWizardValues(TEditableImage& Img, const TWizardValues& V);

}  // namespace loomstep
