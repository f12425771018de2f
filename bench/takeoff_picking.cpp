// Symbol and loose-line analyses on synthetic scenes sized past what real plans bring:
//   - shape clusters of 50,000 block references: under 300 block names, all anonymous with a
//     shape each, and all anonymous with shapes shared by copies; the pairing of every bucket
//     pair on 3,000 shapes for comparison;
//   - a box pick with 300 templates over 50,000 references (collect, group by block name, match
//     each group, plan its commit), for named templates and for anonymous ones of 300 shapes;
//   - loose-line components and signatures of 5,000,000 segments (the cable-run rule, the
//     components, dissolving and the signatures, as the install runs them).
// Each step is timed three times; the median is printed. Targets: clusters under 1 s, the box
// pick under 50 ms, components and signatures under 1.5 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cad_engine/drawing/shapes/line_buffer.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "cad_engine/takeoff/symbol_picking.h"
#include "cad_engine/takeoff/template_matching.h"
#include "platform/text_forms.h"
#include "bench_timing.h"

using namespace velkora;
using namespace velkora::takeoff;
using bench::median_ms;
using nlohmann::ordered_json;

namespace {

void report(const char* what, double ms, double target_ms, const std::string& extra = {}) {
  std::printf("%-46s %10s ms  (target %s ms) %s  %s\n", what, platform::format_fixed(ms, 1).c_str(),
              platform::format_fixed(target_ms, 0).c_str(), ms < target_ms ? "ok" : "OVER", extra.c_str());
}

std::string count(std::size_t n) { return platform::format_int_grouped(static_cast<std::int64_t>(n)); }

// A block shape like those of installation symbols: a few lines, circles and arcs, an aspect
// and lists of relative sizes.
BlockShapeFingerprint random_shape(std::mt19937_64& rng) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  const auto unit = [&rng] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
  BlockShapeFingerprint fp;
  fp.counts[FP_LINES] = pick(24);
  fp.counts[FP_CIRCLES] = pick(4);
  fp.counts[FP_ARCS] = pick(4);
  fp.counts[FP_POLYLINES] = pick(3);
  fp.counts[FP_TEXTS] = pick(2);
  fp.aspect = platform::round_to(0.25 + 4.0 * unit(), 4);
  for (int i = 0, n = pick(6); i < n; ++i) fp.radii.push_back(platform::round_to(unit() * 0.5, 5));
  for (int i = 0, n = 1 + pick(27); i < n; ++i) fp.lengths.push_back(platform::round_to(unit(), 5));
  for (int i = 0, n = 1 + pick(27); i < n; ++i) fp.angles.push_back(platform::round_to(unit(), 5));
  std::sort(fp.radii.begin(), fp.radii.end());
  std::sort(fp.lengths.begin(), fp.lengths.end());
  std::sort(fp.angles.begin(), fp.angles.end());
  return fp;
}

struct SymbolScene {
  std::vector<InsertRef> refs;
  FingerprintsByHandle fps;  // JSON form, shared per shape, as the scene keeps them
  HandleCentreMap centres;
};

// `n` references on a grid 10 units apart; `names` block names (0: all anonymous) and `shapes`
// distinct shapes, the k-th reference taking name k % names and shape k % shapes.
SymbolScene make_scene(std::size_t n, std::size_t names, std::size_t shapes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<JsonPtr> shape_json;
  for (std::size_t s = 0; s < shapes; ++s)
    shape_json.push_back(std::make_shared<const ordered_json>(fingerprint_to_jsonable(random_shape(rng))));
  SymbolScene sc;
  const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(n))) + 1;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string h = "H" + std::to_string(k);
    const double x = 10.0 * static_cast<double>(k % side), y = 10.0 * static_cast<double>(k / side);
    const std::size_t shape = names ? (k % names) % shapes : k % shapes;
    sc.refs.push_back({h, names ? "BLOK_" + std::to_string(k % names) : std::string(), x, y});
    sc.fps.emplace(h, shape_json[shape]);
    sc.centres.emplace(h, PointXY{x + 1.0, y + 1.0});
  }
  return sc;
}

void bench_clusters() {
  const struct {
    const char* what;
    std::size_t names, shapes;
  } cases[] = {
      {"clusters: 50,000 refs, 300 block names", 300, 300},
      {"clusters: 50,000 anonymous refs, own shapes", 0, 50000},
      {"clusters: 50,000 anonymous refs, 2,000 shapes", 0, 2000},
  };
  for (const auto& c : cases) {
    const SymbolScene sc = make_scene(50000, c.names, c.shapes, 5);
    SymbolClusters out;
    const double ms = median_ms([&] { out = build_symbol_clusters(sc.refs, sc.fps); });
    report(c.what, ms, 1000, count(out.clusters.size()) + " clusters");
  }
  // The pairing of every bucket pair, as it was, on 3,000 distinct shapes; the pruned one beside it.
  const SymbolScene sc = make_scene(3000, 0, 3000, 9);
  SymbolClusters every, pruned;
  const double t_every = median_ms([&] {
    every = build_symbol_clusters(sc.refs, sc.fps, nullptr, kClusterSimilarityThreshold, true, BucketPairing::every_pair);
  });
  const double t_pruned = median_ms([&] { pruned = build_symbol_clusters(sc.refs, sc.fps); });
  report("clusters: 3,000 shapes, every pair", t_every, 1000, count(every.clusters.size()) + " clusters");
  report("clusters: 3,000 shapes, pruned", t_pruned, 1000,
         std::string(every.clusters == pruned.clusters ? "same clusters" : "DIFFERENT clusters"));
}

