#include "cad_engine/view/line_upload.h"

#include <algorithm>

namespace velkora::view {

Bounds flat7_bounds(std::span<const double> flat7) {
  Bounds b{flat7[0], flat7[0], flat7[1], flat7[1]};
  for (std::size_t i = 0; i + 6 < flat7.size(); i += 7) {
    b.min_x = std::min({b.min_x, flat7[i], flat7[i + 2]});
    b.max_x = std::max({b.max_x, flat7[i], flat7[i + 2]});
    b.min_y = std::min({b.min_y, flat7[i + 1], flat7[i + 3]});
    b.max_y = std::max({b.max_y, flat7[i + 1], flat7[i + 3]});
  }
  return b;
}

PackedLines pack_line_upload(std::span<const double> flat7, std::span<const std::uint8_t> linetypes,
                             AlphaPerSegment alphas, bool skip_validate) {
  const std::size_t n = colored_line_segment_count(flat7);
  bool use_linetype = false;
  if (linetypes.size() == n && n > 0) {
    use_linetype = *std::max_element(linetypes.begin(), linetypes.end()) > 0;
  } else {
    linetypes = {};
  }
  // An alpha list that is all opaque does not choose the wider layout and is not passed on.
  AlphaPerSegment kept_alpha;
  if (const auto* a = std::get_if<std::span<const std::uint8_t>>(&alphas); a && a->size() == n) {
    if (std::any_of(a->begin(), a->end(), [](std::uint8_t v) { return v < 255; })) {
      use_linetype = true;
      kept_alpha = *a;
    }
  } else if (const auto* f = std::get_if<std::span<const float>>(&alphas); f && f->size() == n) {
    if (std::any_of(f->begin(), f->end(), [](float v) { return v < 0.999f; })) {
      use_linetype = true;
      kept_alpha = *f;
    }
  }
  PackedLines out;
  out.uses_linetype = use_linetype;
  if (use_linetype) {
    out.vertices = colored_flat7_with_linetype_to_vbo7(flat7, linetypes, kept_alpha,
                                                      DEFAULT_FLOAT32_VBO_MAX_ABS, !skip_validate,
                                                      skip_validate);
  } else {
    out.vertices = colored_flat7_to_interleaved_float32_vbo(flat7, DEFAULT_FLOAT32_VBO_MAX_ABS,
                                                            !skip_validate, skip_validate);
  }
  return out;
}

}  // namespace velkora::view
