/*
 * Answers questions about entity records from their stored fields: which kind a type name stands
 * for, how many placements an insert makes, and what the packed flag, transparency and colour
 * values mean. The methods only read the record and cache nothing, so results follow later edits
 * to the fields. Where a value was not stored, the optional results are empty rather than a
 * default.
 */
#include "cad_engine/dxf/entities.h"

#include <algorithm>
#include <utility>

namespace velkora::dxf {

// Compares whole names exactly, case included, so "line" gives Unknown.
EntityKind entity_kind_from_type(std::string_view t) {
  // Sorted by how often the types occur in real drawings, so the common ones return early.
  static constexpr std::pair<std::string_view, EntityKind> kTable[] = {
      {"LINE", EntityKind::Line},
      {"LWPOLYLINE", EntityKind::LwPolyline},
      {"INSERT", EntityKind::Insert},
      {"TEXT", EntityKind::Text},
      {"ARC", EntityKind::Arc},
      {"CIRCLE", EntityKind::Circle},
      {"MTEXT", EntityKind::MText},
      {"ATTRIB", EntityKind::Attrib},
      {"HATCH", EntityKind::Hatch},
      {"POLYLINE", EntityKind::Polyline},
      {"DIMENSION", EntityKind::Dimension},
      {"SOLID", EntityKind::Solid},
      {"POINT", EntityKind::Point},
      {"ELLIPSE", EntityKind::Ellipse},
      {"SPLINE", EntityKind::Spline},
      {"ATTDEF", EntityKind::Attdef},
      {"TRACE", EntityKind::Trace},
      {"3DFACE", EntityKind::Face3d},
      {"ARC_DIMENSION", EntityKind::ArcDimension},
      {"LEADER", EntityKind::Leader},
      {"MULTILEADER", EntityKind::MLeader},
      {"MLEADER", EntityKind::MLeader},
      {"MLINE", EntityKind::MLine},
      {"VIEWPORT", EntityKind::Viewport},
      {"XLINE", EntityKind::XLine},
      {"RAY", EntityKind::Ray},
      {"IMAGE", EntityKind::Image},
      {"WIPEOUT", EntityKind::Wipeout},
  };
  for (const auto& [name, kind] : kTable) {
    if (name == t) return kind;
  }
  return EntityKind::Unknown;
}

bool LwPolylineData::has_arc() const {
  return std::any_of(vertices.begin(), vertices.end(),
                     [](const LwVertex& v) { return v.bulge != 0.0; });
}

int InsertData::cell_count() const {
  // Counts below 1 are treated as 1, so 0 rows by 5 columns gives 5. The product is formed in 64
  // bits and capped at 2^30 to fit an int: 100000 by 100000 would overflow otherwise.
  const long long n = static_cast<long long>(std::max(1, row_count)) * std::max(1, column_count);
  return static_cast<int>(std::min<long long>(n, 1LL << 30));
}

std::optional<Vec3> DimensionData::defpoint_n(int code) const {
  // Group code 15 gives index 2 and presence bit 4. The range test must come before the shift and
  // the array access.
  const int i = code - 13;
  if (i < 0 || i >= static_cast<int>(defpoints.size())) return std::nullopt;
  // An unset bit separates a point that was not stored from one stored at the origin.
  if ((defpoints_present & (1 << i)) == 0) return std::nullopt;
  return defpoints[static_cast<std::size_t>(i)];
}

std::optional<double> Entity::transparency() const {
  if (!transparency_raw) return std::nullopt;
  const auto raw = static_cast<std::uint32_t>(*transparency_raw);
  // The stored value is a flag byte and an opacity byte: 0x02 in the top byte marks a value of
  // the entity's own (0x00 BYLAYER, 0x01 BYBLOCK), the low byte is the opacity 0..255.
  if ((raw & 0x02000000u) == 0) return std::nullopt;
  // Opacity is inverted into transparency: 0x020000FF gives 0.0 (opaque), 0x02000000 gives 1.0,
  // and 0x0200007F about 0.5.
  const double opacity = static_cast<double>(raw & 0xFFu) / 255.0;
  return 1.0 - opacity;
}

std::optional<std::array<int, 3>> Entity::true_color_rgb() const {
  if (!true_color) return std::nullopt;
  // Unpacks red, green and blue from the high to the low byte, so 0x00FF8000 gives {255, 128, 0}.
  // The top byte is ignored.
  const auto v = static_cast<std::uint32_t>(*true_color);
  return std::array<int, 3>{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                            static_cast<int>(v & 0xFF)};
}

}  // namespace velkora::dxf
