/*
 * Estimates how many bytes the process may still allocate: the system's MemAvailable figure, or
 * half of physical memory when that figure is missing, lowered to whatever the address-space limit
 * leaves. A test value set through SetMemoryBudgetForTesting replaces the estimate, and
 * PictureBytes gives the size of Count 32-bit pictures, saturating instead of overflowing.
 */
#include "memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

namespace loomstep {
namespace {

std::optional<std::uint64_t> TestBudget;

// A "Name:  N kB" line of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemInfoValue(const std::string& Name) {
  // Reads name and number pairs and discards each rest of line with its unit; stops at the first
  // line that does not parse, returning nullopt if the name was not found.
  std::ifstream In("/proc/meminfo");
  std::string Key;
  std::uint64_t Kb = 0;
  std::string Unit;
  while (In >> Key >> Kb) {
    std::getline(In, Unit);
    if (Key == Name + ":") return Kb * 1024;
  }
  return std::nullopt;
}

std::uint64_t AddressSpaceUsed() {
  std::ifstream In("/proc/self/statm");
  std::uint64_t Pages = 0;
  In >> Pages;
  // The first field of statm is the total program size in pages.
  return Pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

std::uint64_t PhysicalMemoryBytes() {
  const long Pages = sysconf(_SC_PHYS_PAGES);
  const long PageSize = sysconf(_SC_PAGESIZE);
  if (Pages <= 0 || PageSize <= 0) return 0;
  return static_cast<std::uint64_t>(Pages) * static_cast<std::uint64_t>(PageSize);
}

std::uint64_t MemoryBudgetBytes() {
  if (TestBudget) return *TestBudget;
  std::uint64_t Budget = MemInfoValue("MemAvailable").value_or(PhysicalMemoryBytes() / 2);
  rlimit Limit{};
  if (getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
    const std::uint64_t Used = AddressSpaceUsed();
    // Already at or over the limit leaves zero.
    const std::uint64_t Left = Limit.rlim_cur > Used ? Limit.rlim_cur - Used : 0;
    if (Left < Budget) Budget = Left;
  }
  return Budget;
}

bool FitsMemoryBudget(std::uint64_t Bytes) { return Bytes <= MemoryBudgetBytes(); }

std::uint64_t PictureBytes(std::uint64_t W, std::uint64_t H, std::uint64_t Count) {
  constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t Bytes = 4;
  for (const std::uint64_t F : {W, H, Count}) {
    // Saturates at the largest value instead of overflowing; a zero factor gives 0.
    if (F != 0 && Bytes > Max / F) return Max;
    Bytes *= F;
  }
  return Bytes;
}

void SetMemoryBudgetForTesting(std::optional<std::uint64_t> Bytes) { TestBudget = Bytes; }

} // namespace loomstep
