/*
 * Turns the last calculated takeoff into a stock deduction. The click slot checks the scene's
 * results, their totals and the stock tab in that order, and a failed check shows a box and ends
 * the click. Past the checks it passes the totals, the drawing's file name and a project name to
 * the stock tab.
 */
#include "app/stock/deduction_handoff.h"

#include <QFileInfo>

#include "app/main_window.h"
#include "app/shell/prompts.h"
#include "cad_engine/stock/project_names.h"
#include "cad_engine/stock/stock_record.h"

namespace velkora::app {

namespace {

const QString kTitle = QStringLiteral("Depodan düş");

// The stem of a path, empty when it is only blanks.
std::string stem_of(const std::optional<QString>& path) {
  if (!path) return {};
  const std::string stem = stock::file_stem(path->toStdString());
  // Trimming serves the test only: a stem such as " A " is returned with its blanks.
  return stock::trim_text(stem).empty() ? std::string() : stem;
}

}  // namespace

std::optional<QString> DeductionHandoff::_current_project_path() const {
  // Calling an empty std::function throws, so an unset callback counts as no project.
  if (!project_path_) return std::nullopt;
  return project_path_();
}

std::string DeductionHandoff::deduction_project_name(const std::optional<QString>& project_path,
                                                     const std::optional<QString>& drawing_path,
                                                     const std::string& dxf_filename) {
  for (const std::string& stem : {stem_of(project_path), stem_of(drawing_path),
                                  stem_of(QString::fromStdString(dxf_filename))})
    if (!stem.empty()) return stem;
  return {};
}

void DeductionHandoff::_on_metraj_depodan_dus_clicked() {
  // This reference and the iterator `totals` reach into the scene's live results, so nothing that
  // replaces them may run before the copy below.
  const JsonPtr& results = w_.scene()._calculated_results;
  if (!results || !results->is_object() || results->empty()) {
    w_.prompts().information(&w_, kTitle, QStringLiteral("Önce 'Hesapla' butonu ile metraj hesabı yapın."));
    return;
  }
  const auto totals = results->find("totals");
  if (totals == results->end() || !totals->is_object() || totals->empty()) {
    w_.prompts().information(&w_, kTitle, QStringLiteral("Hesap sonucu boş; düşülecek kalem yok."));
    return;
  }
  ui::DepoTab* depo = w_.widgets()._depo_tab;
  if (!depo) {
    w_.prompts().warning(&w_, kTitle, QStringLiteral("Depo sekmesi yüklenemedi."));
    return;
  }
  const std::optional<QString> drawing = w_.current_drawing_path();
  // With no drawing this is empty, which leaves the project package as the only source of a
  // project name.
  const std::string file_name = drawing ? QFileInfo(*drawing).fileName().toStdString() : std::string();
  // The totals are copied: the deduction's dialogs run an event loop in which a new calculation
  // may replace the results.
  const stock::Record totals_copy = *totals;
  depo->run_dxf_deduction(totals_copy, file_name,
                          deduction_project_name(_current_project_path(), drawing, file_name));
}

}  // namespace velkora::app
