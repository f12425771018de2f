#pragma once
// The window's project side: saving the drawing on screen with its takeoff as a ".qelm" package
// ("💾 Proje kaydet", Ctrl+S) and opening one ("📂 Proje aç", Ctrl+Shift+O, and the recent-projects
// menu). An open parks the package's state on the load flow and starts the drawing's load; the
// state is applied by ProjectRestore once that load has completed.
#include <optional>

#include <QString>

#include <nlohmann/json.hpp>

namespace velkora::app {

class MainWindow;

class ProjectGlue {
 public:
  explicit ProjectGlue(MainWindow& w) : w_(w) {}

  // Slot of the save button: asks for the package path (the current package's path, else the
  // drawing's folder with "<drawing>_<time>.qelm") and writes the drawing with the takeoff state.
  // Refused while a load runs and without a drawing; every failure ends in its message box.
  void _on_project_save_clicked();
  // Slot of the open button: asks for a package and opens it.
  void _on_project_open_clicked();
  // Opens the package at `path`: reads it, finds its drawing (extracted beside the package, else
  // the recorded source file, else one the user picks), parks its state, records the package and
  // loads the drawing without a scene reset. Refused while a load runs.
  void _open_project_path(const QString& path);

  // The window's takeoff state as a "state.json" record.
  nlohmann::ordered_json _collect_project_state() const;

  // The package saved or opened last; none before the first.
  std::optional<QString> _current_project_path;

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
