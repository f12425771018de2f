#pragma once
// The walk behind block shape fingerprints: what the entities of a block definition (and of the
// blocks it references, in their own coordinates) contribute, memoised per block and depth.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad_engine/drawing/shapes/symbol_fingerprint.h"

namespace velkora::dxf {
struct Entity;
}

namespace velkora::fp_detail {

// Raw contributions of one block walked at one depth: counts, the extent of its points, and the
// smallest raw feature values (only the smallest survive into the fingerprint, so nothing else
// needs keeping).
struct BlockSummary {
  std::array<std::int64_t, FP_COUNT_SLOTS> counts{};
  bool has_extent = false;
  double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
  std::vector<double> radii;         // raw radii
  std::vector<double> lengths;       // raw piece lengths
  std::vector<double> text_heights;  // raw heights
  std::vector<double> angles;        // degrees in [0, 180)

  void add_point(double x, double y);
  // Adds everything of `other` (a nested block) to this one.
  void merge(const BlockSummary& other);
  // Cuts every list to the values a fingerprint can still use.
  void trim_lists();
};

class BlockWalker {
 public:
  explicit BlockWalker(const dxf::Document& doc) : doc_(doc) {}

  // The summary of the named block at `depth` (top block 0); an empty summary beyond
  // FP_MAX_DEPTH or for a block that cannot be found.
  const BlockSummary& summary(std::string_view block_name, int depth);

 private:
  void add_entity(const dxf::Entity& e, int depth, BlockSummary& s);

  const dxf::Document& doc_;
  std::map<std::pair<std::string, int>, BlockSummary> memo_;
  BlockSummary empty_;
};

// The fingerprint made from the summary of the top block.
BlockShapeFingerprint summary_to_fingerprint(const BlockSummary& s);

}  // namespace velkora::fp_detail