void bench_box_pick() {
  const struct {
    const char* what;
    std::size_t names, shapes;
  } cases[] = {
      {"box pick: 300 templates of 10 names, 50,000 refs", 300, 300},
      {"box pick: 300 anonymous templates, 50,000 refs", 0, 5000},
  };
  for (const auto& c : cases) {
    SymbolScene sc = make_scene(50000, c.names, c.shapes, 13);
    const SymbolClusters clusters = build_symbol_clusters(sc.refs, sc.fps);
    auto refs = std::make_shared<const std::vector<InsertRef>>(sc.refs);
    SymbolSceneView view{refs, &sc.fps, &clusters.handle_to_cluster, &clusters.clusters, nullptr, nullptr};
    std::unique_ptr<TemplateMatcher> matcher;
    const double t_build = median_ms([&] { matcher = std::make_unique<TemplateMatcher>(view); });
    report("  template matcher of the scene (once per install)", t_build, 1000,
           count(matcher->distinct_fingerprints()) + " distinct fingerprints");
    // A box over the first rows: 300 references; for the named case, of ten block names only.
    std::vector<InsertRef> boxed_refs;
    if (c.names) {
      for (const InsertRef& r : sc.refs)
        if (boxed_refs.size() < 300 && (std::stoul(r.block.substr(5)) % 30) == 0) boxed_refs.push_back(r);
      // Place them inside one box by their centres.
      for (std::size_t i = 0; i < boxed_refs.size(); ++i) sc.centres[boxed_refs[i].handle] = {-1000.0 - i % 20, -1000.0 - i / 20};
    } else {
      for (std::size_t i = 0; i < 300; ++i) sc.centres[sc.refs[i].handle] = {-1000.0 - i % 20, -1000.0 - i / 20};
    }
    const RegionRect box = {-1030, -1030, -990, -990};
    std::size_t groups = 0, matched = 0;
    const double ms = median_ms([&] {
      const auto inside = _collect_inserts_in_rect(box, *refs, sc.centres);
      const auto by_block = group_by_block_name(inside);
      groups = by_block.size();
      matched = 0;
      for (const BlockGroup& g : by_block) {
        std::vector<std::string> handles;
        for (const InsertPickRef& r : g.refs) handles.push_back(r.handle);
        const auto matches = matcher->match(handles, nullptr);
        if (const auto plan = plan_symbol_commit(matches, g.block_name, sc.centres, *matcher)) matched += plan->handles.size();
      }
    });
    report(c.what, ms, 50, count(groups) + " groups, " + count(matched) + " symbols");
  }
}

void bench_components() {
  // One million floor sockets drawn as five loose lines each (a square and its diagonal), on a
  // grid; 5,000,000 segments.
  const std::size_t symbols = 1000000;
  std::vector<double> v;
  v.reserve(symbols * 5 * kSegmentStride);
  const std::size_t side = 1000;
  for (std::size_t k = 0; k < symbols; ++k) {
    const double x = 10.0 * static_cast<double>(k % side), y = 10.0 * static_cast<double>(k / side);
    const double s = 1.0 + 0.001 * static_cast<double>(k % 7);
    for (const auto& l : {std::array<double, 4>{0, 0, s, 0}, {s, 0, s, s}, {s, s, 0, s}, {0, s, 0, 0}, {0, 0, s, s}})
      v.insert(v.end(), {x + l[0], y + l[1], x + l[2], y + l[3], 1, 1, 1});
  }
  const F64Array buf = F64Array::from_vector(std::move(v));
  StringColumn layer_col;
  layer_col.table = {"SEMBOL"};
  layer_col.ids.assign(symbols * 5, 0);
  const auto layers = std::make_shared<const StringColumn>(std::move(layer_col));
  const std::vector<InsertRef> no_refs;
  ExplodedComponents comps;
  const double t_comps = median_ms([&] { comps = build_loose_line_components(buf, nullptr, layers, no_refs); });
  ComponentSignatures sigs;
  const double t_sigs = median_ms([&] { sigs = precompute_component_signatures(comps.components, buf); });
  report("components of 5,000,000 segments", t_comps, 1500, count(comps.components.size()) + " components");
  report("signatures of those components", t_sigs, 1500);
  report("components and signatures", t_comps + t_sigs, 1500);
}

}  // namespace

int main() {
  bench_clusters();
  bench_box_pick();
  bench_components();
  return 0;
}
