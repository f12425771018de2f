#pragma once
// The totals of the visible selection groups: the line under the rows ("Toplam: …") and the
// status bar's symbol and cable counters, and the status bar's region label.
#include <cstdint>

#include <QString>

#include "app/drawing/scene_state.h"

namespace velkora::app {

class MainWindow;

// Sums over the visible groups: cable groups add their metres, every other group its points.
struct GroupTotals {
  std::int64_t symbols = 0;        // points of the visible non-cable groups
  std::int64_t symbol_groups = 0;  // visible non-cable groups with at least one point
  double cable_m = 0.0;            // metres of the visible cable groups
  std::int64_t cable_groups = 0;
};
GroupTotals sum_visible_groups(const SelectionGroupList& groups);

// A length in metres as the panel shows it: "12.34 m" from 1 m on, "50.0 cm" below.
QString cable_length_text(double metres);
// "Toplam: 3 sembol · 12.34 m kablo (1 kablo grubu)".
QString total_summary_text(const GroupTotals& t);
// "◯ 3 sembol / 1 grup".
QString symbols_counter_text(const GroupTotals& t);
// "∿ 12.34 m kablo", followed by " · 2" (the cable groups) when there is one.
QString cable_counter_text(const GroupTotals& t);
// "📐 {active region's name}", "📐 {n} kat tanımlı" or "📐 Tüm çizim".
QString region_status_text(const SceneState& s);

class GroupSummary {
 public:
  explicit GroupSummary(MainWindow& w) : w_(w) {}

  // The totals line and the two counters; a failure leaves them as they were.
  void _refresh_total_summary();
  // The status bar's region label; a failure leaves it as it was.
  void _refresh_region_status();

 private:
  MainWindow& w_;
};

}  // namespace velkora::app
