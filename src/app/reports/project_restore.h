#pragma once
// Applies a project package's state once its drawing has been loaded: the package's regions,
// groups, results, multipliers, active region and camera take the place of what the load left,
// and the panels and the overlay are rebuilt from them.
#include <functional>

#include <nlohmann/json.hpp>

namespace velkora::app {

class MainWindow;

class ProjectRestore {
 public:
  explicit ProjectRestore(MainWindow& w) : w_(w) {}

  // Called by the load flow as the last step of completing the package's load. A value that is
  // not an object is ignored. Regions, then groups (entered into the duplicate guard), then
  // results, then the "ui" values (the active region chosen as through the combo), then the
  // camera; each panel rebuild ignores its own failure. Throws std::runtime_error for a "ui"
  // value that is no whole number (what was applied before stays); the caller shows it.
  void _restore_project_state_after_load(const nlohmann::ordered_json& state);

  // Rebuilds the report panel from the window's results; set by the window (none: no panel).
  std::function<void()> rebuild_metraj_report;

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
