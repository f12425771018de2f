// Takeoff analyses of a loaded plan, as the scene install runs them on every load: the cable
// index, the shape clusters, the loose-line components with their signatures, and the cache
// texts of the clusters and components (written after a worker load, read on a cache hit).
//
//   bench_takeoff_analyses [DRAWING]
//
// The drawing defaults to PLAN_LARGE; after it (or alone, when there is none) the small fixture
// drawings of the table below are written to a temporary folder and analysed the same way, each
// under its own heading line. Each step is timed three times; the median is printed.
// Then, one line each, what the takeoff tools find in it:
//   cluster label="<label>" members=<n>                 every shape cluster
//   template block="<block>" matches=<n>                the template matcher with the cluster's
//                                                       first reference as the only template
//   bucket layer="<layer>" colour=<r>,<g>,<b> segments=<n> metres=<x>
//                                                       every cable bucket, metres by the unit
//   similar layer="<layer>" copies=<n>                  similar components of the first
//                                                       loose-line component of each layer
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/takeoff_fixtures.h"
#include "bench_timing.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/cable_tools.h"
#include "cad_engine/takeoff/exploded_clusters.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "cad_engine/takeoff/template_matching.h"
#include "dxf_writer/dxf_writer.h"
#include "platform/env.h"
#include "platform/json_text.h"
#include "platform/text_forms.h"

using namespace velkora;
using bench::median_ms;

