#pragma once
// The window's side of the takeoff calculation: its result and the rule that drops it when the
// groups change. The calculation dialog, the report panel and the hand-offs come with it later.
namespace velkora::app {

class MainWindow;

class MetrajCalculation {
 public:
  explicit MetrajCalculation(MainWindow& w) : w_(w) {}

  // Drops the last result: `_calculated_results` null and the report block hidden, so that no
  // total is shown for groups that have changed since. Called by every group commit and
  // removal. The deduction button keeps its state; its handler refuses without a result.
  void _mark_metraj_stale();

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
