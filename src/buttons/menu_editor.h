#pragma once
// A set of template buttons: each state picture nine-sliced to the button's size, the set laid
// out in wrapping rows on a drawing surface and drawn with hover, pressed and selection feedback.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bitmap32.h"

namespace loomstep {

enum class TButtonState { bsNormal, bsOver, bsDown };

struct TButtonPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TButtonPoint&, const TButtonPoint&) = default;
};

struct TMenuEditorButton {
    // The template's state pictures, drawn with blending.
    TBitmap32 NormalB, MouseOverB, MouseDownB;
    // The state images at the button's size, and copies reused while the size stays.
    TBitmap32 GeneratedNormalB, GeneratedMouseOverB, GeneratedMouseDownB;
    TBitmap32 CachedNormalBg, CachedMouseOverBg, CachedMouseDownBg;
    bool HasNormal = false, HasMouseOver = false, HasMouseDown = false;
    std::array<int, 3> ex1{}, ex2{}, ey1{}, ey2{};  // per state: left, right, top, bottom edge
    std::array<TButtonPoint, 3> TextOfs{};           // caption offset per state
    int X = 0, Y = 0, X2 = -1, Y2 = -1;              // rectangle on the surface, inclusive
    std::string Caption;
    TButtonState State = TButtonState::bsNormal;
    bool FixedSize = false;
    int FixedWidth = 0, FixedHeight = 0;
    int Width = 0, Height = 0;
    bool MouseOverDisabled = false, MouseDownDisabled = false;
};

class TMenuEditor {
public:
    TMenuEditor() = default;
    TMenuEditor(const TMenuEditor&) = delete;
    TMenuEditor& operator=(const TMenuEditor&) = delete;

    void Clear();
    // Appends a button at the next position; all three states get the same edge sizes. An
    // empty picture stands for a missing one. Returns the new index.
    int AddNewButton(TBitmap32 Normal, TBitmap32 MouseOver, TBitmap32 MouseDown, int ex1, int ey1, int ex2,
                     int ey2, const std::string& ACaption, int OfsX1 = 0, int OfsY1 = 0, int OfsX2 = 0,
                     int OfsY2 = 0, int OfsX3 = 0, int OfsY3 = 0);
    // Indices outside the set are ignored.
    void SetButtonDimensions(int Index, bool FixedSize, int FixedWidth, int FixedHeight);
    void SetButtonHoverRules(int Index, bool MouseOverDisabled, bool MouseDownDisabled);
    // Recomputes every button's size and state images (no cache used), then lays the set out.
    // DrawFaces draws each caption on its state images at the state's caption offset. Colour
    // adjustment (UseHSL) is zero for every template, so it changes nothing.
    void RegenerateButtonBitmaps(bool DrawFaces, bool UseHSL);
    // The generated state images, still owned by the button; false for an index outside the set.
    bool GetButtonGeneratedBitmaps(int Index, const TBitmap32** NormalB, const TBitmap32** MoveB,
                                   const TBitmap32** DownB) const;
    // B nine-sliced to Width x Height; an empty B gives a transparent surface. Edges that do not
    // fit (left + right wider than the picture or the result) shrink in proportion.
    static TBitmap32 GenerateButton(const TBitmap32& B, int EX1, int EY1, int EX2, int EY2, int Width, int Height);
    // Lays the set out from the start and redraws.
    void RearrangeButtons(bool CloseItems = false);
    // Redraws the set on AreaB (enlarged to the set's extent if needed), then calls OnDraw.
    void DrawButtons(bool AllowRecursion = true);
    // Hover feedback at surface coordinates; (-1, -1) when the mouse left.
    void SetMousePos(int X, int Y);
    // Pressed feedback and selection.
    void ClickMouse(int X, int Y, bool Down);
    void SelectSingleButton(int Index, bool Scroll = false);
    int ButtonCount() const { return int(Buttons.size()); }
    int ButtonAt(int X, int Y) const;
    // The state image DrawButtons shows for a button in its current state.
    const TBitmap32& ShownImage(int Index) const;

    std::vector<TMenuEditorButton> Buttons;
    int NextBtnX = 0, NextBtnY = 0;
    int HoveredBtn = -1;
    std::vector<int> SelectedBtns;
    TBitmap32* AreaB = nullptr;  // not owned
    std::function<void()> OnDraw;
    TColor32 BackgroundColor = 0xFFFFFFFF;
    int ButtonSeparateWidth = 0, ButtonSeparateHeight = 0;
    bool WrapButtons = false;
    bool SingleButtonSelection = false;
    int LeftPadding = 0, TopPadding = 0;

private:
    void SizeButton(TMenuEditorButton& Button) const;
    void GenerateStates(TMenuEditorButton& Button, bool DrawFaces) const;
    void PlaceButton(TMenuEditorButton& Button);
};

}  // namespace loomstep
