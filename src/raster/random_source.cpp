#include "random_source.h"

#include <chrono>

namespace loomstep {

int TRandomSource::Random(int N)
{
    FState += 0x9E3779B97F4A7C15ull;
    std::uint64_t Z = FState;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    Z ^= Z >> 31;
    if (N < 1)
        return 0;
    // The top 32 bits scaled to the range: no modulo bias worth speaking of, no loop.
    return int(((Z >> 32) * std::uint64_t(N)) >> 32);
}

TRandomSource& ProgramRandom()
{
    static TRandomSource Generator(std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return Generator;
}

}  // namespace loomstep
