/*
 * Parses the byte sizes that --max-size takes and produces the quality-mode save. With no size
 * limit it encodes at one fixed quality. With a limit it lets TQualitySave::FitSize search under
 * it. Either way the quality defaults to 100 when none is given.
 */
#include "cli_quality.h"

#include <cctype>

#include "gif_image.h"
#include "quality_save.h"

namespace loomstep {

std::optional<std::int64_t> ParseByteSize(const std::string& Text)
{
    std::int64_t Unit = 1;
    std::string Digits = Text;
    if (!Digits.empty() && (Digits.back() == 'k' || Digits.back() == 'K')) {
        Unit = 1024;
        Digits.pop_back();
    } else if (!Digits.empty() && Digits.back() == 'M') {
        Unit = 1024 * 1024;
        Digits.pop_back();
    }
    // Only k, K and M count as suffixes, so lowercase m is refused. "2k" leaves Digits as "2" and
    // gives 2 * 1024 = 2048.
    if (Digits.empty() || Digits.size() > 15)
        return std::nullopt;
    std::int64_t Value = 0;
    for (const char C : Digits) {
        if (!std::isdigit(static_cast<unsigned char>(C)))
            return std::nullopt;
        Value = Value * 10 + (C - '0');
    }
    if (Value <= 0)
        return std::nullopt;
    return Value * Unit;
}

std::vector<std::uint8_t> QualitySaveBytes(const TEditableImage& Doc, const TQualityRequest& Request)
{
    const TQualitySave Save(Doc);
    if (!Request.MaxSize)
        return Save.EncodeBytes(Request.Quality.value_or(100));
    auto Fit = Save.FitSize(*Request.MaxSize, Request.Quality.value_or(100));
    // An empty vector means that no quality fits the limit; the save pipeline reports that as a
    // file too large.
    return Fit ? std::move(Fit->Bytes) : std::vector<std::uint8_t>{};
}

}  // namespace loomstep