namespace {

void report(const char* what, double ms, const std::string& extra = {}) {
  std::printf("%-34s %10s ms  %s\n", what, platform::format_fixed(ms, 1).c_str(), extra.c_str());
}

std::string count(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }

std::string plain(std::size_t n) { return platform::format_int(static_cast<std::int64_t>(n)); }

// Handle -> its segments, from the per-segment handle column (as the scene's index holds it).
std::unordered_map<std::string, SegIndexList> segments_by_handle(const StringColumnPtr& handles) {
  std::unordered_map<std::string, SegIndexList> out;
  if (!handles) return out;
  for (std::size_t i = 0; i < handles->size(); ++i)
    if (!handles->at(i).empty()) out[handles->at(i)].push_back(static_cast<SegIndex>(i));
  return out;
}

void print_clusters_and_templates(const DxfLoadResult& r, const FingerprintsByHandle& fps,
                                  const takeoff::SymbolClusters& clusters) {
  const auto segs = segments_by_handle(r.tags.handles);
  takeoff::SymbolSceneView view;
  view.insert_refs = r.inserts;
  view.fp_by_handle = &fps;
  view.cluster_by_handle = &clusters.handle_to_cluster;
  view.cluster_members = &clusters.clusters;
  view.line_buffer = r.line_buf;
  view.handle_to_seg_indices = &segs;
  std::unique_ptr<takeoff::TemplateMatcher> matcher;
  const double t_build = median_ms([&] { matcher = std::make_unique<takeoff::TemplateMatcher>(view); });
  report("template matcher", t_build, count(matcher->distinct_fingerprints()) + " distinct fingerprints");
  std::vector<std::size_t> matches(clusters.clusters.size());
  const double t_match = median_ms([&] {
    for (std::size_t c = 0; c < clusters.clusters.size(); ++c)
      matches[c] = matcher->match({clusters.clusters[c].front()}, nullptr).size();
  });
  report("template matches", t_match, plain(clusters.clusters.size()) + " templates, one at a time");
  for (std::size_t c = 0; c < clusters.clusters.size(); ++c)
    std::printf("cluster label=\"%s\" members=%s\n", clusters.labels[c].c_str(), plain(clusters.clusters[c].size()).c_str());
  for (std::size_t c = 0; c < clusters.clusters.size(); ++c)
    std::printf("template block=\"%s\" matches=%s\n", matcher->first_block_name(clusters.clusters[c].front()).c_str(),
                plain(matches[c]).c_str());
}

void print_buckets(const DxfLoadResult& r, const takeoff::CableIndex& cables) {
  std::vector<const takeoff::CableIndex::value_type*> buckets;
  for (const auto& entry : cables) buckets.push_back(&entry);
  // The index has no order of its own: by first segment, so that the listing is the same on
  // every run.
  std::sort(buckets.begin(), buckets.end(), [](const auto* a, const auto* b) { return a->second.front() < b->second.front(); });
  const double factor = takeoff::metre_factor_for_choice("auto", r.unit_label);
  for (const auto* b : buckets) {
    // As a group takes the bucket: its list in 64-bit indices.
    const std::vector<std::int64_t> indices(b->second.begin(), b->second.end());
    const auto g = takeoff::describe_cable_bucket(b->first, indices, r.line_buf, r.layers, factor);
    std::printf("bucket layer=\"%s\" colour=%d,%d,%d segments=%s metres=%s\n", g.shown_layer.c_str(), g.rgb[0], g.rgb[1],
                g.rgb[2], plain(b->second.size()).c_str(), platform::format_fixed(g.length_m, 3).c_str());
  }
}

void print_similar(const DxfLoadResult& r, const takeoff::ExplodedComponents& comps,
                   const takeoff::ComponentSignatures& sigs) {
  std::vector<std::string> seen;
  for (std::size_t k = 0; k < comps.components.size(); ++k) {
    const auto members = comps.components.members_at(k);
    const std::string layer = r.layers ? r.layers->at(static_cast<std::size_t>(members.front())) : std::string();
    if (std::find(seen.begin(), seen.end(), layer) != seen.end()) continue;
    seen.push_back(layer);
    const takeoff::ComponentSignature* sig = sigs.find(comps.components.ids[k]);
    const auto similar = takeoff::find_similar_components(sig ? std::optional(*sig) : std::nullopt, comps.components,
                                                          r.line_buf, takeoff::kComponentSimilarityThreshold,
                                                          std::nullopt, &sigs);
    std::printf("similar layer=\"%s\" copies=%s\n", layer.c_str(), plain(similar.size()).c_str());
  }
}

// The small drawings every run also analyses, with what each must show (worked out in
// tests/takeoff/fixture_plans_takeoff_test.cpp and loose_line_rule_test.cpp). New cases go at
// the end.
struct Fixture {
  const char* file;
  std::function<void(const std::filesystem::path&)> write;
};
const Fixture kFixtures[] = {
    // similar layer="AYDINLATMA" copies=12; bucket KABLO 147.000 m (297.000, 597.000 for the
    // larger two), DUVAR 50.000 m (100.000, 200.000).
    {"lamps_15x10m.dxf", [](const std::filesystem::path& p) { test::write_lamp_plan(p, 15, 10); }},
    {"lamps_30x20m.dxf", [](const std::filesystem::path& p) { test::write_lamp_plan(p, 30, 20); }},
    {"lamps_60x40m.dxf", [](const std::filesystem::path& p) { test::write_lamp_plan(p, 60, 40); }},
    // bucket KABLO 130.000 m, DUVAR 340.000 m, KOLON 1.600 m.
    {"hall_130x40m.dxf", test::write_wide_hall},
    // bucket KABLO 990.000 m (the stray metre at the origin removed).
    {"survey_stray.dxf", test::write_survey_plan_with_stray},
    // bucket KABLO 8.14x m (pi + 5, within 3 mm).
    {"metric_arc.dxf", test::write_metric_arc_cable},
    // template block="PRIZ" matches=8; cluster members=8.
    {"repeated_handles.dxf", test::write_repeated_handles},
    // bucket KABLO segments=10 metres=50.000: the labels, points and dots on the layer are no cable.
    {"labelled_cable.dxf", test::write_labelled_cable},
};

// Loads one drawing and prints everything above for it; 1 when it cannot be loaded.
int analyse(const std::string& path) {
  DxfLoadOptions opts;
  opts.print_summary = false;
  DxfLoadResult r;
  try {
    r = run_dxf_load(path, opts, {}).result;
  } catch (const std::exception& e) {
    std::printf("%s could not be loaded: %s\n", path.c_str(), e.what());
    return 1;
  }
  const std::size_t n = r.line_buf ? r.line_buf->size() / kSegmentStride : 0;
  std::printf("%s: %s segments, %s block references\n", path.c_str(), count(n).c_str(),
              count(r.inserts ? r.inserts->size() : 0).c_str());

  takeoff::CableIndex cables;
  const double t_cable = median_ms([&] { cables = takeoff::build_cable_index(r.line_buf, r.layers, r.tags.handles, r.kinds); });
  report("cable index", t_cable, count(cables.size()) + " buckets");

  // The scene keeps the fingerprints in their JSON form, shared per block, degenerate ones left out.
  FingerprintsByHandle fps;
  if (r.fingerprint_map)
    for (const auto& [h, fp] : r.fingerprint_map->entries) {
      const auto parsed = fingerprint_from_jsonable(*fp);
      if (parsed && !parsed->is_degenerate()) fps.emplace(h, fp);
    }
  takeoff::SymbolClusters clusters;
  const std::vector<InsertRef> no_refs;
  const double t_clusters = median_ms(
      [&] { clusters = takeoff::build_symbol_clusters(r.inserts ? *r.inserts : no_refs, fps); });
  report("shape clusters", t_clusters, count(clusters.clusters.size()) + " clusters");

  const std::vector<InsertRef>& refs = r.inserts ? *r.inserts : no_refs;
  std::vector<std::uint8_t> excluded;
  takeoff::CableRunRule rule;
  const double t_rule =
      median_ms([&] { rule = takeoff::cable_run_rule(r.line_buf, r.tags.handles, refs, r.layers, r.kinds); });
  const std::string witness = rule.from_references ? "median of " + count(rule.references_measured) + " references"
                              : rule.from_loops    ? "median of " + count(rule.loops_measured) + " closed loops"
                                                   : "drawing's diagonal";
  report("cable-run rule", t_rule,
         "runs longer than " + platform::format_fixed(rule.min_run_length, 1) + " units (" + witness + ")");
  const double t_excl = median_ms([&] { excluded = takeoff::loose_line_exclusion_mask(r.line_buf, r.layers, rule); });
  report("loose-line exclusions", t_excl,
         count(static_cast<std::size_t>(std::count(excluded.begin(), excluded.end(), 1))) + " segments");
  takeoff::ExplodedComponents comps;
  const double t_comps = median_ms(
      [&] { comps = takeoff::build_exploded_components(r.line_buf, r.tags.handles, excluded, rule.limits()); });
  report("loose-line components", t_comps, count(comps.components.size()) + " components of " +
                                                count(comps.components.segments.size()) + " segments");
  takeoff::ComponentSignatures sigs;
  const double t_sigs = median_ms([&] { sigs = takeoff::precompute_component_signatures(comps.components, r.line_buf); });
  report("component signatures", t_sigs);
  report("install total (analyses)", t_cable + t_clusters + t_rule + t_excl + t_comps + t_sigs);

  std::string ctext, etext;
  const double t_cw = median_ms([&] { ctext = platform::json_dump(takeoff::clusters_to_jsonable(clusters), -1); });
  report("clusters text write", t_cw, count(ctext.size()) + " bytes");
  const double t_cr = median_ms([&] { clusters = takeoff::clusters_from_jsonable(platform::json_parse(ctext)); });
  report("clusters text read", t_cr);
  const double t_ew = median_ms([&] { etext = takeoff::exploded_to_json_text(comps); });
  report("components text write", t_ew, count(etext.size()) + " bytes");
  const double t_er = median_ms([&] { comps = takeoff::exploded_from_json_text(etext); });
  report("components text read", t_er, count(comps.components.size()) + " components");

  print_clusters_and_templates(r, fps, clusters);
  print_buckets(r, cables);
  print_similar(r, comps, sigs);
  return 0;
}

// The cable-run rule where it has no references to measure: an exploded plan of a million loose
// segments (lamps of a 32-chord circle and a cross, each with its cable from a junction), whose
// closed loops it finds over the whole segment graph.
void time_rule_without_references() {
  std::vector<double> v;
  const int lamps = 1000000 / 35;
  v.reserve(static_cast<std::size_t>(lamps) * 35 * kSegmentStride);
  const auto seg = [&v](double x1, double y1, double x2, double y2) { v.insert(v.end(), {x1, y1, x2, y2, 1, 1, 0}); };
  for (int k = 0; k < lamps; ++k) {
    const double x = 3000.0 * (k % 200), y = 3000.0 * (k / 200);
    for (int c = 0; c < 32; ++c) {
      const double a0 = c * 2 * M_PI / 32, a1 = (c + 1) * 2 * M_PI / 32;
      seg(x + 250 * std::cos(a0), y + 250 * std::sin(a0), x + 250 * std::cos(a1), y + 250 * std::sin(a1));
    }
    seg(x - 200, y, x + 200, y);
    seg(x, y - 200, x, y + 200);
    seg(x - 250, y, x - 1500, y - 1500);
  }
  const F64Array buf = F64Array::from_vector(std::move(v));
  takeoff::CableRunRule rule;
  const double t = median_ms([&] { rule = takeoff::cable_run_rule(buf, nullptr, {}, nullptr); });
  report("cable-run rule, no references", t,
         count(buf.size() / kSegmentStride) + " segments, median of " + count(rule.loops_measured) + " closed loops");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : platform::env_get("PLAN_LARGE").value_or("");
  int status = 0;
  if (!path.empty()) status = analyse(path);
  time_rule_without_references();
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path(ec) / ("bench_takeoff_fixtures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  for (const Fixture& f : kFixtures) {
    const auto file = dir / f.file;
    try {
      f.write(file);
    } catch (const std::exception& e) {
      std::printf("%s could not be written: %s\n", file.string().c_str(), e.what());
      status = 1;
      continue;
    }
    status |= analyse(file.string());
  }
  std::filesystem::remove_all(dir, ec);
  return status;
}
