// toplu_analiz.xlsx: the batch workbook over a small folder of drawings written next to it
// (toplu_analiz_cizimler/): two synthetic plans from make_plan, two small plans of our own with
// block names that differ only in letter case, a drawing in a subfolder and a file that is no
// drawing, so that every sheet has something to show.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "cad_engine/reports/batch_jobs.h"
#include "cad_engine/reports/batch_processor.h"
#include "dxf_writer/dxf_writer.h"
#include "platform/paths.h"
#include "platform/text_forms.h"
#include "sample_registry.h"

namespace velkora::samples {
namespace {

namespace fs = std::filesystem;

void make_plan(const fs::path& out, int mb, int seed) {
  const fs::path tool = platform::program_dir() / "make_plan";
  QProcess p;
  p.start(QString::fromStdString(tool.string()),
          {QStringLiteral("--mb"), QString::fromStdString(platform::format_int(mb)), QStringLiteral("--seed"), QString::fromStdString(platform::format_int(seed)),
           QString::fromStdString(out.string())});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("make_plan failed: " + p.readAllStandardError().toStdString());
}

void small_plan(const fs::path& out, const std::vector<std::string>& inserts, int insunits) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(insunits);
  w.add_layer("ELEKTRIK", 1);
  for (const char* name : {"PRIZ", "Priz", "ANAHTAR", "Lamba"}) {
    w.begin_block(name);
    w.circle({0, 0, 0}, 0.5);
    w.end_block();
  }
  double x = 0.0;
  for (const auto& name : inserts) w.insert(name, {x += 3.0, 0.0, 0.0}, {}, dxf::EntityStyle::on("ELEKTRIK"));
  w.line({0, -5, 0}, {x, -5, 0}, dxf::EntityStyle::on("ELEKTRIK"));
  w.save(out);
}

void write_batch_sample(const fs::path& out_dir) {
  const fs::path folder = out_dir / "toplu_analiz_cizimler";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder / "ek");
  make_plan(folder / "kat_1.dxf", 1, 1);
  make_plan(folder / "kat_2.dxf", 2, 2);
  small_plan(folder / "daire_a.dxf", {"PRIZ", "PRIZ", "Priz", "ANAHTAR", "Lamba", "Lamba"}, 4);
  small_plan(folder / "ek" / "bodrum.DXF", {"ANAHTAR", "Lamba"}, 6);
  std::ofstream(folder / "yarim_kalmis.dxf") << "Bu dosya bir DXF çizimi değil.\n";

  const std::vector<fs::path> files = reports::list_dxf_files(folder);
  reports::BatchAnalysisJobs jobs(files);
  std::vector<reports::BatchFileRecord> by_position(files.size());
  while (!jobs.drained())
    if (auto d = jobs.wait_next(std::chrono::milliseconds(100))) by_position[d->index] = std::move(d->record);
  reports::build_batch_excel_report(by_position, out_dir / "toplu_analiz.xlsx");
}

const RegisterSample kBatch{"toplu_analiz", write_batch_sample};

}  // namespace
}  // namespace velkora::samples
