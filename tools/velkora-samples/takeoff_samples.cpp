// Samples of the takeoff reports: the JSON report, the Excel workbook and the PDF report of the
// fixed takeoff, written by the window's own direct exports.
#include "app/reports/report_glue.h"
#include "sample_registry.h"
#include "takeoff_fixture.h"

namespace velkora::samples {
namespace {

const RegisterSample kTakeoffReports("metraj", [](const std::filesystem::path& out) {
  const auto t = takeoff_fixture(out / "fixture");
  for (const char* name : {"metraj.json", "metraj.xlsx", "metraj.pdf"})
    t->prompts->saves.push_back(QString::fromStdString((out / name).string()));
  app::ReportGlue& glue = t->window->report_glue();
  glue._on_export_json_clicked();
  glue._on_export_excel_clicked();
  glue._on_export_pdf_clicked();
  t->prompts->throw_on_error();
});

}  // namespace
}  // namespace velkora::samples
