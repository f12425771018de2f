/*
 * Reduces stored colour attributes to one displayed colour and converts transparency codes to
 * fractions and back. An entity's and its layer's attributes are first copied into the same small
 * structure; the entity rules then run and turn to the layer rules only for BYLAYER. Nothing is
 * cached, so each call works from the values it is given.
 */
#include "cad_engine/dxf/colors.h"

#include <algorithm>
#include <cmath>

namespace velkora::dxf {

Rgb aci_or_fallback(int index) {
  auto c = aci_rgb(index);
  return c ? to_rgb(*c) : kFallbackRgb;
}

Rgb resolve_layer_rgb(const ColorInputs* layer) {
  const Rgb white = to_rgb(*aci_rgb(kAciWhite));
  if (!layer) return white;
  if (layer->true_color) return to_rgb(true_color_bytes(*layer->true_color));
  if (!layer->aci) return white;
  int idx = *layer->aci;
  // A negative index marks a layer that is switched off; its colour is the absolute value.
  if (idx < 0) idx = -idx;
  if (idx == kAciByBlock || idx == kAciByLayer) return white;
  auto c = aci_rgb(idx);
  // An index outside the table gives white for a layer, not the fallback colour an entity would
  // get.
  return c ? to_rgb(*c) : white;
}

Rgb resolve_entity_rgb(const ColorInputs& e, const ColorInputs* layer,
                       const std::optional<Rgb>& block_rgb) {
  // A stored true colour wins even when it is black (0): the index beside it is only the
  // nearest palette entry kept for older readers.
  if (e.true_color) return to_rgb(true_color_bytes(*e.true_color));
  if (!e.aci) return kFallbackRgb;
  switch (*e.aci) {
    case kAciByLayer:
      return resolve_layer_rgb(layer);
    case kAciByBlock:
      return block_rgb ? *block_rgb : to_rgb(*aci_rgb(kAciWhite));
    default:
      // The sign is not dropped here as it is for layers, so a negative entity index gives the
      // fallback colour.
      return aci_or_fallback(*e.aci);
  }
}

ColorInputs color_inputs(const Entity& e) {
  ColorInputs c{e.color, std::nullopt};
  if (e.true_color) c.true_color = *e.true_color;
  return c;
}

ColorInputs color_inputs(const Layer& layer) {
  ColorInputs c{layer.color, std::nullopt};
  if (layer.true_color) c.true_color = *layer.true_color;
  return c;
}

Rgb entity_rgb(const Document& doc, const Entity& e, const std::optional<Rgb>& block_rgb) {
  // An entity without a layer name counts as being on layer "0".
  const Layer* layer = doc.layer(e.layer.empty() ? std::string_view("0") : std::string_view(e.layer));
  ColorInputs lc;
  if (layer) lc = color_inputs(*layer);
  return resolve_entity_rgb(color_inputs(e), layer ? &lc : nullptr, block_rgb);
}

Transparency decode_transparency(std::optional<std::int64_t> raw) {
  if (!raw) return {};
  // Only the low 32 bits count, so a code stored as a negative number decodes like its unsigned
  // form.
  const std::uint32_t v = static_cast<std::uint32_t>(*raw);
  if (v == 0x01000000u) return {Transparency::Kind::ByBlock, 0.0};
  if ((v & 0xFF000000u) == 0x02000000u) {
    // For example, 0x02000080 has alpha 128 and gives 1 - 128/255, about 0.498.
    double alpha = static_cast<double>(v & 0xFFu);
    return {Transparency::Kind::Value, 1.0 - alpha / 255.0};
  }
  return {};
}

std::int64_t encode_transparency(double fraction) {
  // NaN and infinities become 0, which is opaque; this must precede the clamp, which would let NaN
  // through.
  if (!std::isfinite(fraction)) fraction = 0.0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  auto alpha = static_cast<std::int64_t>(std::nearbyint((1.0 - fraction) * 255.0));
  return 0x02000000 | alpha;
}

}  // namespace velkora::dxf
