#include "cad_engine/takeoff/loose_line_exclusions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "platform/ascii_text.h"
#include "platform/unicode.h"

namespace velkora::takeoff {

namespace {

const char* const kNoiseTokens[] = {"yazı", "yazi", "text", "metin", "txt",      "label",
                                    "ölçü", "olcu", "boyut", "dim",  "defpoints"};

constexpr std::string_view kCombiningDotAbove = "\xCC\x87";  // U+0307

// Noise flag per distinct layer name of the column; none when the column does not fit. An
// empty name is not a layer name of a drawing (extraction writes "0"), so only real names count.
std::vector<char> noise_by_layer_id(const StringColumnPtr& layers, std::size_t n) {
  std::vector<char> noisy;
  if (!layers || layers->size() != n) return noisy;
  noisy.resize(layers->table.size());
  for (std::size_t t = 0; t < noisy.size(); ++t) noisy[t] = !layers->table[t].empty() && _layer_is_noise(layers->table[t]);
  return noisy;
}

struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void add(const double* s) {
    min_x = std::min({min_x, s[0], s[2]});
    max_x = std::max({max_x, s[0], s[2]});
    min_y = std::min({min_y, s[1], s[3]});
    max_y = std::max({max_y, s[1], s[3]});
  }
  bool empty() const { return !(min_x <= max_x); }
  double diagonal() const { return empty() ? 0.0 : std::hypot(max_x - min_x, max_y - min_y); }
};

double median(std::vector<double> v) {
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2.0;
}

}  // namespace

bool _layer_is_noise(std::string_view layer_name) {
  std::string key = platform::casefold(platform::trim_ascii_space(layer_name));
  for (auto p = key.find(kCombiningDotAbove); p != std::string::npos; p = key.find(kCombiningDotAbove, p))
    key.erase(p, kCombiningDotAbove.size());
  if (key.empty() || key == "0") return true;
  for (const char* token : kNoiseTokens)
    if (key.find(token) != std::string::npos) return true;
  return false;
}

CableRunRule cable_run_rule(const F64Array& buffer, const StringColumnPtr& seg_handles,
                            const std::vector<InsertRef>& inserts) {
  CableRunRule rule;
  if (!buffer || buffer->size() % 7 != 0) return rule;
  const std::size_t n = buffer->size() / 7;
  const double* buf = buffer->data();
  const bool by_handle = seg_handles && seg_handles->size() == n;
  std::vector<Box> boxes(by_handle ? seg_handles->table.size() : 0);
  Box drawing;
  for (std::size_t i = 0; i < n; ++i) {
    const double* s = buf + i * 7;
    drawing.add(s);
    if (by_handle) boxes[seg_handles->ids[i]].add(s);
  }

  std::vector<double> diagonals;
  if (by_handle) {
    std::unordered_map<std::string_view, std::uint32_t> id_of;
    for (std::uint32_t t = 0; t < seg_handles->table.size(); ++t) {
      const std::string_view h = platform::trim_ascii_space(seg_handles->table[t]);
      if (!h.empty()) id_of.emplace(h, t);
    }
    std::vector<char> measured(boxes.size(), 0);
    for (const InsertRef& r : inserts) {
      const auto it = id_of.find(platform::trim_ascii_space(r.handle));
      if (it == id_of.end() || measured[it->second]) continue;
      measured[it->second] = 1;
      const double d = boxes[it->second].diagonal();
      if (d > 0.0 && std::isfinite(d)) diagonals.push_back(d);
    }
  }
  rule.references_measured = diagonals.size();
  if (diagonals.size() >= kSymbolScaleMinReferences) {
    rule.from_references = true;
    rule.symbol_size = median(std::move(diagonals));
    rule.min_run_length = kCableRunSymbolFactor * rule.symbol_size;
  } else {
    // Too few symbols to measure: a run is longer than 1 % of the drawing's diagonal, and half
    // of that stands in for the symbol size of the component limit.
    rule.min_run_length = kSymbolScaleDrawingFraction * drawing.diagonal();
    rule.symbol_size = rule.min_run_length / kCableRunSymbolFactor;
  }
  rule.max_component_diagonal = kComponentSymbolFactor * rule.symbol_size;
  return rule;
}

