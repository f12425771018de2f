/*
 * Builds scene inputs for the takeoff tests without a drawing file: a buffer of seven numbers per
 * segment, and a text column whose ids point into a table of distinct texts.
 */
#pragma once
// Small hand-made scenes for the takeoff analyses.
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad_engine/drawing/load_result.h"

namespace velkora::test {

struct Seg {
  double x1, y1, x2, y2;
  double r = 1.0, g = 1.0, b = 1.0;
};

inline F64Array flat7(std::initializer_list<Seg> segs) {
  std::vector<double> v;
  for (const Seg& s : segs) v.insert(v.end(), {s.x1, s.y1, s.x2, s.y2, s.r, s.g, s.b});
  return F64Array::from_vector(std::move(v));
}

// An interned column of the given texts.
inline StringColumnPtr column(const std::vector<std::string>& texts) {
  auto col = std::make_shared<StringColumn>();
  std::unordered_map<std::string, std::uint32_t> ids;
  for (const auto& t : texts) {
    // The table size is the next free id, used only for a new text: A, B, A gives ids 0, 1, 0.
    auto [it, fresh] = ids.emplace(t, static_cast<std::uint32_t>(col->table.size()));
    if (fresh) col->table.push_back(t);
    col->ids.push_back(it->second);
  }
  return col;
}

}  // namespace velkora::test
