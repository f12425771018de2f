#include "app/reports/project_restore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QComboBox>
#include <QSignalBlocker>

#include "app/main_window.h"
#include "app/reports/project_state_forms.h"
#include "app/shell/text_util.h"
#include "cad_engine/reports/json_value_forms.h"
#include "cad_engine/takeoff/json_numbers.h"
#include "cad_engine/view/gl_view.h"
#include "cad_engine/view/line_upload.h"
#include "platform/log_ignored.h"

namespace velkora::app {

using nlohmann::ordered_json;

namespace {

// The value under `key`, with a missing or empty one ("", 0, null, [], {}) read as `empty`,
// the way a package from a loosely typed writer means it.
ordered_json value_or_empty(const ordered_json& record, const char* key, const ordered_json& empty) {
  const auto it = record.find(key);
  if (it == record.end() || !reports::is_truthy(*it)) return empty;
  return *it;
}

// A "ui" value as a whole number of the window's range; none when absent or null. Throws for
// anything else that is no whole number.
std::optional<int> ui_int(const ordered_json& ui, const char* key) {
  const auto it = ui.find(key);
  if (it == ui.end() || it->is_null()) return std::nullopt;
  const std::optional<std::int64_t> v = takeoff::whole_number_of(*it);
  if (!v || *v < INT_MIN || *v > INT_MAX) {
    throw std::runtime_error("ui." + std::string(key) + " bir tamsayı değil: " + reports::literal_form(*it));
  }
  return static_cast<int>(*v);
}

// A general multiplier: 1 when missing or empty ("", 0, false), never below 1.
int multiplier(const ordered_json& ui, const char* key) {
  const auto it = ui.find(key);
  if (it == ui.end() || !reports::is_truthy(*it)) return 1;
  return std::max(1, *ui_int(ui, key));
}

// A camera value that can be used: a finite number (a flag is no number).
std::optional<double> camera_number(const ordered_json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

void ProjectRestore::_restore_project_state_after_load(const ordered_json& state) {
  if (!state.is_object()) return;
  SceneState& s = w_.scene();

  // Regions. Anything but a list leaves the regions the drawing's store gave.
  const ordered_json regions = value_or_empty(state, "region_defs", ordered_json::array());
  if (regions.is_array()) {
    s._region_defs = takeoff::regions_from_json(regions);
    platform::log_if_throws("project restore: rebuild the region combo", [&] { w_._rebuild_region_combo(); });
  }

  // Groups, each entered into the duplicate guard as making it would have entered it, so that
  // picking a restored group again is refused like any other repeat. The list announces the
  // replacement once: rows, overlay and totals follow it.
  const ordered_json groups = value_or_empty(state, "selection_groups", ordered_json::array());
  if (groups.is_array()) {
    std::vector<SelectionGroup> restored;
    restored.reserve(groups.size());
    for (const ordered_json& g : groups)
      if (g.is_object()) restored.push_back(_deserialize_selection_group(g));
    s._selection_groups.replace_all(std::move(restored), true);
  }

  // Results: only a calculation that holds regions. Otherwise none, as the load left it.
  const auto results = state.find("calculated_results");
  if (results != state.end() && results->is_object() && results->contains("regions") &&
      reports::is_truthy((*results)["regions"])) {
    s._calculated_results = std::make_shared<const ordered_json>(*results);
    platform::log_if_throws("project restore: rebuild the report panel", [&] {
      if (rebuild_metraj_report) rebuild_metraj_report();
    });
  }

  // Window values; the active region is chosen as the user would choose it in the combo.
  const ordered_json ui = value_or_empty(state, "ui", ordered_json::object());
  if (ui.is_object()) {
    const int floor = multiplier(ui, "general_floor_mult");
    const int apartment = multiplier(ui, "general_apartment_mult");
    int active = ui_int(ui, "region_active_idx").value_or(-1);
    if (active < 0 || active >= static_cast<int>(s._region_defs.size())) active = -1;
    s._general_floor_mult = floor;
    s._general_apartment_mult = apartment;
    s._region_active_idx = active;
    QComboBox* combo = w_.widgets()._cmb_regions;
    {
      const QSignalBlocker block(combo);
      combo->setCurrentIndex(active + 1);
    }
    w_._on_active_region_changed(active + 1);
  }

  // Camera: the pan only with both halves; a value that is no finite number ends this step.
  const ordered_json view = value_or_empty(state, "view", ordered_json::object());
  if (BootstrapGLView* gl = w_._gl(); gl && view.is_object()) {
    // The saved pan and zoom refer to the whole drawing, as a fresh open frames it. The view may
    // be framed on a part of it now (the drawing was on screen already with a region active,
    // and its reload framed the filtered lines): the whole drawing's box comes back first, so
    // the package opens on the view it saved whatever was shown before.
    if ((view.contains("pan_x") || view.contains("zoom")) && s._norm_buf_full && !s._norm_buf_full->empty()) {
      platform::log_if_throws("project restore: the whole drawing's camera box", [&] {
        gl->set_camera_bounds(
            view::flat7_bounds(std::span<const double>(s._norm_buf_full->data(), s._norm_buf_full->size())));
      });
    }
    [&] {
      if (view.contains("pan_x") && view.contains("pan_y")) {
        const auto x = camera_number(view["pan_x"]), y = camera_number(view["pan_y"]);
        if (!x || !y) return;
        gl->set_camera_state(x, y, std::nullopt);
      }
      if (view.contains("zoom")) {
        const auto z = camera_number(view["zoom"]);
        if (!z) return;
        gl->set_camera_state(std::nullopt, std::nullopt, z);
      }
    }();
    gl->update();
  }

  w_.show_status(QStringLiteral("Proje geri yüklendi: ") + qint(static_cast<long long>(s._selection_groups.size())) +
                     QStringLiteral(" grup, ") + qint(static_cast<long long>(s._region_defs.size())) +
                     QStringLiteral(" bölge"),
                 6000);
}

}  // namespace velkora::app
