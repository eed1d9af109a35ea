#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace loomstep {

bool IsValidUtf8(std::span<const std::uint8_t> Bytes);

// Each byte as the Latin-1 character it stands for, in UTF-8.
std::string Latin1ToUtf8(std::span<const std::uint8_t> Bytes);

}  // namespace loomstep
