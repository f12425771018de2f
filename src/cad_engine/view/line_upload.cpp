#include "cad_engine/view/line_upload.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_map>

#include <optional>

#include "platform/parallel.h"

namespace velkora::view {

// A colour as the vertex data holds it: the three channels rounded to 32-bit floats, compared
// by their bits (so that -0.0 and 0.0, or two NaNs, never share a number by accident).
struct ColourKey {
  std::array<std::uint32_t, 3> bits;
  bool operator==(const ColourKey&) const = default;
};
struct ColourKeyHash {
  std::size_t operator()(const ColourKey& k) const {
    std::uint64_t h = k.bits[0];
    h = h * 0x9E3779B97F4A7C15ull ^ k.bits[1];
    h = h * 0x9E3779B97F4A7C15ull ^ k.bits[2];
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct ColourPalette {
  std::unordered_map<ColourKey, std::uint16_t, ColourKeyHash> number;
};

namespace {

// Segments per piece of work when a large buffer is scanned or packed on several threads.
constexpr std::size_t kPieceSegments = 1u << 18;

ColourKey colour_key(const double* segment) {
  return {{std::bit_cast<std::uint32_t>(static_cast<float>(segment[kSegR])),
           std::bit_cast<std::uint32_t>(static_cast<float>(segment[kSegG])),
           std::bit_cast<std::uint32_t>(static_cast<float>(segment[kSegB]))}};
}

// The palette of the plain runs' colours, in order of first use; false when it would hold more
// than kMaxPaletteColours. Each piece of the buffer lists the colours it meets first on a thread
// of its own; the lists are then taken in buffer order.
bool build_palette(std::span<const double> flat7, LinePlan& plan) {
  const std::size_t n = flat7.size() / kSegmentStride;
  const std::size_t pieces = (n + kPieceSegments - 1) / kPieceSegments;
  std::vector<std::vector<ColourKey>> seen(pieces);
  std::atomic<bool> too_many{false};
  platform::run_parallel(pieces, [&](std::size_t p) {
    const std::size_t a = p * kPieceSegments, b = std::min(n, a + kPieceSegments);
    std::unordered_map<ColourKey, bool, ColourKeyHash> local;
    std::optional<ColourKey> last;
    for (std::size_t i = run_containing(plan, a); i < plan.runs.size() && !too_many; ++i) {
      const LineRun& r = plan.runs[i];
      if (r.first >= b) break;
      if (r.line_layout) continue;
      const std::size_t from = std::max(a, r.first), to = std::min(b, r.first + r.count);
      const double* s = flat7.data() + from * kSegmentStride;
      for (std::size_t k = from; k < to; ++k, s += kSegmentStride) {
        const ColourKey key = colour_key(s);
        if (last && *last == key) continue;  // plans run in long stretches of one colour
        last = key;
        if (local.emplace(key, true).second) seen[p].push_back(key);
      }
      if (seen[p].size() > kMaxPaletteColours) too_many = true;
    }
  });
  if (too_many) return false;
  auto lookup = std::make_shared<ColourPalette>();
  for (const auto& keys : seen) {
    for (const ColourKey& key : keys) {
      if (lookup->number.count(key)) continue;
      if (lookup->number.size() == kMaxPaletteColours) return false;
      lookup->number.emplace(key, static_cast<std::uint16_t>(lookup->number.size()));
      for (std::uint32_t b : key.bits) plan.palette.push_back(std::bit_cast<float>(b));
    }
  }
  plan.colour_index_bytes = lookup->number.size() <= 256 ? 1 : 2;
  plan.palette_lookup = std::move(lookup);
  return true;
}

// The plain layout of segments [first, first + count): end points, and two palette numbers each.
void pack_plain_indexed(const LinePlan& plan, std::span<const double> flat7, std::size_t first, std::size_t count,
                        float* pos, void* colour) {
  const ColourPalette& palette = *plan.palette_lookup;
  const double* s = flat7.data() + first * kSegmentStride;
  std::optional<ColourKey> last;
  std::uint16_t number = 0;
  auto* u8 = static_cast<std::uint8_t*>(colour);
  auto* u16 = static_cast<std::uint16_t*>(colour);
  for (std::size_t k = 0; k < count; ++k, s += kSegmentStride) {
    pos[4 * k] = static_cast<float>(s[kSegX1]);
    pos[4 * k + 1] = static_cast<float>(s[kSegY1]);
    pos[4 * k + 2] = static_cast<float>(s[kSegX2]);
    pos[4 * k + 3] = static_cast<float>(s[kSegY2]);
    const ColourKey key = colour_key(s);
    if (!last || !(*last == key)) {
      number = palette.number.at(key);
      last = key;
    }
    if (plan.colour_index_bytes == 1) {
      u8[2 * k] = u8[2 * k + 1] = static_cast<std::uint8_t>(number);
    } else {
      u16[2 * k] = u16[2 * k + 1] = number;
    }
  }
}


Bounds bounds_of(std::span<const double> flat7, std::size_t first, std::size_t end) {
  const double* s = flat7.data() + first * kSegmentStride;
  Bounds b{s[kSegX1], s[kSegX1], s[kSegY1], s[kSegY1]};
  for (std::size_t k = first; k < end; ++k, s += kSegmentStride) {
    b.min_x = std::min({b.min_x, s[kSegX1], s[kSegX2]});
    b.max_x = std::max({b.max_x, s[kSegX1], s[kSegX2]});
    b.min_y = std::min({b.min_y, s[kSegY1], s[kSegY2]});
    b.max_y = std::max({b.max_y, s[kSegY1], s[kSegY2]});
  }
  return b;
}

// Whether each segment needs the 8-float layout, from the kept lists.
struct NeedsLineLayout {
  const std::uint8_t* lt = nullptr;
  const std::uint8_t* alpha_u8 = nullptr;
  const float* alpha_frac = nullptr;
  bool operator()(std::size_t k) const {
    if (lt && lt[k] > 0) return true;
    if (alpha_u8) return alpha_u8[k] != 255;
    // The packer clamps fractions to 0..1: only those that end up exactly 1 draw as opaque.
    if (alpha_frac) return std::clamp(alpha_frac[k], 0.0f, 1.0f) != 1.0f;
    return false;
  }
};

// The runs of one layout, in buffer order, with every plain run shorter than `gap` between two
// 8-float runs joined into them. Stops early (returning more than `max_runs`) once the runs
// outnumber `max_runs`.
std::vector<LineRun> joined_runs(std::size_t n, const NeedsLineLayout& needs, std::size_t gap,
                                 std::size_t max_runs) {
  std::vector<LineRun> out;
  const auto append = [&out](std::size_t first, std::size_t count, bool line) {
    if (!out.empty() && out.back().line_layout == line) {
      out.back().count += count;
    } else {
      out.push_back({first, count, line, 0});
    }
  };
  std::size_t k = 0;
  while (k < n && out.size() <= max_runs) {
    const bool line = needs(k);
    std::size_t end = k + 1;
    while (end < n && needs(end) == line) ++end;
    // A short plain stretch with 8-float runs on both sides goes with them.
    const bool joins = !line && end < n && end - k < gap && !out.empty() && out.back().line_layout;
    append(k, end - k, line || joins);
    k = end;
  }
  return out;
}

// The maximal stretches of one layout, in buffer order, found on several threads; none when they
// would be more than `limit` (a buffer that fragmented is left to joined_runs).
std::vector<LineRun> raw_stretches(std::size_t n, const NeedsLineLayout& needs, std::size_t limit) {
  const std::size_t pieces = (n + kPieceSegments - 1) / kPieceSegments;
  std::vector<std::vector<LineRun>> part(pieces);
  std::atomic<bool> too_many{false};
  platform::run_parallel(pieces, [&](std::size_t p) {
    const std::size_t a = p * kPieceSegments, b = std::min(n, a + kPieceSegments);
    std::vector<LineRun>& out = part[p];
    for (std::size_t k = a; k < b && !too_many;) {
      const bool line = needs(k);
      std::size_t end = k + 1;
      while (end < b && needs(end) == line) ++end;
      out.push_back({k, end - k, line, 0});
      k = end;
      if (out.size() > limit) too_many = true;
    }
  });
  std::vector<LineRun> all;
  if (too_many) return all;
  for (const auto& p : part) {
    for (const LineRun& r : p) {
      if (!all.empty() && all.back().line_layout == r.line_layout) {
        all.back().count += r.count;  // a stretch cut by a piece's edge
      } else {
        all.push_back(r);
      }
      if (all.size() > limit) return {};
    }
  }
  return all;
}

// joined_runs of the stretches themselves.
std::vector<LineRun> joined(const std::vector<LineRun>& raw, std::size_t gap) {
  std::vector<LineRun> out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const LineRun& r = raw[i];
    const bool joins = !r.line_layout && i + 1 < raw.size() && r.count < gap && !out.empty() && out.back().line_layout;
    const bool line = r.line_layout || joins;
    if (!out.empty() && out.back().line_layout == line) {
      out.back().count += r.count;
    } else {
      out.push_back({r.first, r.count, line, 0});
    }
  }
  return out;
}

void pack_sequential(const LinePlan& plan, std::span<const double> flat7, std::size_t from, std::size_t to,
                     float* plain, void* plain_colour, std::size_t plain_base, float* line, std::size_t line_base) {
  for (std::size_t i = run_containing(plan, from); i < plan.runs.size() && from < to; ++i) {
    const LineRun& r = plan.runs[i];
    const std::size_t end = std::min(to, r.first + r.count);
    const std::size_t at = r.offset + (from - r.first);
    if (r.line_layout) {
      pack_line_segments(flat7, plan.linetypes, plan.alphas, from, end - from,
                         line + (at - line_base) * kLineSegmentFloats);
    } else {
      pack_plain_indexed(plan, flat7, from, end - from, plain + (at - plain_base) * kPlainPositionFloats,
                         static_cast<std::uint8_t*>(plain_colour) + (at - plain_base) * 2 * plan.colour_index_bytes);
    }
    from = end;
  }
}

}  // namespace

Bounds flat7_bounds(std::span<const double> flat7) {
  const std::size_t n = flat7.size() / kSegmentStride;
  const std::size_t pieces = (n + kPieceSegments - 1) / kPieceSegments;
  if (pieces <= 1) return bounds_of(flat7, 0, n);
  std::vector<Bounds> part(pieces);
  platform::run_parallel(pieces, [&](std::size_t p) {
    part[p] = bounds_of(flat7, p * kPieceSegments, std::min(n, (p + 1) * kPieceSegments));
  });
  Bounds b = part[0];
  for (const Bounds& q : part) {
    b.min_x = std::min(b.min_x, q.min_x);
    b.max_x = std::max(b.max_x, q.max_x);
    b.min_y = std::min(b.min_y, q.min_y);
    b.max_y = std::max(b.max_y, q.max_y);
  }
  return b;
}

LinePlan plan_line_upload(std::span<const double> flat7, std::span<const std::uint8_t> linetypes,
                          AlphaPerSegment alphas) {
  LinePlan plan;
  const std::size_t n = colored_line_segment_count(flat7);
  plan.segments = n;
  if (n == 0) return plan;
  NeedsLineLayout needs;
  if (linetypes.size() == n && *std::max_element(linetypes.begin(), linetypes.end()) > 0) {
    plan.linetypes = linetypes;
    needs.lt = linetypes.data();
  }
  // An alpha list that is all opaque is not passed on: the packer then writes 1.0 everywhere.
  if (const auto* a = std::get_if<std::span<const std::uint8_t>>(&alphas); a && a->size() == n) {
    if (std::any_of(a->begin(), a->end(), [](std::uint8_t v) { return v < 255; })) {
      plan.alphas = *a;
      needs.alpha_u8 = a->data();
    }
  } else if (const auto* f = std::get_if<std::span<const float>>(&alphas); f && f->size() == n) {
    if (std::any_of(f->begin(), f->end(), [](float v) { return v < 0.999f; })) {
      plan.alphas = *f;
      needs.alpha_frac = f->data();
    }
  }

  if (!needs.lt && !needs.alpha_u8 && !needs.alpha_frac) {
    plan.runs.push_back({0, n, false, 0});
  } else {
    std::vector<LineRun> runs;
    const std::vector<LineRun> raw = raw_stretches(n, needs, std::max(kMaxLineRuns, n / 8));
    for (std::size_t gap = kMinPlainGap;; gap *= 4) {
      runs = raw.empty() ? joined_runs(n, needs, gap, kMaxLineRuns) : joined(raw, gap);
      if (runs.size() <= kMaxLineRuns || gap > n) break;
    }
    std::size_t in_line = 0;
    for (const LineRun& r : runs) in_line += r.line_layout ? r.count : 0;
    // Mostly 8-float anyway: one run saves the draw calls and costs little memory.
    if (runs.size() > kMaxLineRuns || in_line * 2 > n) runs = {{0, n, true, 0}};
    plan.runs = std::move(runs);
  }
  // Too many colours for a palette: the whole buffer in the 8-float layout, as ever.
  if (!build_palette(flat7, plan)) {
    plan.runs = {{0, n, true, 0}};
    plan.palette.clear();
    plan.palette_lookup.reset();
  }
  for (LineRun& r : plan.runs) {
    std::size_t& used = r.line_layout ? plan.line_segments : plan.plain_segments;
    r.offset = used;
    used += r.count;
  }
  return plan;
}

std::size_t run_containing(const LinePlan& plan, std::size_t segment) {
  const auto it = std::upper_bound(plan.runs.begin(), plan.runs.end(), segment,
                                   [](std::size_t s, const LineRun& r) { return s < r.first; });
  return static_cast<std::size_t>(it - plan.runs.begin()) - 1;
}

PlannedRange planned_range(const LinePlan& plan, std::size_t from, std::size_t to) {
  // A layout's place at a buffer position: its segments before that position.
  const auto place = [&plan](std::size_t pos, bool line) -> std::size_t {
    if (pos >= plan.segments) return line ? plan.line_segments : plan.plain_segments;
    const std::size_t i = run_containing(plan, pos);
    const LineRun& r = plan.runs[i];
    if (r.line_layout == line) return r.offset + (pos - r.first);
    // The next run of that layout starts where its segments so far end.
    for (std::size_t j = i + 1; j < plan.runs.size(); ++j)
      if (plan.runs[j].line_layout == line) return plan.runs[j].offset;
    return line ? plan.line_segments : plan.plain_segments;
  };
  return {place(from, false), place(to, false), place(from, true), place(to, true)};
}

void pack_planned_segments(const LinePlan& plan, std::span<const double> flat7, std::size_t from,
                           std::size_t to, float* plain, void* plain_colour, float* line) {
  if (from >= to) return;
  const PlannedRange base = planned_range(plan, from, to);
  const std::size_t pieces = (to - from + kPieceSegments - 1) / kPieceSegments;
  platform::run_parallel(pieces, [&](std::size_t p) {
    const std::size_t a = from + p * kPieceSegments, b = std::min(to, a + kPieceSegments);
    pack_sequential(plan, flat7, a, b, plain, plain_colour, base.plain_first, line, base.line_first);
  });
}

}  // namespace velkora::view
