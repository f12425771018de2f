#include "cad_engine/takeoff/loose_line_exclusions.h"

#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/drawing/shapes/line_buffer.h"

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
    min_x = std::min(min_x, std::min(s[kSegX1], s[kSegX2]));
    max_x = std::max(max_x, std::max(s[kSegX1], s[kSegX2]));
    min_y = std::min(min_y, std::min(s[kSegY1], s[kSegY2]));
    max_y = std::max(max_y, std::max(s[kSegY1], s[kSegY2]));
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
          box.add(buf + i * kSegmentStride);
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

// ---- closed loops of the loose geometry -------------------------------------------------------
//
// Symbols drawn as loose geometry are made of closed figures (a lamp's circle, a socket's box, a
// closed polyline); cables and walls are open runs that end at them. So the loops of the loose
// segments' graph (end points shared on the components' grid) tell the symbol scale of a drawing
// that has too few block references to measure. A loop is a bridgeless part of that graph: what
// remains once every segment whose removal would cut the graph (a bridge: every piece of a run,
// every cable from a junction to a lamp) is taken away. Segments drawn twice count once, so that
// a doubled line is no loop.

// A coordinate on the end-point grid of the components (0.001 units), halves to even.
std::int64_t grid(double v) {
  const double q = std::nearbyint(v * (1.0 / _ENDPOINT_QUANT));
  if (!(q > -9.2e18)) return std::numeric_limits<std::int64_t>::min();  // also NaN
  if (q > 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(q);
}

struct GridPointHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
    std::uint64_t x = static_cast<std::uint64_t>(p.first) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(p.second);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(x ^ (x >> 29));
  }
};

// Which edges are bridges, by an iterative depth-first search (low-link numbers) over an
// undirected simple graph in adjacency-list form (`adj_of[v]` .. `adj_of[v + 1]` into `adj`,
// pairs of (neighbour, edge)).
std::vector<char> bridges(std::size_t vertices, std::size_t edges, const std::vector<std::uint32_t>& adj_of,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& adj) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<char> bridge(edges, 0);
  std::vector<std::uint32_t> order(vertices, kNone), low(vertices, 0), next(vertices, 0), via(vertices, kNone);
  std::vector<std::uint32_t> stack;
  std::uint32_t counter = 0;
  for (std::uint32_t root = 0; root < vertices; ++root) {
    if (order[root] != kNone) continue;
    order[root] = low[root] = counter++;
    next[root] = adj_of[root];
    stack.push_back(root);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      if (next[v] < adj_of[v + 1]) {
        const auto [w, e] = adj[next[v]++];
        if (e == via[v]) continue;
        if (order[w] == kNone) {
          order[w] = low[w] = counter++;
          next[w] = adj_of[w];
          via[w] = e;
          stack.push_back(w);
        } else {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      stack.pop_back();
      if (!stack.empty()) {
        const std::uint32_t parent = stack.back();
        low[parent] = std::min(low[parent], low[v]);
        if (low[v] > order[parent]) bridge[via[v]] = 1;
      }
    }
  }
  return bridge;
}

