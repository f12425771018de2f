#pragma once
// Segment indices as the scene's index lists hold them. A large plan keeps tens of millions of
// them (per handle, per cable, per loose-line component), so they are 32-bit; a drawing with more
// segments than one can number is refused at load.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace velkora {

using SegIndex = std::uint32_t;
using SegIndexList = std::vector<SegIndex>;

// The most segments a scene may have. Kept below 2^31 so that an index also fits the signed
// 32-bit ids (component ids, end-point numbers) the analyses use beside it.
inline constexpr std::size_t kMaxSceneSegments = std::size_t{std::numeric_limits<std::int32_t>::max()} - 1;

// True when index `i` (of either width) names one of `n` segments.
template <typename Index>
constexpr bool index_below(Index i, std::size_t n) {
  if constexpr (std::is_signed_v<Index>) {
    if (i < 0) return false;
  }
  return static_cast<std::size_t>(i) < n;
}

// Throws std::length_error with a message for the user when a drawing of `segments` segments is
// more than a scene can hold.
void check_scene_segment_count(std::size_t segments);

}  // namespace velkora
