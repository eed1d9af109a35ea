#pragma once

// How many times an AVIF image sequence plays. The file says it with an edit list in the sequence's
// track: one edit covering a single pass, its flag 1 when the edit repeats, and the track's
// duration the length of all passes together (all ones: forever). libavif 0.11 neither writes nor
// reads it, so the boxes the encoder wrote are edited here, and read here when a file is opened.

#include <cstdint>
#include <span>
#include <vector>

namespace loomstep {

// The number of plays (0 = forever) an AVIF file holds. A file without an edit list (a still
// picture, or a sequence from a writer that leaves looping unsaid) plays forever, as browsers
// show it; so does a damaged edit list.
std::int32_t AvifPlays(std::span<const std::uint8_t> Bytes);

// The encoder's file with Plays (0 = forever) stored in an edit list in every track, the tracks'
// and the movie's durations set to match, and every file offset past the inserted boxes moved
// with them. A file whose boxes are not laid out as expected (no image sequence, an edit list
// already there, a count the duration fields cannot hold) comes back unchanged.
std::vector<std::uint8_t> WithAvifPlays(std::span<const std::uint8_t> Bytes, std::int32_t Plays);

}  // namespace loomstep
