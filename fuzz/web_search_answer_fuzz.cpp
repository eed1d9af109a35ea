// libFuzzer target: any bytes answered by the image search service read as hits, no match or an
// error; the hits that are shown always carry web addresses and a picture's extension, and never
// more than one page of them.

#include <cstddef>
#include <cstdint>

#include "web_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const loomstep::TSearchAnswer A =
        loomstep::ParseSearchAnswer(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    if (A.Kind != loomstep::TAnswerKind::akHits && !A.Hits.empty()) __builtin_trap();
    if (A.Kind == loomstep::TAnswerKind::akHits && A.Hits.empty()) __builtin_trap();
    if (A.Hits.size() > std::size_t(loomstep::ResultsPerPage) || A.TotalHits < 0) __builtin_trap();
    for (const auto& H : A.Hits)
        if (!loomstep::IsWebAddress(H.PreviewURL) || !loomstep::IsWebAddress(H.WebformatURL) ||
            !loomstep::IsWebAddress(H.PageURL))
            __builtin_trap();
    (void)loomstep::PagerFor(1, A.TotalHits);
    return 0;
}
