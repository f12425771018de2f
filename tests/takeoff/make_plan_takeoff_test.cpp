// The takeoff analyses on a synthetic plan from tools/make_plan, against what the generator says
// it wrote: references per block name, cable lengths per layer, loose-line symbols. The plan is
// kept small enough to lie within the load's coordinate limit, so that no far geometry is dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "cad_engine/takeoff/template_matching.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora::takeoff {
namespace {

struct GeneratorReport {
  std::map<std::string, std::size_t> refs;
  std::map<std::string, double> cable;
  std::map<std::string, std::size_t> loose;
};

// Runs make_plan with --report; false when the tool is not built.
bool make_plan(const std::filesystem::path& out, GeneratorReport& report) {
  const auto tool = test::bin_dir() / "make_plan";
  if (!std::filesystem::exists(tool)) return false;
  const std::string cmd = "'" + tool.string() + "' --mb 0.1 --seed 3 --report '" + out.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
  if (!pipe) return false;
  std::string text;
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, got);
  std::istringstream in(text);
  for (std::string kind, name; in >> kind >> name;) {
    if (kind == "cable") in >> report.cable[name];
    else if (kind == "refs") in >> report.refs[name];
    else if (kind == "loose") in >> report.loose[name];
  }
  return !report.refs.empty();
}

TEST(MakePlanTakeoff, AnalysesFindWhatTheGeneratorWrote) {
  test::TempDir dir;
  const auto path = dir / "plan.dxf";
  GeneratorReport expected;
  if (!make_plan(path, expected)) GTEST_SKIP() << "make_plan is not built";
  DxfLoadOptions opts;
  opts.print_summary = false;
  const DxfLoadResult r = run_dxf_load(path.string(), opts, {}).result;
  ASSERT_TRUE(r.line_buf && r.layers && r.inserts && r.fingerprint_map);

  // Clusters and template matches: one cluster per block name, each found whole from its first
  // reference.
  FingerprintsByHandle fps;
  for (const auto& [h, fp] : r.fingerprint_map->entries)
    if (const auto parsed = fingerprint_from_jsonable(*fp); parsed && !parsed->is_degenerate()) fps.emplace(h, fp);
  const SymbolClusters clusters = build_symbol_clusters(*r.inserts, fps);
  ASSERT_EQ(clusters.clusters.size(), expected.refs.size());
  std::unordered_map<std::string, SegIndexList> segs;
  for (std::size_t i = 0; i < r.tags.handles->size(); ++i)
    if (!r.tags.handles->at(i).empty()) segs[r.tags.handles->at(i)].push_back(static_cast<SegIndex>(i));
  SymbolSceneView view{r.inserts, &fps, &clusters.handle_to_cluster, &clusters.clusters, r.line_buf, &segs};
  TemplateMatcher matcher(view);
  for (const auto& members : clusters.clusters) {
    const std::string block = matcher.first_block_name(members.front());
    SCOPED_TRACE(block);
    EXPECT_EQ(members.size(), expected.refs.at(block));
    EXPECT_EQ(matcher.match({members.front()}, nullptr).size(), expected.refs.at(block));
  }

  // Cable buckets of each cable layer sum to the length written (arcs flattened by the reader).
  const CableIndex cables = build_cable_index(r.line_buf, r.layers, r.tags.handles, r.kinds);
  for (const auto& [layer, length] : expected.cable) {
    SCOPED_TRACE(layer);
    double sum = 0.0;
    for (const auto& [key, idx] : cables)
      if (key.layer == cable_layer_key(layer)) sum += cable_total_length_raw(r.line_buf, idx);
    EXPECT_NEAR(sum, length, length * 1e-4);
  }

  // The loose-line floor socket of every room is a component, and the first one finds them all.
  const ExplodedComponents comps = build_loose_line_components(r.line_buf, r.tags.handles, r.layers, *r.inserts);
  const ComponentSignatures sigs = precompute_component_signatures(comps.components, r.line_buf);
  std::vector<std::int32_t> sockets;
  for (std::size_t k = 0; k < comps.components.size(); ++k)
    if (r.layers->at(static_cast<std::size_t>(comps.components.members_at(k).front())) == "SEMBOL")
      sockets.push_back(comps.components.ids[k]);
  ASSERT_EQ(sockets.size(), expected.loose.at("SEMBOL"));
  const auto similar = find_similar_components(*sigs.find(sockets.front()), comps.components, r.line_buf,
                                               kComponentSimilarityThreshold, std::nullopt, &sigs);
  const std::set<std::int32_t> found(similar.begin(), similar.end());
  for (std::int32_t id : sockets) EXPECT_TRUE(found.count(id)) << id;
}

}  // namespace
}  // namespace velkora::takeoff
