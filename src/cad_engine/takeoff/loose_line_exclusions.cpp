#include "cad_engine/takeoff/loose_line_exclusions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/ascii_text.h"
#include "platform/parallel.h"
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
    min_x = std::min(min_x, std::min(s[0], s[2]));
    max_x = std::max(max_x, std::max(s[0], s[2]));
    min_y = std::min(min_y, std::min(s[1], s[3]));
    max_y = std::max(max_y, std::max(s[1], s[3]));
  }
  bool empty() const { return !(min_x <= max_x); }
  double diagonal() const { return empty() ? 0.0 : std::hypot(max_x - min_x, max_y - min_y); }

  void merge(const Box& o) {
    min_x = std::min(min_x, o.min_x);
    max_x = std::max(max_x, o.max_x);
    min_y = std::min(min_y, o.min_y);
    max_y = std::max(max_y, o.max_y);
  }
};

// The box of the segments of each wanted id (ids[i] for segment i). A large scene is read in
// chunks on several threads; the segments of one id mostly lie together, so each chunk keeps one
// box per run of equal ids and the runs are merged afterwards.
template <typename Id>
std::vector<Box> boxes_by_id(const double* buf, std::size_t n, const Id* ids, const std::vector<char>& wanted) {
  const std::size_t none = wanted.size();
  std::vector<Box> boxes(none);
  constexpr std::size_t kChunk = std::size_t{1} << 18;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  std::vector<std::vector<std::pair<std::size_t, Box>>> runs(chunks);
  platform::run_parallel(
      chunks,
      [&](std::size_t c) {
        auto& out = runs[c];
        std::size_t current = none;
        Box box;
        for (std::size_t i = c * kChunk, end = std::min(n, i + kChunk); i < end; ++i) {
          const std::size_t id = ids[i];
          if (!wanted[id]) continue;
          if (id != current) {
            if (current != none) out.emplace_back(current, box);
            current = id;
            box = Box{};
          }
          box.add(buf + i * 7);
        }
        if (current != none) out.emplace_back(current, box);
      },
      8);
  for (const auto& chunk : runs)
    for (const auto& [id, box] : chunk) boxes[id].merge(box);
  return boxes;
}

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

  // Boxes of the block references' segments, one per handle that names a reference; a reference
  // listed twice is measured once.
  std::vector<double> diagonals;
  if (seg_handles && seg_handles->size() == n) {
    const std::size_t table = seg_handles->table.size();
    std::unordered_map<std::string_view, std::uint32_t> id_of;
    for (std::uint32_t t = 0; t < table; ++t) {
      const std::string_view h = platform::trim_ascii_space(seg_handles->table[t]);
      if (!h.empty()) id_of.emplace(h, t);
    }
    std::vector<char> wanted(table, 0);
    for (const InsertRef& r : inserts)
      if (const auto it = id_of.find(platform::trim_ascii_space(r.handle)); it != id_of.end()) wanted[it->second] = 1;
    const std::vector<Box> boxes =
        seg_handles->ids.visit([&](auto ids) { return boxes_by_id(buf, n, ids.data(), wanted); });
    for (std::size_t t = 0; t < table; ++t) {
      if (!wanted[t]) continue;
      const double d = boxes[t].diagonal();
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
    Box drawing;
    for (std::size_t i = 0; i < n; ++i) drawing.add(buf + i * 7);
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
  const auto fill = [&](auto layer_ids) {
    for (std::size_t i = 0; i < n; ++i) {
      const double dx = buf[i * 7 + 2] - buf[i * 7], dy = buf[i * 7 + 3] - buf[i * 7 + 1];
      mask[i] = (!noisy.empty() && noisy[layer_ids[i]]) || dx * dx + dy * dy > min_sq;
    }
  };
  if (noisy.empty()) fill(std::span<const std::uint8_t>());  // the layer ids are not read
  else layers->ids.visit(fill);
  return mask;
}

ExplodedComponents build_loose_line_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const std::vector<InsertRef>& inserts) {
  const CableRunRule rule = cable_run_rule(buffer, seg_handles, inserts);
  return build_exploded_components(buffer, seg_handles, loose_line_exclusion_mask(buffer, layers, rule), rule.limits());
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
  // Each column in its stored width; one that is not read stands in as an empty span.
  const auto fill = [&](auto handle_ids, auto layer_ids) {
    for (std::size_t i = 0; i < n; ++i) {
      const bool loose = !by_handle || empty_handle[handle_ids[i]];
      const bool noise = !noisy.empty() && noisy[layer_ids[i]];
      mask[i] = loose && !noise && cid[i] < 0;
    }
  };
  const auto with_layers = [&](auto handle_ids) {
    if (noisy.empty()) fill(handle_ids, std::span<const std::uint8_t>());
    else layers->ids.visit([&](auto layer_ids) { fill(handle_ids, layer_ids); });
  };
  if (by_handle) seg_handles->ids.visit(with_layers);
  else with_layers(std::span<const std::uint8_t>());
  return mask;
}

}  // namespace velkora::takeoff
