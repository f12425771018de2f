#pragma once
// The summary box's two report lines (DXF version with layer and block counts; skipped entity
// kinds) and the block counts dialog (Ctrl+B).
#include <memory>

#include <QString>
#include <nlohmann/json.hpp>

class QDialog;

namespace velkora::app {

class MainWindow;

// "DXF: AC1015 (R2000) · 12 katman · 30 blok" from the report's "dxf_meta"; "" without one.
QString meta_line(const nlohmann::ordered_json* report);

// "Atlanan: 2 IMAGE, 1 WIPEOUT" for the unsupported kinds in "make_path_fail_by_type"; "" when
// none of them was skipped.
QString skip_line(const nlohmann::ordered_json* report);

class DrawingInfo {
 public:
  explicit DrawingInfo(MainWindow& w) : w_(w) {}

  // Sets the meta and skip labels from the scene's report; each is shown only when not empty.
  void _refresh_meta_and_skip_labels();

  // Ctrl+B: an information box without a report or without block references, else the modal
  // block counts dialog.
  void _open_block_counts_dialog();

  // The block counts dialog for the scene's report, or null when the report has no counts.
  std::unique_ptr<QDialog> make_block_counts_dialog();

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