std::vector<std::uint8_t> loose_line_exclusion_mask(const F64Array& buffer, const StringColumnPtr& layers,
                                                    const CableRunRule& rule) {
  std::vector<std::uint8_t> mask;
  if (!buffer || buffer->size() % 7 != 0) return mask;
  const std::size_t n = buffer->size() / 7;
  mask.resize(n);
  const std::vector<char> noisy = noise_by_layer_id(layers, n);
  // Compared squared: longer than the run length.
  const double min_sq = rule.min_run_length * rule.min_run_length;
  const double* buf = buffer->data();
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = buf[i * 7 + 2] - buf[i * 7], dy = buf[i * 7 + 3] - buf[i * 7 + 1];
    mask[i] = (!noisy.empty() && noisy[layers->ids[i]]) || dx * dx + dy * dy > min_sq;
  }
  return mask;
}

ExplodedComponents dissolve_oversized_components(ExplodedComponents components, const F64Array& buffer,
                                                 const CableRunRule& rule) {
  const ComponentMap& in = components.components;
  if (in.empty() || !buffer || !components.cid_per_seg) return components;
  const std::size_t n = buffer->size() / 7;
  const double* buf = buffer->data();
  std::vector<char> keep(in.size(), 1);
  bool any_dissolved = false;
  for (std::size_t k = 0; k < in.size(); ++k) {
    const auto members = in.members_at(k);
    Box box;
    for (std::int64_t i : members)
      if (i >= 0 && static_cast<std::size_t>(i) < n) box.add(buf + static_cast<std::size_t>(i) * 7);
    if (members.size() > rule.max_component_segments || box.diagonal() > rule.max_component_diagonal) {
      keep[k] = 0;
      any_dissolved = true;
    }
  }
  if (!any_dissolved) return components;

  // Kept components keep their order, so the new ids still follow each one's smallest segment.
  ExplodedComponents out;
  auto cid = std::make_shared<std::vector<std::int32_t>>(components.cid_per_seg->size(), -1);
  ComponentMap& map = out.components;
  map.offsets.push_back(0);
  std::int32_t next = 0;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (!keep[k]) continue;
    const auto members = in.members_at(k);
    for (std::int64_t i : members)
      if (i >= 0 && static_cast<std::size_t>(i) < cid->size()) (*cid)[static_cast<std::size_t>(i)] = next;
    map.ids.push_back(next++);
    map.segments.insert(map.segments.end(), members.begin(), members.end());
    map.offsets.push_back(static_cast<std::int64_t>(map.segments.size()));
  }
  if (map.ids.empty()) map.offsets.clear();
  out.cid_per_seg = std::move(cid);
  return out;
}

ExplodedComponents build_loose_line_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const std::vector<InsertRef>& inserts) {
  const CableRunRule rule = cable_run_rule(buffer, seg_handles, inserts);
  ExplodedComponents built =
      build_exploded_components(buffer, seg_handles, loose_line_exclusion_mask(buffer, layers, rule));
  return dissolve_oversized_components(std::move(built), buffer, rule);
}

std::vector<std::uint8_t> loose_cable_run_mask(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const I32ArrayPtr& cid_per_seg) {
  std::vector<std::uint8_t> mask;
  if (!buffer || buffer->size() % 7 != 0) return mask;
  const std::size_t n = buffer->size() / 7;
  mask.resize(n);
  if (!cid_per_seg || cid_per_seg->size() != n) return mask;
  const std::vector<char> noisy = noise_by_layer_id(layers, n);
  const bool by_handle = seg_handles && seg_handles->size() == n;
  std::vector<char> empty_handle;
  if (by_handle) {
    empty_handle.resize(seg_handles->table.size());
    for (std::size_t t = 0; t < empty_handle.size(); ++t) empty_handle[t] = seg_handles->table[t].empty();
  }
  const std::vector<std::int32_t>& cid = *cid_per_seg;
  for (std::size_t i = 0; i < n; ++i) {
    const bool loose = !by_handle || empty_handle[seg_handles->ids[i]];
    const bool noise = !noisy.empty() && noisy[layers->ids[i]];
    mask[i] = loose && !noise && cid[i] < 0;
  }
  return mask;
}

}  // namespace velkora::takeoff
