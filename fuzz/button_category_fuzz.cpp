// libFuzzer target: any byte sequence given to the button category reader either reads or reads
// as empty with a message; what reads is nine-sliced at a small size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "button_templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const loomstep::TButtonCategory C = loomstep::ReadButtonCategory(std::vector<std::uint8_t>(Data, Data + Size));
    if (!C.Error.empty() && !C.Templates.empty())
        __builtin_trap();
    for (const auto& T : C.Templates)
        for (const auto& S : T.States)
            (void)loomstep::TMenuEditor::GenerateButton(S, T.Ex1, T.Ey1, T.Ex2, T.Ey2, 31, 17);
    return 0;
}
