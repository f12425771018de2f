/*
 * Runs the takeoff calculation over the scene's selection groups and shows its outcome in the side
 * panel. The button handler takes the user through the dialog, has the regions saved and starts
 * the run, which turns the scene's data into one JSON result. That result lives in the scene's
 * `_calculated_results`, and the report rows are rebuilt from this field, so it has to be set
 * before the rebuild. Marking the result stale clears the field and hides the report until a later
 * run succeeds.
 */
#include "app/metraj_calculation.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/metraj_calculation_dialog.h"
#include "app/metraj_inputs.h"
#include "app/prompts.h"
#include "app/region_tools.h"
#include "app/text_util.h"
#include "cad_engine/takeoff/metraj_report.h"

namespace velkora::app {

namespace {

using takeoff::MetrajRowKind;

// The look of each kind of report row; the colours inside the rows come with their rich text.
QString row_style(MetrajRowKind kind) {
  switch (kind) {
    case MetrajRowKind::region_header:
      return QStringLiteral(
          "color: #e2e8f0; padding: 6px 4px 2px 4px; font-size: 12px; "
          "border-bottom: 1px solid rgba(148, 163, 184, 0.45);");
    case MetrajRowKind::empty_region:
      return QStringLiteral("color: #cbd5e1; padding: 4px 8px 6px 14px; font-size: 11px;");
    case MetrajRowKind::item:
      return QStringLiteral("color: #e2e8f0; padding: 4px 8px 4px 14px; font-size: 12px;");
    case MetrajRowKind::total_header:
      return QStringLiteral(
          "color: #99f6e4; padding: 8px 4px 2px 4px; font-size: 12px; "
          "border-top: 2px solid rgba(45, 212, 191, 0.65); margin-top: 4px;");
    case MetrajRowKind::total:
      return QStringLiteral("color: #e2e8f0; padding: 4px 8px 4px 14px; font-size: 12px; font-weight: 500;");
  }
  // Reached only by a kind without a case above; the empty style sheet leaves its label with the
  // inherited look.
  return {};
}

}  // namespace

void MetrajCalculation::_on_metraj_hesapla_clicked() {
  // This check guards the button only: `_run_metraj_calculation` called directly calculates even
  // with no groups.
  if (w_.scene()._selection_groups.empty()) {
    w_.show_status(QStringLiteral("Önce en az bir seçim grubu oluşturun (sihirli seçim, kutu eşleşme veya kablo "
                                  "metrajı)."),
                   7000);
    return;
  }
  _MetrajCalculationDialog dialog(w_);
  if (w_.prompts().exec_dialog(dialog) != QDialog::Accepted) return;
  // The multipliers just entered are kept with the drawing's regions; the calculation runs also
  // when they could not be written.
  w_.region_tools().save_regions_or_log();
  _run_metraj_calculation();
}

takeoff::InsertXyMap MetrajCalculation::_inserts_xy_by_handle() const {
  // Null references give an empty map, so the calculation still runs for a scene without them.
  const auto& refs = w_.scene()._insert_refs;
  if (!refs) return {};
  return takeoff::inserts_xy_by_handle(*refs);
}

void MetrajCalculation::_run_metraj_calculation() {
  SceneState& s = w_.scene();
  // Filled by the last step of the try block, so an exception leaves the previous result, its
  // report and the deduction button as they were.
  JsonPtr result;
  try {
    const takeoff::InsertXyMap inserts = _inserts_xy_by_handle();
    const takeoff::CalculatedResults calc = takeoff::build_calculated_results(
        metraj_groups_of(s._selection_groups), s._region_defs, s._norm_buf_full, &inserts,
        {s._general_floor_mult, s._general_apartment_mult});
    result = std::make_shared<const nlohmann::ordered_json>(takeoff::to_json(calc));
  } catch (const std::exception& e) {
    w_.prompts().critical(&w_, QStringLiteral("Metraj hesabı hatası"),
                          QStringLiteral("Hesap sırasında beklenmedik bir hata oluştu.\n\nTeknik ayrıntı: ") +
                              qs(e.what()));
    return;
  }
  s._calculated_results = result;
  _rebuild_metraj_report();
  const std::size_t n_regions = result->at("regions").size();
  const std::size_t n_items = result->at("totals").size();
  // A run can succeed without items: with 2 regions and 0 totals the status shows both counts and
  // the button is disabled.
  w_.widgets()._btn_metraj_depodan_dus->setEnabled(n_items > 0);
  w_.show_status(QStringLiteral("Metraj hesaplandı: ") + qint(static_cast<long long>(n_regions)) +
                     QStringLiteral(" bölge · ") + qint(static_cast<long long>(n_items)) + QStringLiteral(" kalem"),
                 8000);
  w_._learning_notify("metraj_calculated");
}

// The row labels stay in the hidden group; the next rebuild removes them.
void MetrajCalculation::_mark_metraj_stale() {
  w_.scene()._calculated_results = nullptr;
  w_.widgets()._metraj_report_group->hide();
}

void MetrajCalculation::_rebuild_metraj_report() {
  FrameWidgets& ui = w_.widgets();
  QVBoxLayout* lay = ui._metraj_report_rows_layout;
  // `takeAt` hands over the layout item but not its widget, so each is disposed of separately.
  // Hiding and unparenting take the label off the panel at once, while `deleteLater` waits for the
  // event loop. The trailing stretch has no widget and only its item is deleted.
  while (QLayoutItem* item = lay->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  const std::vector<takeoff::MetrajReportRow> rows = takeoff::metraj_report_rows(w_.scene()._calculated_results.get());
  if (rows.empty()) {
    ui._metraj_report_group->hide();
    return;
  }
  for (const takeoff::MetrajReportRow& row : rows) {
    auto* label = new QLabel(ui._metraj_report_rows_host);
    label->setObjectName(QStringLiteral("metrajReportRow"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setStyleSheet(row_style(row.kind));
    label->setText(qs(row.html));
    // The plain reading, for screen readers.
    label->setAccessibleName(qs(row.text));
    lay->addWidget(label);
  }
  // Takes up the spare height, keeping the rows together at the top.
  lay->addStretch(1);
  ui._metraj_report_group->show();
}

}  // namespace velkora::app
