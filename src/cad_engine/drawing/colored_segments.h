#pragma once
// Extracted line segments as column arrays, the form in which extraction hands its output to the
// line-buffer builder. No per-segment record objects: a drawing can yield millions of segments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/load_result.h"
#include "cad_engine/drawing/segment_kind.h"

namespace velkora {

// Hands out one id per distinct text, in order of first appearance.
//
// Extraction interns a layer, a producer handle and a block name for every entity and every
// placed block or text, and the handle table of a large plan holds one text per block reference,
// so lookups are kept cheap: the text asked for last is answered without a lookup (the same
// producer is mostly asked for several times in a row), and the index is an open-addressing
// table of (hash, id) pairs rather than a node per text.
class StringInterner {
 public:
  std::uint32_t intern(std::string_view text) {
    if (has_last_ && text == std::string_view(table_[last_])) return last_;
    const std::size_t h = std::hash<std::string_view>{}(text);
    if (2 * (table_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id == 0) {
        const auto id = static_cast<std::uint32_t>(table_.size());
        table_.emplace_back(text);
        hashes_.push_back(h);
        s = {tag, id + 1};
        return remember(id);
      }
      if (s.tag == tag && std::string_view(table_[s.id - 1]) == text) return remember(s.id - 1);
    }
  }
  const std::vector<std::string>& table() const { return table_; }

 private:
  struct Slot {
    std::uint32_t tag = 0;  // high half of the text's hash
    std::uint32_t id = 0;   // id + 1; 0 marks a free slot
  };

  std::uint32_t remember(std::uint32_t id) {
    last_ = id;
    has_last_ = true;
    return id;
  }

  // Doubles the index (at least 16 slots) and places every text again by its stored hash.
  void grow() {
    std::vector<Slot> grown(std::max<std::size_t>(16, 2 * slots_.size()));
    const std::size_t mask = grown.size() - 1;
    for (std::size_t id = 0; id < table_.size(); ++id) {
      std::size_t i = hashes_[id] & mask;
      while (grown[i].id != 0) i = (i + 1) & mask;
      grown[i] = {static_cast<std::uint32_t>(static_cast<std::uint64_t>(hashes_[id]) >> 32),
                  static_cast<std::uint32_t>(id + 1)};
    }
    slots_ = std::move(grown);
  }

  std::vector<std::string> table_;
  std::vector<std::size_t> hashes_;  // per id, for regrowing the index
  std::vector<Slot> slots_;          // size a power of two, at most half full
  std::uint32_t last_ = 0;
  bool has_last_ = false;
};

// One row per extracted segment: the seven numbers (world coordinates, colour 0..1), the
// interned layer name, producing block-reference handle and block name ("" for none), the
// linetype id and alpha, and the segment's kind (line work, text, point, fill outline).
struct ColoredSegmentColumns {
  std::vector<double> xyrgb;          // 7 per segment: x1 y1 x2 y2 r g b
  std::vector<std::uint32_t> layer;   // ids into layers.table()
  std::vector<std::uint32_t> handle;  // ids into handles.table()
  std::vector<std::uint32_t> block;   // ids into blocks.table()
  std::vector<std::uint8_t> linetype;
  std::vector<std::uint8_t> alpha;
  std::vector<std::uint8_t> kind;     // SegmentKind
  StringInterner layers;
  StringInterner handles;
  StringInterner blocks;

  std::size_t size() const { return layer.size(); }

  void push(double x1, double y1, double x2, double y2, double r, double g, double b,
            std::uint32_t layer_id, std::uint32_t handle_id, std::uint32_t block_id,
            std::uint8_t linetype_id, std::uint8_t alpha_value,
            std::uint8_t kind_value = SEGMENT_LINE_WORK) {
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
    kind.push_back(kind_value);
  }
};

}  // namespace velkora
