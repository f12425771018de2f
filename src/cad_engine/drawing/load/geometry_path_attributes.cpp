// Per-entity attributes of extracted segments: colour, linetype id, alpha and layer name.
#include <cmath>
#include <string>
#include <string_view>

#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/dxf/colors.h"
#include "platform/ascii_text.h"
#include "platform/text_forms.h"

namespace velkora {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// in.true_color is set only when the layer has one; otherwise it keeps its default and the index
// colour stands alone.
dxf::ColorInputs layer_inputs(const dxf::Layer& layer) {
  dxf::ColorInputs in;
  in.aci = layer.color_index();
  if (layer.true_color) in.true_color = *layer.true_color;
  return in;
}

}  // namespace

dxf::Rgb rgb_for_layer(const dxf::Document& doc, std::string_view layer_name) {
  const dxf::Layer* layer = doc.layer(layer_name);
  // An unknown layer is passed on as a null pointer, which leaves the fall-back colour to the
  // resolver.
  if (!layer) return dxf::resolve_layer_rgb(nullptr);
  const dxf::ColorInputs in = layer_inputs(*layer);
  return dxf::resolve_layer_rgb(&in);
}

dxf::Rgb rgb_for_entity(const dxf::Document& doc, const dxf::Entity& entity,
                        const std::optional<dxf::Rgb>& block_rgb) {
  dxf::ColorInputs in;
  in.aci = entity.color;
  if (entity.true_color) in.true_color = *entity.true_color;
  // The layer is looked up only when its colour can matter: an entity with a true colour, or with
  // an index other than BYLAYER, skips the search.
  if (!entity.true_color && entity.color == dxf::kAciByLayer) {
    const std::string_view name = entity.layer.empty() ? std::string_view("0") : entity.layer;
    const dxf::Layer* layer = doc.layer(name);
    if (!layer) return dxf::resolve_entity_rgb(in, nullptr, block_rgb);
    const dxf::ColorInputs lin = layer_inputs(*layer);
    return dxf::resolve_entity_rgb(in, &lin, block_rgb);
  }
  return dxf::resolve_entity_rgb(in, nullptr, block_rgb);
}

// Expects an upper-case name, as the comparisons are case-sensitive. Combined patterns must be
// tried before their parts: "DASHDOTX2" also contains "DOT" and "DASHED2DOT" also contains
// "DASHED", so a later test would make them dotted or dashed.
std::uint8_t linetype_id_for_name(std::string_view name) {
  if (name.empty() || name == "CONTINUOUS" || name == "BYBLOCK" || name == "SOLID")
    return LINETYPE_CONTINUOUS;
  if (contains(name, "PHANTOM")) return LINETYPE_PHANTOM;
  if (contains(name, "DASHDOT") || contains(name, "DASH_DOT") || contains(name, "DASHED2DOT"))
    return LINETYPE_CENTER;
  if (contains(name, "CENTER")) return LINETYPE_CENTER;
  if (contains(name, "HIDDEN") || contains(name, "DASHED") || contains(name, "BORDER"))
    return LINETYPE_DASHED;
  if (contains(name, "DOT") || contains(name, "DIVIDE")) return LINETYPE_DOTTED;
  return LINETYPE_CONTINUOUS;
}

std::uint8_t resolve_linetype_id(const dxf::Entity& entity, const dxf::Document& doc) {
  std::string name = platform::to_upper_ascii(platform::trim_ascii_space(entity.linetype));
  if (name.empty() || name == "BYLAYER") {
    const dxf::Layer* layer = doc.layer(platform::trim_ascii_space(entity.layer));
    if (!layer) return LINETYPE_CONTINUOUS;
    // The layer is followed once only: if its own linetype reads BYLAYER, that matches no pattern
    // and ends as continuous.
    name = platform::to_upper_ascii(platform::trim_ascii_space(layer->linetype));
  }
  return linetype_id_for_name(name);
}

std::uint8_t resolve_alpha(const dxf::Entity& entity) {
  const std::optional<double> t = entity.transparency();
  // A missing, non-finite, negative or near-zero transparency counts as opaque. Catching NaN here
  // also keeps it away from the integer cast below.
  if (!t || !std::isfinite(*t) || *t <= 1e-06) return 255;
  if (*t >= 0.999) return 0;
  // Alpha is the complement of transparency: 0.25 gives 191.25 and so 191, while 0.5 gives 127.5,
  // a tie that goes to the even 128.
  const double a = platform::round_half_even((1.0 - *t) * 255.0);
  return static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0));
}

std::string entity_layer_name(const dxf::Entity& entity) {
  const std::string_view name = platform::trim_ascii_space(entity.layer);
  return name.empty() ? std::string("0") : std::string(name);
}

}  // namespace velkora
