#pragma once

#include <cstdint>

namespace loomstep {

// The program's pseudo-random numbers. One generator serves the whole program (ProgramRandom);
// code that draws numbers takes it as an argument, so tests hand in one with a fixed seed. The
// sequence is our own (splitmix64), the same on every platform and compiler.
class TRandomSource {
public:
    explicit TRandomSource(std::uint64_t Seed = 0) : FState(Seed) {}
    void Seed(std::uint64_t Seed) { FState = Seed; }
    // 0 to N - 1; 0 when N < 1.
    int Random(int N);

private:
    std::uint64_t FState;
};

// The program's one generator, seeded from the clock at its first use.
TRandomSource& ProgramRandom();

}  // namespace loomstep
