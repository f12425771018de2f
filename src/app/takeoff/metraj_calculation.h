#pragma once
// The window's side of the takeoff calculation: the "Hesapla" button with its multiplier
// dialog, the run of the calculation and the window's copy of its result, the rule that drops the
// result when the groups change, and the "Metraj raporu" panel that lists it.
#include "cad_engine/takeoff/metraj_calculator.h"

namespace velkora::app {

class MainWindow;

class MetrajCalculation {
 public:
  explicit MetrajCalculation(MainWindow& w) : w_(w) {}

  // "Hesapla": without groups a status hint and nothing else; otherwise the multiplier dialog,
  // and once it is accepted the region store (multipliers included; a failed write is only
  // logged) and the calculation.
  void _on_metraj_hesapla_clicked();

  // Calculates the takeoff of every group (hidden ones too) over the regions and the general
  // multipliers, keeps it in `_calculated_results`, rebuilds the report, sets the deduction
  // button by whether there are totals, shows the counts in the status bar and tells the tour.
  // A failure shows "Metraj hesabı hatası", leaves the result, report and button as they were
  // and gives false.
  bool _run_metraj_calculation();

  // Block-reference handle -> insertion point, for the centres of symbol groups without points.
  takeoff::InsertXyMap _inserts_xy_by_handle() const;

  // Drops the last result: `_calculated_results` null and the report block hidden, so that no
  // total is shown for groups that have changed since, nor for the regions of another drawing.
  // Called by every group commit and removal and when a drawing's regions are read. The
  // deduction button keeps its state; its handler refuses without a result.
  void _mark_metraj_stale();

  // Rebuilds the report rows from `_calculated_results` (also one restored from a project); the
  // report block is hidden when there is nothing to show.
  void _rebuild_metraj_report();

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
