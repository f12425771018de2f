#pragma once
// Entity colour and transparency: true colour decoding, transparency codes, and the resolution
// of BYLAYER and BYBLOCK into one displayed colour.
#include <cstdint>
#include <optional>

#include "cad_engine/dxf/aci_colors.h"
#include "cad_engine/dxf/document.h"

namespace velkora::dxf {

// A colour with components 0..1.
struct Rgb {
  double r = 0.0, g = 0.0, b = 0.0;
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr int kAciByBlock = 0;
inline constexpr int kAciByLayer = 256;
inline constexpr int kAciWhite = 7;
// The colour of an entity whose colour cannot be read or whose index is outside the table.
inline constexpr Rgb kFallbackRgb{0.86, 0.86, 0.9};

constexpr Rgb to_rgb(Rgb8 c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0}; }
// The three bytes of a stored 24-bit true colour (group 420): r = bits 16-23, g 8-15, b 0-7.
constexpr Rgb8 true_color_bytes(std::int64_t raw) {
  return {static_cast<std::uint8_t>((raw >> 16) & 0xFF), static_cast<std::uint8_t>((raw >> 8) & 0xFF),
          static_cast<std::uint8_t>(raw & 0xFF)};
}
// The table colour of an index, or the fallback colour for an index the table does not hold.
Rgb aci_or_fallback(int index);

// Stored colour attributes of an entity or a layer, as read (absent where not stored).
struct ColorInputs {
  std::optional<int> aci;                  // group 62; 0 BYBLOCK, 256 BYLAYER
  std::optional<std::int64_t> true_color;  // group 420
};

// The stored colour attributes of an entity and of a layer.
ColorInputs color_inputs(const Entity& e);
ColorInputs color_inputs(const Layer& layer);
// resolve_entity_rgb with the entity's layer looked up in the drawing.
Rgb entity_rgb(const Document& doc, const Entity& e, const std::optional<Rgb>& block_rgb);

// The colour of a layer: its true colour, else its index (0 and 256 give white), white when
// the layer is missing (null).
Rgb resolve_layer_rgb(const ColorInputs* layer);

// The displayed colour of an entity, first rule that applies: a stored true colour (black
// included); an unreadable index gives the fallback colour; BYLAYER the layer's colour (white for
// a missing layer); BYBLOCK the enclosing reference's colour `block_rgb`, white at top level; any
// other index its table entry, the fallback outside the table.
Rgb resolve_entity_rgb(const ColorInputs& entity, const ColorInputs* layer,
                       const std::optional<Rgb>& block_rgb);

// Transparency (group 440) as a fraction, 0 opaque and 1 fully transparent.
struct Transparency {
  enum class Kind { ByLayer, ByBlock, Value };
  Kind kind = Kind::ByLayer;
  double fraction = 0.0;  // only for Value
};
// 0x020000TT is the value 1 - TT/255, 0x01000000 BYBLOCK; absent or any other code BYLAYER.
Transparency decode_transparency(std::optional<std::int64_t> raw);
// The code that stores a fraction (rounded to the nearest alpha byte), for writers and fixtures.
std::int64_t encode_transparency(double fraction);

}  // namespace velkora::dxf