// The bounding-box diagonals of the loops among the segments marked in `candidate`.
std::vector<double> loop_diagonals(const double* buf, std::size_t n, const std::vector<char>& candidate) {
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::uint32_t, GridPointHash> vertex_of;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;  // per edge, smaller vertex first
  std::vector<std::uint32_t> edge_segment;
  const auto vertex = [&](double x, double y) {
    return vertex_of.emplace(std::make_pair(grid(x), grid(y)), static_cast<std::uint32_t>(vertex_of.size())).first->second;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!candidate[i]) continue;
    const double* s = buf + i * kSegmentStride;
    std::uint32_t a = vertex(s[kSegX1], s[kSegY1]), b = vertex(s[kSegX2], s[kSegY2]);
    if (a == b) continue;  // a point is no part of a loop
    if (b < a) std::swap(a, b);
    ends.emplace_back(a, b);
    edge_segment.push_back(static_cast<std::uint32_t>(i));
  }
  // One edge per pair of end points.
  std::vector<std::uint32_t> by_ends(ends.size());
  for (std::uint32_t e = 0; e < by_ends.size(); ++e) by_ends[e] = e;
  std::sort(by_ends.begin(), by_ends.end(), [&](std::uint32_t x, std::uint32_t y) { return ends[x] < ends[y] || (ends[x] == ends[y] && x < y); });
  std::vector<std::uint32_t> unique_edges;
  for (std::size_t k = 0; k < by_ends.size(); ++k)
    if (k == 0 || ends[by_ends[k]] != ends[by_ends[k - 1]]) unique_edges.push_back(by_ends[k]);

  const std::size_t vertices = vertex_of.size();
  vertex_of = {};
  std::vector<std::uint32_t> adj_of(vertices + 1, 0);
  for (std::uint32_t e : unique_edges) {
    ++adj_of[ends[e].first + 1];
    ++adj_of[ends[e].second + 1];
  }
  for (std::size_t v = 0; v < vertices; ++v) adj_of[v + 1] += adj_of[v];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> adj(adj_of[vertices]);
  std::vector<std::uint32_t> fill(adj_of.begin(), adj_of.end() - 1);
  for (std::uint32_t k = 0; k < unique_edges.size(); ++k) {
    const auto [a, b] = ends[unique_edges[k]];
    adj[fill[a]++] = {b, k};
    adj[fill[b]++] = {a, k};
  }
  const std::vector<char> bridge = bridges(vertices, unique_edges.size(), adj_of, adj);

  // Loops: the parts the other edges connect, each measured by its segments' box.
  std::vector<std::uint32_t> parent(vertices);
  for (std::uint32_t v = 0; v < vertices; ++v) parent[v] = v;
  const auto find = [&](std::uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (std::uint32_t k = 0; k < unique_edges.size(); ++k)
    if (!bridge[k]) parent[find(ends[unique_edges[k]].first)] = find(ends[unique_edges[k]].second);
  std::unordered_map<std::uint32_t, Box> loops;
  for (std::uint32_t k = 0; k < unique_edges.size(); ++k)
    if (!bridge[k]) loops[find(ends[unique_edges[k]].first)].add(buf + edge_segment[unique_edges[k]] * kSegmentStride);
  std::vector<double> out;
  out.reserve(loops.size());
  for (const auto& [root, box] : loops) out.push_back(box.diagonal());
  std::sort(out.begin(), out.end());  // independent of the map's order
  return out;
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
                            const std::vector<InsertRef>& inserts, const StringColumnPtr& layers,
                            const U8Array& kinds) {
  CableRunRule rule;
  if (!buffer || buffer->size() % kSegmentStride != 0) return rule;
  const std::size_t n = buffer->size() / kSegmentStride;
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
    // Too few references to measure: the loops of the loose geometry witness the symbol size.
    // One as large as half the drawing is a frame or a building's outline, no symbol.
    Box drawing;
    for (std::size_t i = 0; i < n; ++i) drawing.add(buf + i * kSegmentStride);
    const double diagonal = drawing.diagonal();
    // Loose line work off the noise layers may witness a loop; each column is read in its stored
    // width, one that is not used stands in as an empty span, and all tests share one pass.
    const std::vector<char> noisy = noise_by_layer_id(layers, n);
    const bool by_handle = seg_handles && seg_handles->size() == n;
    const bool by_layer = !noisy.empty();
    const bool by_kind = kinds && kinds->size() == n;
    std::vector<char> produced;  // per handle text: a block reference drew the segment
    if (by_handle) {
      produced.resize(seg_handles->table.size());
      for (std::size_t t = 0; t < produced.size(); ++t) produced[t] = !seg_handles->table[t].empty();
    }
    const std::uint8_t* kind = by_kind ? kinds->data() : nullptr;
    std::vector<char> candidate(n);
    const auto mark = [&](auto handle_ids, auto layer_ids) {
      for (std::size_t i = 0; i < n; ++i)
        candidate[i] = !(by_handle && produced[handle_ids[i]]) && !(by_layer && noisy[layer_ids[i]]) &&
                       !(by_kind && !is_line_work(kind[i]));
    };
    const auto with_layers = [&](auto handle_ids) {
      if (by_layer) layers->ids.visit([&](auto layer_ids) { mark(handle_ids, layer_ids); });
      else mark(handle_ids, std::span<const std::uint8_t>());
    };
    if (by_handle) seg_handles->ids.visit(with_layers);
    else with_layers(std::span<const std::uint8_t>());
    std::vector<double> loops;
    for (double d : loop_diagonals(buf, n, candidate))
      if (d > 0.0 && std::isfinite(d) && d < kMaxLoopDrawingFraction * diagonal) loops.push_back(d);
    rule.loops_measured = loops.size();
    if (!loops.empty()) {
      rule.from_loops = true;
      rule.symbol_size = median(std::move(loops));
      rule.min_run_length = kCableRunSymbolFactor * rule.symbol_size;
    } else {
      // No loop either: a run is longer than 1 % of the drawing's diagonal, and half of that
      // stands in for the symbol size of the component limit.
      rule.min_run_length = kSymbolScaleDrawingFraction * diagonal;
      rule.symbol_size = rule.min_run_length / kCableRunSymbolFactor;
    }
  }
  rule.max_component_diagonal = kComponentSymbolFactor * rule.symbol_size;
  return rule;
}

std::vector<std::uint8_t> loose_line_exclusion_mask(const F64Array& buffer, const StringColumnPtr& layers,
                                                    const CableRunRule& rule) {
  std::vector<std::uint8_t> mask;
  if (!buffer || buffer->size() % kSegmentStride != 0) return mask;
  const std::size_t n = buffer->size() / kSegmentStride;
  mask.resize(n);
  const std::vector<char> noisy = noise_by_layer_id(layers, n);
  // Compared squared: longer than the run length.
  const double min_sq = rule.min_run_length * rule.min_run_length;
  const double* buf = buffer->data();
  const auto fill = [&](auto layer_ids) {
    for (std::size_t i = 0; i < n; ++i) {
      const double* s = buf + i * kSegmentStride;
      const double dx = s[kSegX2] - s[kSegX1], dy = s[kSegY2] - s[kSegY1];
      mask[i] = (!noisy.empty() && noisy[layer_ids[i]]) || dx * dx + dy * dy > min_sq;
    }
  };
  if (noisy.empty()) fill(std::span<const std::uint8_t>());  // the layer ids are not read
  else layers->ids.visit(fill);
  return mask;
}

ExplodedComponents build_loose_line_components(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const std::vector<InsertRef>& inserts,
                                               const U8Array& kinds) {
  const CableRunRule rule = cable_run_rule(buffer, seg_handles, inserts, layers, kinds);
  return build_exploded_components(buffer, seg_handles, loose_line_exclusion_mask(buffer, layers, rule), rule.limits());
}

std::vector<std::uint8_t> loose_cable_run_mask(const F64Array& buffer, const StringColumnPtr& seg_handles,
                                               const StringColumnPtr& layers, const I32ArrayPtr& cid_per_seg) {
  std::vector<std::uint8_t> mask;
  if (!buffer || buffer->size() % kSegmentStride != 0) return mask;
  const std::size_t n = buffer->size() / kSegmentStride;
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
