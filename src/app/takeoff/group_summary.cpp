/*
 * Adds up the visible selection groups and writes the sums, along with the active region, into the
 * window's labels. The text functions are kept apart from the widgets: each builds its string from
 * the totals or the scene alone, and the two refresh methods read the scene and set the labels. An
 * exception in a refresh is logged and goes no further, so the action that asked for the refresh
 * carries on.
 */
#include "app/takeoff/group_summary.h"

#include <QLabel>

#include "app/main_window.h"
#include "app/shell/text_util.h"
#include "platform/log_ignored.h"

namespace velkora::app {

GroupTotals sum_visible_groups(const SelectionGroupList& groups) {
  GroupTotals t;
  for (const auto& e : groups) {
    const SelectionGroup& g = e.group;
    if (!g.is_visible()) continue;
    if (g.is_cable()) {
      // A cable group without a length adds 0 m but is still counted as a group.
      t.cable_m += g.length_m.value_or(0.0);
      ++t.cable_groups;
      continue;
    }
    // Loose-line groups have no points and so add to neither total.
    const auto n = static_cast<std::int64_t>(g.points ? g.points->size() : 0);
    t.symbols += n;
    // A group with 5 points and one with none give 5 symbols in 1 group.
    if (n > 0) ++t.symbol_groups;
  }
  return t;
}

QString cable_length_text(double metres) {
  // The unit is chosen from the unrounded value: 0.25 becomes "25.0 cm", while exactly 1.0 is
  // already shown in metres.
  if (metres >= 1.0) return qfixed(metres, 2) + QStringLiteral(" m");
  return qfixed(metres * 100.0, 1) + QStringLiteral(" cm");
}

QString total_summary_text(const GroupTotals& t) {
  return QStringLiteral("Toplam: ") + qint(t.symbols) + QStringLiteral(" sembol · ") +
         cable_length_text(t.cable_m) + QStringLiteral(" kablo (") + qint(t.cable_groups) +
         QStringLiteral(" kablo grubu)");
}

QString symbols_counter_text(const GroupTotals& t) {
  return QStringLiteral("◯ ") + qint(t.symbols) + QStringLiteral(" sembol / ") + qint(t.symbol_groups) +
         QStringLiteral(" grup");
}

QString cable_counter_text(const GroupTotals& t) {
  QString text = QStringLiteral("∿ ") + cable_length_text(t.cable_m) + QStringLiteral(" kablo");
  // Without cable groups only the count is left out; the zero length still shows.
  if (t.cable_groups > 0) text += QStringLiteral(" · ") + qint(t.cable_groups);
  return text;
}

QString region_status_text(const SceneState& s) {
  const int idx = s._region_active_idx;
  // A negative index, or one past the end of the list, counts as no active region and falls
  // through to the texts below. An active region with an empty name is shown as "Kat".
  if (idx >= 0 && static_cast<std::size_t>(idx) < s._region_defs.size()) {
    const std::string& name = s._region_defs[static_cast<std::size_t>(idx)].name;
    return QStringLiteral("📐 ") + (name.empty() ? QStringLiteral("Kat") : qs(name));
  }
  if (!s._region_defs.empty()) {
    return QStringLiteral("📐 ") + qint(static_cast<long long>(s._region_defs.size())) +
           QStringLiteral(" kat tanımlı");
  }
  return QStringLiteral("📐 Tüm çizim");
}

void GroupSummary::_refresh_total_summary() {
  try {
    // One sum feeds all three labels, so they agree with each other, and it is taken before the
    // first of them is written.
    const GroupTotals t = sum_visible_groups(w_.scene()._selection_groups);
    FrameWidgets& ui = w_.widgets();
    ui._lbl_total_summary->setText(total_summary_text(t));
    ui._sb_symbols_label->setText(symbols_counter_text(t));
    ui._sb_cable_label->setText(cable_counter_text(t));
  } catch (const std::exception& e) {
    platform::log_ignored("group summary: refresh the totals", e);
  }
}

void GroupSummary::_refresh_region_status() {
  try {
    w_.widgets()._sb_region_label->setText(region_status_text(w_.scene()));
  } catch (const std::exception& e) {
    platform::log_ignored("group summary: refresh the region label", e);
  }
}

}  // namespace velkora::app
