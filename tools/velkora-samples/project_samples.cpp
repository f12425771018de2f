// The project package sample: the fixed takeoff saved with its drawing as "proje.qelm", in the
// form the window's save writes it.
#include <stdexcept>

#include "app/project_state_forms.h"
#include "cad_engine/reports/project_package.h"
#include "sample_registry.h"
#include "takeoff_fixture.h"

namespace velkora::samples {
namespace {

using Json = nlohmann::ordered_json;

// A group as the takeoff tools make it, from the fields the export reads.
takeoff::SelectionGroup selection_group(const reports::ExportGroupInput& g) {
  Json r = Json::object();
  if (g.kind) r["kind"] = *g.kind;
  r["name"] = g.name.value_or("?");
  r["color"] = app::_color_to_hex(g.color).toStdString();
  if (g.handles) {
    r["handles"] = *g.handles;
    Json points = Json::array();
    for (const auto& p : g.points) points.push_back(Json::array({p.at(0).value_or(0.0), p.at(1).value_or(0.0)}));
    r["points"] = std::move(points);
  }
  if (g.seg_idx) r["seg_idx"] = *g.seg_idx;
  r["visible"] = g.visible.value_or(true);
  r["region_idx"] = g.region_idx;
  return takeoff::SelectionGroup::from_record(r);
}

const RegisterSample kProject("proje", [](const std::filesystem::path& out) {
  const reports::ExportSnapshot snap = takeoff_fixture(out / "fixture");
  app::ProjectSnapshot project;
  project.drawing_path = snap.drawing_path;
  project.camera = view::CameraState{};
  for (const auto& g : snap.groups) project.groups.push_back(selection_group(g));
  // The calculation's regions are the takeoff's regions, "Genel" aside.
  for (const Json& r : snap.calculated_results["regions"]) {
    if (!r["rect"].is_array()) continue;
    takeoff::RegionDef def;
    def.name = r["name"].get<std::string>();
    for (std::size_t i = 0; i < 4; ++i) def.rect[i] = r["rect"][i].get<double>();
    def.floor_multiplier = r["floor_multiplier"].get<std::int64_t>();
    def.apartment_multiplier = r["apartment_multiplier"].get<std::int64_t>();
    project.regions.push_back(std::move(def));
  }
  project.region_active_idx = project.regions.empty() ? -1 : 0;
  project.calculated_results = std::make_shared<const Json>(snap.calculated_results);

  reports::PackOptions opts;
  opts.dxf_path = std::filesystem::path(*snap.drawing_path);
  opts.app_version = app::kProjectAppVersion;
  const auto written = reports::pack_project(out / "proje.qelm", app::compose_project_state(project), opts);
  // What users get must open again.
  const reports::ProjectPackage back = reports::unpack_project(written);
  if (!back.has_embedded_dxf() || back.state["selection_groups"].size() != project.groups.size())
    throw std::runtime_error("proje.qelm geri okunamadı");
});

}  // namespace
}  // namespace velkora::samples
