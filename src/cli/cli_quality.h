#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editable_image.h"
#include "quality_save.h"

namespace loomstep {

// What `save --quality Q` and `--max-size BYTES` ask for.
struct TQualityRequest {
    std::optional<int> Quality;           // 1 .. 100
    std::optional<std::int64_t> MaxSize;  // bytes
    bool Active() const { return Quality || MaxSize; }
};

// A size in bytes, optionally with the suffix k (1024) or M (1024 k); none when malformed or not
// positive.
std::optional<std::int64_t> ParseByteSize(const std::string& Text);

// The document saved in the quality mode: at Quality, or at the highest quality (at most Quality
// when both are given) whose file is at most MaxSize. Empty when even quality 1 is larger.
std::vector<std::uint8_t> QualitySaveBytes(const TEditableImage& Doc, const TQualityRequest& Request);

}  // namespace loomstep
