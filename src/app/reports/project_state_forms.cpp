/*
 * Turns the window's takeoff into the JSON record a project package stores, and a stored selection
 * group back into a live one. compose_project_state copies a ProjectSnapshot into
 * reports::StateInputs, sends each group through _serialize_selection_group and lets build_state
 * make the record. Reading back goes one group at a time through _deserialize_selection_group. No
 * state is kept between calls.
 */
#include "app/reports/project_state_forms.h"

#include <cmath>

#include "cad_engine/reports/project_state.h"

namespace velkora::app {

using nlohmann::ordered_json;

QString _color_to_hex(const QColor& color) {
  const takeoff::Rgba rgba{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                           static_cast<std::uint8_t>(color.blue()), static_cast<std::uint8_t>(color.alpha())};
  return QString::fromStdString(rgba.to_argb_text());
}

QColor _hex_to_color(const QString& text) {
  // Empty or blank text gives an invalid QColor as well, so it too ends as opaque white.
  const QColor c(text.trimmed());
  return c.isValid() ? c : QColor(255, 255, 255, 255);
}

ordered_json _serialize_selection_group(const SelectionGroup& group) {
  return reports::normalize_value(group.to_record());
}

SelectionGroup _deserialize_selection_group(const ordered_json& record) {
  SelectionGroup g = SelectionGroup::from_record(record);
  // The record reads the "#…" forms itself; a colour name written by another program ("red")
  // is read the way Qt reads it.
  if (record.is_object()) {
    const auto it = record.find("color");
    if (it != record.end() && it->is_string()) {
      // Replaces the colour from_record set for any text value: "red" becomes 255, 0, 0, 255. A
      // missing or non-text colour keeps what from_record gave.
      const QColor c = _hex_to_color(QString::fromStdString(it->get<std::string>()));
      g.color = takeoff::Rgba{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                              static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
    }
  }
  return g;
}

ordered_json compose_project_state(const ProjectSnapshot& snap) {
  reports::StateInputs in;
  in.app_version = kProjectAppVersion;
  if (snap.drawing_path) in.dxf_path = std::filesystem::path(*snap.drawing_path);

  ordered_json view = ordered_json::object();
  if (snap.camera) {
    // A value that is no number would not come back; it is left out.
    const std::pair<const char*, double> values[] = {
        {"pan_x", snap.camera->pan_x}, {"pan_y", snap.camera->pan_y}, {"zoom", snap.camera->zoom}};
    // Each value is judged alone: a NaN zoom still leaves both pans in, while restore ignores a
    // pan without its other half.
    for (const auto& [key, v] : values)
      if (std::isfinite(v)) view[key] = v;
  }
  in.view = std::move(view);

  ordered_json groups = ordered_json::array();
  for (const SelectionGroup& g : snap.groups) groups.push_back(_serialize_selection_group(g));
  in.selection_groups = std::move(groups);

  ordered_json regions = ordered_json::array();
  for (const RegionDef& r : snap.regions) regions.push_back(takeoff::region_to_json(r));
  in.region_defs = std::move(regions);

  if (snap.calculated_results && snap.calculated_results->is_object()) in.calculated_results = *snap.calculated_results;

  // Only 0 becomes 1 here; a negative multiplier is written as it is and raised to 1 when restore
  // reads it.
  in.ui = ordered_json{{"general_floor_mult", snap.general_floor_mult == 0 ? 1 : snap.general_floor_mult},
                       {"general_apartment_mult", snap.general_apartment_mult == 0 ? 1 : snap.general_apartment_mult},
                       {"region_active_idx", snap.region_active_idx}};
  return reports::build_state(in).to_dict();
}

}  // namespace velkora::app
