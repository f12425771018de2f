// Samples of the takeoff reports: the JSON report, the Excel workbook and the PDF report of the
// fixed takeoff.
#include "cad_engine/reports/export_excel.h"
#include "cad_engine/reports/export_payload.h"
#include "cad_engine/reports/export_pdf.h"
#include "sample_registry.h"
#include "takeoff_fixture.h"

namespace velkora::samples {
namespace {

const RegisterSample kTakeoffReports("metraj", [](const std::filesystem::path& out) {
  const reports::ExportSnapshot snap = takeoff_fixture(out / "fixture");
  const auto payload = reports::build_export_payload(snap);
  reports::write_export_json(out / "metraj.json", payload);
  reports::build_excel_report(payload, out / "metraj.xlsx");
  reports::build_pdf_report(payload, out / "metraj.pdf");
});

}  // namespace
}  // namespace velkora::samples
