/*
 * Lays fill triangles out as rows of nine doubles, shifts such rows to a new origin and packs them
 * into 32-bit vertices. The shift belongs before the packing, because a float keeps only about
 * seven significant digits and the extent check refuses large coordinates. A non-finite triangle
 * is dropped when the rows are laid out, whereas the packer throws on one. The functions share no
 * state and leave their input as it was.
 */
#include "cad_engine/drawing/shapes/fill_buffer.h"

#include <algorithm>
#include <cmath>

#include "platform/text_forms.h"

namespace velkora {
namespace {

constexpr const char* kNotMultipleOf9 = "fill buffer size must be a multiple of 9";

void require_multiple_of_9(std::span<const double> buf) {
  if (buf.size() % 9 != 0) throw BufferError(kNotMultipleOf9);
}

bool triangle_finite(const FillTriangle9& t) {
  return std::isfinite(t.x1) && std::isfinite(t.y1) && std::isfinite(t.x2) &&
         std::isfinite(t.y2) && std::isfinite(t.x3) && std::isfinite(t.y3) &&
         std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b);
}

}  // namespace

std::vector<double> empty_fill_buffer() { return {}; }

std::vector<double> fill_triangles_to_flat9(std::span<const FillTriangle9> triangles) {
  std::vector<double> out;
  // Unlike the line buffer, a broken fill triangle is simply left out: fills are decoration and
  // one bad hatch must not cost the user the whole drawing.
  const auto kept = static_cast<std::size_t>(
      std::count_if(triangles.begin(), triangles.end(), triangle_finite));
  // The same test counts above and filters below, so the room is exact: five triangles, one of
  // them with a NaN, reserve 36 doubles.
  out.reserve(kept * 9);
  for (const auto& t : triangles) {
    if (!triangle_finite(t)) continue;
    out.insert(out.end(), {t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b});
  }
  return out;
}

std::vector<double> fill_flat9_subtract_origin(std::span<const double> buf, double cx, double cy) {
  if (buf.empty()) return {};
  require_multiple_of_9(buf);
  std::vector<double> out(buf.begin(), buf.end());
  for (std::size_t i = 0; i < out.size(); i += 9) {
    out[i] -= cx;
    out[i + 1] -= cy;
    out[i + 2] -= cx;
    out[i + 3] -= cy;
    out[i + 4] -= cx;
    out[i + 5] -= cy;
  }
  return out;
}

std::vector<float> fill_flat9_to_interleaved_float32_vbo(std::span<const double> buf,
                                                         double max_abs, bool strict_extent) {
  if (buf.empty()) return {};
  require_multiple_of_9(buf);
  bool finite = true;
  for (double v : buf) finite &= std::isfinite(v);
  if (!finite) throw BufferError("fill buffer contains non-finite values (nan/inf)");
  if (strict_extent) {
    // Only the six coordinates of a row count, so a colour cannot trip the limit. The finite check
    // has to come first, since std::max(m, NaN) returns m and would hide a NaN.
    double m = 0.0;
    for (std::size_t i = 0; i < buf.size(); i += 9) {
      for (std::size_t c = 0; c < 6; ++c) m = std::max(m, std::fabs(buf[i + c]));
    }
    if (m > max_abs) {
      throw BufferError("Fill koordinatları float32/VBO için çok geniş (|max|=" +
                        platform::format_g(m, 6) + " > " + platform::format_g(max_abs, 6) +
                        "). Önce origin'i çıkarın.");
    }
  }

  const std::size_t n = buf.size() / 9;
  std::vector<float> out(n * 15);
  const double* s = buf.data();
  float* d = out.data();
  for (std::size_t k = 0; k < n; ++k, s += 9, d += 15) {
    const auto r = static_cast<float>(s[6]), g = static_cast<float>(s[7]),
               b = static_cast<float>(s[8]);
    // Corner c reads doubles 2c and 2c + 1 and fills floats 5c to 5c + 4: corner 2 goes from s[4]
    // and s[5] to d[10] through d[14], repeating the triangle's one colour.
    for (std::size_t c = 0; c < 3; ++c) {
      d[c * 5 + 0] = static_cast<float>(s[c * 2]);
      d[c * 5 + 1] = static_cast<float>(s[c * 2 + 1]);
      d[c * 5 + 2] = r;
      d[c * 5 + 3] = g;
      d[c * 5 + 4] = b;
    }
  }
  return out;
}

}  // namespace velkora
