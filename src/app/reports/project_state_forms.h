#pragma once
// The saved forms of the window's takeoff in a project package: group colours as "#aarrggbb",
// the selection groups key for key, and the whole state record a save writes. Pure conversions:
// the project glue gathers the values from the window, these functions give them their form.
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include <nlohmann/json.hpp>

#include "app/drawing/scene_state.h"
#include "cad_engine/view/camera.h"

namespace velkora::app {

// The name of the writing application in every package the window saves.
inline constexpr const char* kProjectAppVersion = "qirana-cad-engine";

// "#aarrggbb" in lower-case digits.
QString _color_to_hex(const QColor& color);
// A colour name as QColor reads it ("#aarrggbb", "#rrggbb", "#rgb", SVG names, ...); opaque
// white for anything that names no valid colour.
QColor _hex_to_color(const QString& text);

// The group's saved form: every key in the group's own order, the colour as "#aarrggbb", index,
// handle and point lists as lists, everything JSON-compatible.
nlohmann::ordered_json _serialize_selection_group(const SelectionGroup& group);
// A group read back: every key as read, except that a colour text becomes a colour (through
// _hex_to_color), a list of integers under "seg_idx" the segment indices and a list of [x, y]
// pairs under "points" the marker points; a value of another form stays as read.
SelectionGroup _deserialize_selection_group(const nlohmann::ordered_json& record);

// What a save takes from the window.
struct ProjectSnapshot {
  std::optional<std::string> drawing_path;       // the drawing on screen; none: ""
  std::optional<view::CameraState> camera;       // none: the window has no view
  std::vector<SelectionGroup> groups;
  std::vector<RegionDef> regions;
  JsonPtr calculated_results;                    // null: none
  int general_floor_mult = 1;
  int general_apartment_mult = 1;
  int region_active_idx = -1;
};

// The state record of a package ("state.json"), stamped with the current time: the drawing's
// path, the camera's finite values, the groups in saved form, the regions, the results (null
// when there are none), the two general multipliers (1 for 0) and the active region index.
nlohmann::ordered_json compose_project_state(const ProjectSnapshot& snapshot);

}  // namespace velkora::app
