#include "app/takeoff/metraj_calculation.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "app/shell/text_util.h"
#include "app/takeoff/metraj_calculation_dialog.h"
#include "app/takeoff/metraj_inputs.h"
#include "app/takeoff/region_tools.h"
#include "cad_engine/takeoff/metraj_report.h"

namespace velkora::app {

namespace {

using takeoff::MetrajRowKind;

// The look of each kind of report row, set once on the rows' host and chosen by each label's
// "metrajRow" property, so that no row carries a style sheet of its own. The colours inside a
// row come with its rich text.
const QString& report_rows_qss() {
  static const QString qss = QStringLiteral(
      "QLabel[metrajRow=\"region_header\"] { color: #e2e8f0; padding: 6px 4px 2px 4px; font-size: 12px; "
      "border-bottom: 1px solid rgba(148, 163, 184, 0.45); }"
      "QLabel[metrajRow=\"empty_region\"] { color: #cbd5e1; padding: 4px 8px 6px 14px; font-size: 11px; }"
      "QLabel[metrajRow=\"item\"] { color: #e2e8f0; padding: 4px 8px 4px 14px; font-size: 12px; }"
      "QLabel[metrajRow=\"total_header\"] { color: #99f6e4; padding: 8px 4px 2px 4px; font-size: 12px; "
      "border-top: 2px solid rgba(45, 212, 191, 0.65); margin-top: 4px; }"
      "QLabel[metrajRow=\"total\"] { color: #e2e8f0; padding: 4px 8px 4px 14px; font-size: 12px; "
      "font-weight: 500; }");
  return qss;
}

const char* row_kind_name(MetrajRowKind kind) {
  switch (kind) {
    case MetrajRowKind::region_header: return "region_header";
    case MetrajRowKind::empty_region: return "empty_region";
    case MetrajRowKind::item: return "item";
    case MetrajRowKind::total_header: return "total_header";
    case MetrajRowKind::total: return "total";
  }
  return "item";
}

}  // namespace

void MetrajCalculation::_on_metraj_hesapla_clicked() {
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
  const auto& refs = w_.scene()._insert_refs;
  if (!refs) return {};
  return takeoff::inserts_xy_by_handle(*refs);
}

bool MetrajCalculation::_run_metraj_calculation() {
  SceneState& s = w_.scene();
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
    return false;
  }
  s._calculated_results = result;
  _rebuild_metraj_report();
  const std::size_t n_regions = result->at("regions").size();
  const std::size_t n_items = result->at("totals").size();
  w_.widgets()._btn_metraj_depodan_dus->setEnabled(n_items > 0);
  w_.show_status(QStringLiteral("Metraj hesaplandı: ") + qint(static_cast<long long>(n_regions)) +
                     QStringLiteral(" bölge · ") + qint(static_cast<long long>(n_items)) + QStringLiteral(" kalem"),
                 8000);
  w_._learning_notify("metraj_calculated");
  return true;
}

void MetrajCalculation::_mark_metraj_stale() {
  w_.scene()._calculated_results = nullptr;
  w_.widgets()._metraj_report_group->hide();
}

void MetrajCalculation::_rebuild_metraj_report() {
  FrameWidgets& ui = w_.widgets();
  // Hidden while the rows change, so that they are shown, polished and laid out in one pass
  // rather than one by one as each is added.
  ui._metraj_report_group->hide();
  QVBoxLayout* lay = ui._metraj_report_rows_layout;
  while (QLayoutItem* item = lay->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  const std::vector<takeoff::MetrajReportRow> rows = takeoff::metraj_report_rows(w_.scene()._calculated_results.get());
  if (rows.empty()) return;
  if (ui._metraj_report_rows_host->styleSheet() != report_rows_qss())
    ui._metraj_report_rows_host->setStyleSheet(report_rows_qss());
  for (const takeoff::MetrajReportRow& row : rows) {
    auto* label = new QLabel(ui._metraj_report_rows_host);
    label->setObjectName(QStringLiteral("metrajReportRow"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setProperty("metrajRow", QString::fromLatin1(row_kind_name(row.kind)));
    label->setText(qs(row.html));
    // The plain reading, for screen readers.
    label->setAccessibleName(qs(row.text));
    lay->addWidget(label);
  }
  lay->addStretch(1);
  ui._metraj_report_group->show();
}

}  // namespace velkora::app
