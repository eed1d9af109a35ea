#pragma once
// The painter of animated text over the platform's fonts: the text picture and the letters of
// the letter-by-letter effects, in one font with one set of rendering choices. Needs a
// QGuiApplication (any platform, offscreen included).

#include <memory>
#include <string>

#include "text_effects.h"

namespace loomstep {

struct TTextFont {
    std::string Name = "Arial";  // through the system's font substitution
    int Size = 16;               // points, 1 to 500
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Antialias = false;      // four-fold supersampling; off: hard edges
};

[[nodiscard]] std::unique_ptr<TTextPainter> MakeTextPainter(const TTextFont& Font);

}  // namespace loomstep
