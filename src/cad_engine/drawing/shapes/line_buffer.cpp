/*
 * Turns the extraction's segment columns into one shared array of seven doubles per segment with
 * three text columns, filters that array by layer and packs it into two float layouts. Building
 * checks lengths, finite values and text ids; packing checks for whole segments first, then values
 * and extent unless told to skip them. The piecewise packers check nothing, so their caller has to
 * run validate_flat7_for_packing on the same buffer beforehand. The whole-buffer packers run
 * through the same piecewise functions, which keeps both routes equal value for value.
 */
#include "cad_engine/drawing/shapes/line_buffer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/text_forms.h"

namespace velkora {
namespace {

constexpr const char* kNotMultipleOf7 = "buffer size must be a multiple of 7";
constexpr const char* kNonFinite = "line buffer contains non-finite values (nan/inf)";
constexpr const char* kNotTenTuple =
    "each segment must be a 10-tuple (7 floats + layer + insert_handle + block)";

void require_whole_segments(std::span<const double> buf) {
  if (buf.size() % kSegmentStride != 0) throw BufferError(kNotMultipleOf7);
}

bool all_finite(std::span<const double> values) {
  // And-ing into one flag keeps the loop branch-free, so it vectorises over millions of values.
  bool ok = true;
  for (double v : values) ok &= std::isfinite(v);
  return ok;
}

void throw_extent(double m, double max_abs) {
  throw BufferError("Koordinatlar float32/VBO için çok geniş (|max|=" + platform::format_g(m, 6) +
                    " > " + platform::format_g(max_abs, 6) +
                    "). Önce bbox merkezine göre normalize edin; sonra float32'ye çevirin.");
}

// Refuses non-finite values and, with `strict_extent`, coordinates beyond `max_abs`: first those
// of the first end points, then those of the second ones, naming the largest magnitude of the
// half that failed. One pass gathers all three answers, since the buffer may hold millions of
// segments and memory traffic is what costs.
void validate_for_packing(std::span<const double> buf, double max_abs, bool strict_extent,
                          bool skip_validate) {
  // Skipping drops the finite test as well as the extent test; the whole-segment check is made by
  // the callers and still runs.
  if (skip_validate) return;
  if (!strict_extent) {
    if (!all_finite(buf)) throw BufferError(kNonFinite);
    return;
  }
  bool finite = true;
  double first = 0.0, second = 0.0;
  // The flag covers all seven doubles, the maxima only the four coordinates. A NaN can slip past
  // std::max, so the maxima mean something only once the flag has been tested.
  for (std::size_t i = 0; i + kSegmentStride <= buf.size(); i += kSegmentStride) {
    const double* s = buf.data() + i;
    for (std::size_t c = 0; c < kSegmentStride; ++c) finite &= std::isfinite(s[c]);
    first = std::max(first, std::max(std::fabs(s[kSegX1]), std::fabs(s[kSegY1])));
    second = std::max(second, std::max(std::fabs(s[kSegX2]), std::fabs(s[kSegY2])));
  }
  if (!finite) throw BufferError(kNonFinite);
  // With a limit of 50000, first ends reaching 60000 and second ends reaching 90000 report 60000,
  // although the second half is worse.
  if (first > max_abs) throw_extent(first, max_abs);
  if (second > max_abs) throw_extent(second, max_abs);
}

// A column of texts sharing the interner's table; every id must name an entry of it.
StringColumnPtr make_column(const StringInterner& interner, std::vector<std::uint32_t> ids) {
  auto col = std::make_shared<StringColumn>();
  col->table = interner.table();
  const auto table_size = col->table.size();
  // The ids are checked before they are stored, so a finished column names only existing entries:
  // with a table of three texts the valid ids are 0 to 2.
  for (auto id : ids) {
    if (id >= table_size) throw BufferError(kNotTenTuple);
  }
  col->ids = ids;  // stored as narrow as the table allows
  return col;
}

// Four segments need 28 numbers, four handles and four blocks. Both builders call this before they
// copy or move a column, so input refused here is left untouched.
void validate_columns(const ColoredSegmentColumns& segments) {
  const std::size_t n = segments.size();
  if (segments.xyrgb.size() != n * kSegmentStride || segments.handle.size() != n || segments.block.size() != n) {
    throw BufferError(kNotTenTuple);
  }
  if (!all_finite(segments.xyrgb)) throw BufferError(kNonFinite);
}

// Extraction already writes the seven numbers row by row, so the buffer is the xyrgb column.
Flat7WithTags build_from(const ColoredSegmentColumns& segments, std::vector<double> xyrgb,
                         std::vector<std::uint32_t> layer, std::vector<std::uint32_t> handle,
                         std::vector<std::uint32_t> block) {
  Flat7WithTags out;
  // No segments still give non-null pointers: an empty array, and one empty column shared by all
  // three text fields.
  if (layer.empty()) {
    out.flat7 = std::make_shared<const std::vector<double>>();
    auto empty = std::make_shared<const StringColumn>();
    out.layers = out.handles = out.blocks = empty;
    return out;
  }
  // The id arrays arrive by value, but the text tables are still read from `segments`, which is
  // why the moving caller resets it only after this function returns.
  out.layers = make_column(segments.layers, std::move(layer));
  out.handles = make_column(segments.handles, std::move(handle));
  out.blocks = make_column(segments.blocks, std::move(block));
  out.flat7 = std::make_shared<const std::vector<double>>(std::move(xyrgb));
  return out;
}

// The whole buffer, checked as asked, packed by `pack(n, out)` at `floats` per segment.
template <typename Pack>
std::vector<float> packed_whole(std::span<const double> buf, double max_abs, bool strict_extent, bool skip_validate,
                                std::size_t floats, Pack pack) {
  // This runs even when validation is skipped, since the division below would silently drop a
  // partial segment: 15 doubles would count as two segments with one number left over.
  require_whole_segments(buf);
  if (buf.empty()) return {};
  validate_for_packing(buf, max_abs, strict_extent, skip_validate);
  const std::size_t n = buf.size() / kSegmentStride;
  std::vector<float> out(n * floats);
  pack(n, out.data());
  return out;
}

}  // namespace

Flat7WithTags colored_segments10_to_flat7_layers_handles(const ColoredSegmentColumns& segments) {
  validate_columns(segments);
  return build_from(segments, segments.xyrgb, segments.layer, segments.handle, segments.block);
}

Flat7WithTags colored_segments10_to_flat7_layers_handles(ColoredSegmentColumns&& segments) {
  validate_columns(segments);
  Flat7WithTags out = build_from(segments, std::move(segments.xyrgb), std::move(segments.layer),
                                 std::move(segments.handle), std::move(segments.block));
  // The four arrays have been moved out while the text tables are still filled; assigning a fresh
  // object resets them together, so no column disagrees with another.
  segments = ColoredSegmentColumns{};
  return out;
}

std::vector<double> filter_colored_flat7_by_layers(std::span<const double> buf,
                                                   const StringColumn& layer_per_segment,
                                                   const std::unordered_set<std::string>& visible) {
  // An empty buffer returns before the layer column is looked at, so that column's length does not
  // matter then.
  if (buf.empty()) return {};
  require_whole_segments(buf);
  const std::size_t n = buf.size() / kSegmentStride;
  if (layer_per_segment.size() != n) {
    throw BufferError("layer_per_segment length " + std::to_string(layer_per_segment.size()) +
                      " != segment count " + std::to_string(n));
  }
  // Decide once per distinct layer text, then per segment by its id.
  std::vector<char> shown(layer_per_segment.table.size(), 0);
  for (std::size_t id = 0; id < shown.size(); ++id) {
    shown[id] = visible.count(layer_per_segment.table[id]) ? 1 : 0;
  }
  std::vector<double> out;
  // The ids are stored at a width that depends on the table, so visit hands the loops a typed view
  // of them. The first pass counts and the second copies, and both must apply the same test for
  // the reservation to fit: ids 0, 1, 0 with only text 0 visible keep two segments, or 14 doubles.
  // An id outside the table counts as hidden.
  layer_per_segment.ids.visit([&](auto ids) {
    std::size_t kept = 0;
    for (auto id : ids) kept += (id < shown.size() && shown[id]) ? 1 : 0;
    if (kept == 0) return;
    out.reserve(kept * kSegmentStride);
    for (std::size_t k = 0; k < n; ++k) {
      const auto id = ids[k];
      if (id < shown.size() && shown[id]) {
        out.insert(out.end(), buf.begin() + static_cast<std::ptrdiff_t>(k * kSegmentStride),
                   buf.begin() + static_cast<std::ptrdiff_t>((k + 1) * kSegmentStride));
      }
    }
  });
  return out;
}

std::size_t colored_line_segment_count(std::span<const double> buf) {
  require_whole_segments(buf);
  return buf.size() / kSegmentStride;
}

void validate_flat7_for_packing(std::span<const double> buf, double max_abs, bool strict_extent,
                                bool skip_validate) {
  // An empty buffer passes, as zero is a multiple of 7 and it holds no value to refuse.
  require_whole_segments(buf);
  validate_for_packing(buf, max_abs, strict_extent, skip_validate);
}

void pack_plain_segments(std::span<const double> buf, std::size_t first, std::size_t count, float* out) {
  // `first` moves only the reading position; writing starts at out[0]. Packing 1000 segments from
  // segment 5000 reads from double 35000 on and fills 10000 floats, so `out` needs that room and
  // first + count must not pass the end of the buffer.
  const double* s = buf.data() + first * kSegmentStride;
  float* d = out;
  for (std::size_t k = 0; k < count; ++k, s += kSegmentStride, d += kPlainSegmentFloats) {
    const auto r = static_cast<float>(s[kSegR]), g = static_cast<float>(s[kSegG]),
               b = static_cast<float>(s[kSegB]);
    d[0] = static_cast<float>(s[kSegX1]);
    d[1] = static_cast<float>(s[kSegY1]);
    d[2] = r;
    d[3] = g;
    d[4] = b;
    d[5] = static_cast<float>(s[kSegX2]);
    d[6] = static_cast<float>(s[kSegY2]);
    d[7] = r;
    d[8] = g;
    d[9] = b;
  }
}

std::vector<float> colored_flat7_to_interleaved_float32_vbo(std::span<const double> buf,
                                                            double max_abs, bool strict_extent,
                                                            bool skip_validate) {
  return packed_whole(buf, max_abs, strict_extent, skip_validate, kPlainSegmentFloats,
                      [&](std::size_t n, float* out) { pack_plain_segments(buf, 0, n, out); });
}

namespace {

// The alpha lists that apply to a buffer of n segments: those of the segment count.
struct AlphaSource {
  // Both pointers refer to the caller's list, which has to outlive this object. At most one is
  // set, because the variant holds one alternative at a time; when the length differs from n both
  // stay null and at() gives 1.
  const std::uint8_t* u8 = nullptr;
  const float* frac = nullptr;
  AlphaSource(const AlphaPerSegment& alpha_per_seg, std::size_t n) {
    if (const auto* a = std::get_if<std::span<const std::uint8_t>>(&alpha_per_seg); a && a->size() == n) u8 = a->data();
    if (const auto* f = std::get_if<std::span<const float>>(&alpha_per_seg); f && f->size() == n) frac = f->data();
  }
  float at(std::size_t k) const {
    float a = 1.0f;
    if (u8) {
      // The byte is divided in 64-bit and rounded to a float once: 128 gives about 0.50196, 255
      // exactly 1.
      a = static_cast<float>(static_cast<double>(u8[k]) / 255.0);
    } else if (frac) {
      a = frac[k];
    }
    // Bytes already lie in range; the clamp serves the fractions, where 1.2 becomes 1 and -0.1
    // becomes 0.
    return std::clamp(a, 0.0f, 1.0f);
  }
};

}  // namespace

// Uses the same AlphaSource as the packer, so a single lookup agrees with the packed vertices.
// When a list applies, k must be below n_segments.
float segment_alpha(const AlphaPerSegment& alpha_per_seg, std::size_t n_segments, std::size_t k) {
  return AlphaSource(alpha_per_seg, n_segments).at(k);
}

void pack_line_segments(std::span<const double> buf, std::span<const std::uint8_t> lt_per_seg,
                        const AlphaPerSegment& alpha_per_seg, std::size_t first, std::size_t count,
                        float* out) {
  // The lists are matched against the whole buffer, not against the piece being packed, and are
  // read at the absolute index k. To pack segments 1000 to 1999 a caller therefore passes the full
  // buffer and full lists with first = 1000; a cut-down buffer beside full lists would make the
  // lists count as absent.
  const std::size_t n = buf.size() / kSegmentStride;
  const bool has_lt = lt_per_seg.size() == n;
  const AlphaSource alpha(alpha_per_seg, n);
  const double* s = buf.data() + first * kSegmentStride;
  float* d = out;
  for (std::size_t k = first; k < first + count; ++k, s += kSegmentStride, d += kLineSegmentFloats) {
    const float a = alpha.at(k);
    const float pattern = has_lt ? static_cast<float>(lt_per_seg[k]) : 0.0f;
    // The length is taken in 32-bit from differences taken in 64-bit, so that it matches what
    // the shader sees of the rounded end points as closely as the vertex data allows.
    const auto dx = static_cast<float>(s[kSegX2] - s[kSegX1]);
    const auto dy = static_cast<float>(s[kSegY2] - s[kSegY1]);
    // From (1, 1) to (4, 5) the differences are 3 and 4 and the length is 5, which becomes the
    // phase of the second vertex. The first vertex gets 0, so the phase restarts with each segment
    // and does not run on across joined ones.
    const float len = std::sqrt(dx * dx + dy * dy);
    const auto r = static_cast<float>(s[kSegR]), g = static_cast<float>(s[kSegG]),
               b = static_cast<float>(s[kSegB]);
    d[0] = static_cast<float>(s[kSegX1]);
    d[1] = static_cast<float>(s[kSegY1]);
    d[2] = r;
    d[3] = g;
    d[4] = b;
    d[5] = a;
    d[6] = 0.0f;
    d[7] = pattern;
    d[8] = static_cast<float>(s[kSegX2]);
    d[9] = static_cast<float>(s[kSegY2]);
    d[10] = r;
    d[11] = g;
    d[12] = b;
    d[13] = a;
    d[14] = len;
    d[15] = pattern;
  }
}

std::vector<float> colored_flat7_with_linetype_to_vbo7(std::span<const double> buf,
                                                       std::span<const std::uint8_t> lt_per_seg,
                                                       AlphaPerSegment alpha_per_seg,
                                                       double max_abs, bool strict_extent,
                                                       bool skip_validate) {
  return packed_whole(buf, max_abs, strict_extent, skip_validate, kLineSegmentFloats, [&](std::size_t n, float* out) {
    pack_line_segments(buf, lt_per_seg, alpha_per_seg, 0, n, out);
  });
}

}  // namespace velkora
