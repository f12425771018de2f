// The project package sample: the fixed takeoff saved with its drawing as "proje.qelm" by the
// window's own project save.
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/reports/project_glue.h"
#include "cad_engine/reports/project_package.h"
#include "sample_registry.h"
#include "takeoff_fixture.h"

namespace velkora::samples {
namespace {

const RegisterSample kProject("proje", [](const std::filesystem::path& out) {
  const auto t = takeoff_fixture(out / "fixture");
  const std::filesystem::path target = out / "proje.qelm";
  std::error_code ec;
  std::filesystem::remove(target, ec);  // a fresh file: the save would ask before replacing one
  t->prompts->saves.push_back(QString::fromStdString(target.string()));
  t->window->project_glue()._on_project_save_clicked();
  t->prompts->throw_on_error();
  // What users get must open again, with every group of the takeoff.
  const reports::ProjectPackage back = reports::unpack_project(target);
  if (!back.has_embedded_dxf() ||
      back.state["selection_groups"].size() != t->window->scene()._selection_groups.size())
    throw std::runtime_error("proje.qelm geri okunamadı");
});

}  // namespace
}  // namespace velkora::samples
