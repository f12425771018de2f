#include "cad_engine/takeoff/loose_line_exclusions.h"

#include <cmath>
#include <string>

#include "platform/ascii_text.h"
#include "platform/unicode.h"

namespace velkora::takeoff {

namespace {

const char* const kNoiseTokens[] = {"yazı", "yazi", "text", "metin", "txt",      "label",
                                    "ölçü", "olcu", "boyut", "dim",  "defpoints"};

}  // namespace

bool _layer_is_noise(std::string_view layer_name) {
  const std::string key = platform::casefold(platform::trim_ascii_space(layer_name));
  if (key.empty() || key == "0") return true;
  for (const char* token : kNoiseTokens)
    if (key.find(token) != std::string::npos) return true;
  return false;
}

std::vector<std::int64_t> cable_run_segments(const F64Array& buffer, double metres_per_unit) {
  std::vector<std::int64_t> out;
  if (!buffer || buffer->size() % 7 != 0 || !(metres_per_unit > 0.0)) return out;
  const std::size_t n = buffer->size() / 7;
  // Compared squared, in drawing units.
  const double min_len = kCableRunMinMetres / metres_per_unit;
  const double min_sq = min_len * min_len;
  const double* buf = buffer->data();
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = buf[i * 7 + 2] - buf[i * 7], dy = buf[i * 7 + 3] - buf[i * 7 + 1];
    if (dx * dx + dy * dy >= min_sq) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::vector<std::uint8_t> loose_line_exclusion_mask(const F64Array& buffer, const StringColumnPtr& layers,
                                                    double metres_per_unit) {
  std::vector<std::uint8_t> mask;
  if (!buffer || buffer->size() % 7 != 0) return mask;
  const std::size_t n = buffer->size() / 7;
  mask.resize(n);
  std::vector<char> noisy_id;
  const bool use_layers = layers && layers->size() == n;
  if (use_layers) {
    noisy_id.resize(layers->table.size());
    // An empty name is not a layer name at all (extraction writes "0"); only real names count.
    for (std::size_t t = 0; t < noisy_id.size(); ++t)
      noisy_id[t] = !layers->table[t].empty() && _layer_is_noise(layers->table[t]);
  }
  const double min_len = metres_per_unit > 0.0 ? kCableRunMinMetres / metres_per_unit : INFINITY;
  const double min_sq = min_len * min_len;
  const double* buf = buffer->data();
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = buf[i * 7 + 2] - buf[i * 7], dy = buf[i * 7 + 3] - buf[i * 7 + 1];
    mask[i] = (use_layers && noisy_id[layers->ids[i]]) || dx * dx + dy * dy >= min_sq;
  }
  return mask;
}

std::vector<std::int64_t> loose_line_exclusions(const F64Array& buffer, const StringColumnPtr& layers,
                                                double metres_per_unit) {
  const std::vector<std::uint8_t> mask = loose_line_exclusion_mask(buffer, layers, metres_per_unit);
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) out.push_back(static_cast<std::int64_t>(i));
  return out;
}

}  // namespace velkora::takeoff
