#pragma once
// Extracted line segments as column arrays, the form in which extraction hands its output to the
// line-buffer builder. No per-segment record objects: a drawing can yield millions of segments.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/load_result.h"

namespace velkora {

// Hands out one id per distinct text, in order of first appearance.
class StringInterner {
 public:
  std::uint32_t intern(std::string_view text) {
    auto it = index_.find(std::string(text));
    if (it != index_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(table_.size());
    table_.emplace_back(text);
    index_.emplace(table_.back(), id);
    return id;
  }
  const std::vector<std::string>& table() const { return table_; }

 private:
  std::vector<std::string> table_;
  std::unordered_map<std::string, std::uint32_t> index_;
};

// One row per extracted segment: the seven numbers (world coordinates, colour 0..1), the
// interned layer name, producing block-reference handle and block name ("" for none), and the
// linetype id and alpha.
struct ColoredSegmentColumns {
  std::vector<double> xyrgb;          // 7 per segment: x1 y1 x2 y2 r g b
  std::vector<std::uint32_t> layer;   // ids into layers.table()
  std::vector<std::uint32_t> handle;  // ids into handles.table()
  std::vector<std::uint32_t> block;   // ids into blocks.table()
  std::vector<std::uint8_t> linetype;
  std::vector<std::uint8_t> alpha;
  StringInterner layers;
  StringInterner handles;
  StringInterner blocks;

  std::size_t size() const { return layer.size(); }

  void push(double x1, double y1, double x2, double y2, double r, double g, double b,
            std::uint32_t layer_id, std::uint32_t handle_id, std::uint32_t block_id,
            std::uint8_t linetype_id, std::uint8_t alpha_value) {
    // Seven push_backs: a range insert of an initializer list costs several times as much, and
    // this runs once per segment of drawings with tens of millions of them.
    xyrgb.push_back(x1);
    xyrgb.push_back(y1);
    xyrgb.push_back(x2);
    xyrgb.push_back(y2);
    xyrgb.push_back(r);
    xyrgb.push_back(g);
    xyrgb.push_back(b);
    layer.push_back(layer_id);
    handle.push_back(handle_id);
    block.push_back(block_id);
    linetype.push_back(linetype_id);
    alpha.push_back(alpha_value);
  }
};

}  // namespace velkora
