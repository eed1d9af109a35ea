#pragma once
// How much memory a command may still ask for. Linux overcommits: an allocation that is too large
// rarely fails, the process is killed later instead, with the user's unsaved work. Commands that
// make many full-size pictures compare what they will allocate with this budget first.

#include <cstdint>
#include <optional>

namespace loomstep {

// The smaller of the memory the system reports as available and what the address-space limit
// (ulimit -v) leaves to this process; bytes.
[[nodiscard]] std::uint64_t MemoryBudgetBytes();

// Installed physical memory; bytes (0 when it cannot be read).
[[nodiscard]] std::uint64_t PhysicalMemoryBytes();

// Whether Bytes more fit in the budget.
[[nodiscard]] bool FitsMemoryBudget(std::uint64_t Bytes);

// Bytes of Count pictures of W x H 32-bit pixels, without overflow (saturates at UINT64_MAX).
[[nodiscard]] std::uint64_t PictureBytes(std::uint64_t W, std::uint64_t H, std::uint64_t Count = 1);

// Tests replace the budget with a small fixed one; std::nullopt restores the real one.
void SetMemoryBudgetForTesting(std::optional<std::uint64_t> Bytes);

} // namespace loomstep
