#pragma once
// The button wizard's model: one button picture (a plain shape, a template picture or a gallery
// template) and one frame per caption, with no widgets, so that tests drive it directly.

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>

#include "background_fill.h"
#include "bitmap32.h"

namespace loomstep {

class TEditableImage;
class TMenuEditor;

enum class TButtonShape : std::uint8_t { bsRectangle, bsRoundRect, bsEllipse, bsTemplate };

// The "How long to show?" choices: index -> seconds.
inline constexpr double ButtonDurationSeconds[12] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};
// A duration index as milliseconds; indices outside the list take the default (2 s).
int ButtonDurationMs(int Index);

struct TTextSettings {
    QFont Font;                  // face, pixel size and style; the colour is FontColor
    TColor32 FontColor = clBlack32;
    QString Text;                // may hold several lines; empty gives no frame
    int Duration = 2;            // index into ButtonDurationSeconds
    bool Antialias = true;
    bool EverChanged = false;
};

// The caption font all captions start with.
QFont DefaultCaptionFont();

struct TButtonWizardSettings {
    int Width = 100, Height = 29;  // pixels, 1..800
    TButtonShape Shape = TButtonShape::bsRectangle;
    TBackgroundFill Background;
    bool ShowBorder = true;
    bool Border3D = false;         // rectangles only
    TColor32 BorderColor = clBlack32;
    int BorderWidth = 1;           // 1..10
    bool Transparent3D = false;
    TColor32 LightColor = Color32(169, 169, 169);
    TColor32 DarkColor = clBlack32;
    int Border3DWidth = 5;         // 1..30
    bool Smooth = false;           // rounded rectangles and ellipses only
    TColor32 SmoothBackground = clWhite32;
    std::array<TTextSettings, 3> Texts;

    TButtonWizardSettings();
    bool Smoothing() const { return Smooth && (Shape == TButtonShape::bsRoundRect || Shape == TButtonShape::bsEllipse); }
};

// The shape as a mask: opaque white inside, opaque black outside (no antialiasing).
TBitmap32 ShapeMask(TButtonShape Shape, int W, int H);
// The 3D border rings drawn on B: light along the left and top, dark along the right and bottom,
// fading inwards when Transparent.
void Draw3DBorder(TBitmap32& B, int Width, TColor32 Light, TColor32 Dark, bool Transparent);
// A template picture as a button of W x H: inside is where the picture's alpha is above 0.
TBitmap32 TemplatePictureButton(const TBitmap32& Picture, int W, int H);
// The plain-shape button picture with its fill, border and (optionally smoothed) alpha.
TBitmap32 PlainShapeButton(const TButtonWizardSettings& S);
// The button picture for the settings: the template picture when the shape is a template and
// TemplatePicture is not empty, else the gallery's first selected button when Gallery is given,
// else a plain rectangle.
TBitmap32 MakeButtonImage(const TButtonWizardSettings& S, const TBitmap32* TemplatePicture, TMenuEditor* Gallery);

// A caption's text surface: as wide as the font size plus the widest line, as high as the lines
// times the font's line height; the text colour everywhere, the glyphs' coverage as alpha.
TBitmap32 RenderCaption(const TTextSettings& T);
// Lays a caption centred on a frame: opaque text replaces, partial text blends without making
// the button more transparent, transparent text leaves it.
void DrawCaption(TBitmap32& Frame, const TBitmap32& Text);

// Replaces Img's frames with one frame per caption with text (or one frame of delay 0 when none
// has text), looping when there are several.
void GenerateButtonFrames(const TBitmap32& Button, const std::array<TTextSettings, 3>& Texts, TEditableImage& Img);

}  // namespace loomstep
