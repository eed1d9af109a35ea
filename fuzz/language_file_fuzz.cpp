// libFuzzer target: language files are dropped into the language folder by users. Whatever the
// bytes, reading gives a language with a name or nothing.

#include <cstddef>
#include <cstdint>

#include "app_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    loomstep::TLanguageFile File;
    const bool Read =
        loomstep::ParseLanguageFile(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)), File);
    if (Read && File.Name.isEmpty()) __builtin_trap();
    return 0;
}
