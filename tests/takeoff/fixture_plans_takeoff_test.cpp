// Takeoff numbers of small plans as a user loads them: wide drawings in millimetres, plans at
// survey coordinates with a stray entity, arcs in drawings in metres, and damaged drawings whose
// block references repeat a handle. Expected metres and counts are worked out by hand from the
// drawings (tests/support/takeoff_fixtures.h).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <set>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/load/geometry_path.h"
#include "cad_engine/drawing/shapes/symbol_fingerprint.h"
#include "cad_engine/dxf/reader.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/cable_tools.h"
#include "cad_engine/takeoff/symbol_clusters.h"
#include "cad_engine/takeoff/template_matching.h"
#include "support/takeoff_fixtures.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace velkora::takeoff {
namespace {

DxfLoadResult load(const std::filesystem::path& p) {
  DxfLoadOptions opts;
  opts.print_summary = false;
  return run_dxf_load(p.string(), opts, {}).result;
}

// Cable metres of a layer's buckets, as the cable tools measure them (the drawing's unit factor);
// -1 when the layer has none.
double metres_on(const DxfLoadResult& r, const std::string& layer) {
  const CableIndex cables = build_cable_index(r.line_buf, r.layers, r.tags.handles);
  const double factor = metre_factor_for_choice("auto", r.unit_label);
  double sum = -1.0;
  for (const auto& [key, idx] : cables)
    if (key.layer == cable_layer_key(layer)) sum = std::max(sum, 0.0) + cable_total_length_raw(r.line_buf, idx) * factor;
  return sum;
}

std::vector<std::string> warnings(const DxfLoadResult& r) {
  std::vector<std::string> out;
  if (r.load_report && r.load_report->contains("warnings"))
    for (const auto& w : (*r.load_report)["warnings"]) out.push_back(w.get<std::string>());
  return out;
}

bool any_starts_with(const std::vector<std::string>& texts, const std::string& prefix) {
  for (const auto& t : texts)
    if (t.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(FixturePlans, AWideHallInMillimetresKeepsItsEnds) {
  // 130 x 40 m about its centre reaches 65000 units: every segment is the hall itself. Before,
  // everything beyond 50000 went: the walls (all four reach the ends), four of the thirteen
  // cable pieces and the column.
  test::TempDir dir;
  test::write_wide_hall(dir / "hall.dxf");
  const DxfLoadResult r = load(dir / "hall.dxf");
  ASSERT_TRUE(r.line_buf && r.fill_buf);
  EXPECT_EQ(r.line_buf->size() / 7, 21u);
  EXPECT_EQ(r.fill_buf->size() / 9, 2u);
  EXPECT_DOUBLE_EQ(r.origin_x, 65000.0);
  EXPECT_DOUBLE_EQ(r.origin_y, 20000.0);
  EXPECT_FALSE(any_starts_with(warnings(r), "normalize:"));
  EXPECT_NEAR(metres_on(r, "KABLO"), 130.0, 1e-9);
  EXPECT_NEAR(metres_on(r, "DUVAR"), 340.0, 1e-9);  // 2 x 130 + 2 x 40
  // The column's outline: its four 0.4 m edges.
  EXPECT_NEAR(metres_on(r, "KOLON"), 1.6, 1e-9);
}

TEST(FixturePlans, AStrayEntityNearTheOriginOfASurveyPlanStillGoes) {
  test::TempDir dir;
  test::write_survey_plan_with_stray(dir / "survey.dxf");
  const DxfLoadResult r = load(dir / "survey.dxf");
  ASSERT_TRUE(r.line_buf);
  EXPECT_EQ(r.line_buf->size() / 7, 99u);
  // The plan's own box: 90 m x 10 m from (3,500 km, 4,400 km), centred.
  EXPECT_DOUBLE_EQ(r.origin_x, 3500000000.0 + 45000.0);
  EXPECT_DOUBLE_EQ(r.origin_y, 4400000000.0 + 5000.0);
  const auto w = warnings(r);
  EXPECT_TRUE(any_starts_with(w, "normalize: MAD-merkez kullanıldı (99/100 normal segment)"));
  EXPECT_TRUE(any_starts_with(w, "normalize: 1 uzak segment sahneden çıkarıldı — DXF'in çoğunluğundan çok uzaktaki "
                                 "entity'ler (CBS/UTM artığı). 99 normal segment kalan."));
  EXPECT_NEAR(metres_on(r, "KABLO"), 990.0, 1e-6);
}

TEST(FixturePlans, ArcsOfADrawingInMetresMeasureTrue) {
  // A quarter circle of radius 2 m and a 5 m line: pi + 5 = 8.1416 m. Chords within 2.8 mm of
  // the arc shorten it by at most 2/3 x 0.0028 / 2 of its length (0.1 %, 3 mm); flattened with
  // 0.28 units, two chords of 1.53 m gave 3.061 m.
  test::TempDir dir;
  test::write_metric_arc_cable(dir / "metres.dxf");
  const DxfLoadResult r = load(dir / "metres.dxf");
  ASSERT_EQ(r.unit_label, "m");
  const double metres = metres_on(r, "KABLO");
  EXPECT_LE(metres, M_PI + 5.0);
  EXPECT_GE(metres, M_PI + 5.0 - 0.003);
}

TEST(FixturePlans, DrawingsInMillimetresCentimetresAndWithoutUnitKeepTheirChords) {
  // The same quarter circle of 2 m in each unit loads exactly the chords of the default 0.28.
  const struct {
    int insunits;
    double radius;
  } cases[] = {{4, 2000.0}, {5, 200.0}, {0, 200.0}, {6, 2.0}, {1, 78.74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.insunits);
    test::TempDir dir;
    dxf::DxfWriter w(dxf::DxfVersion::R2000);
    w.set_insunits(c.insunits);
    w.arc({0, 0, 0}, c.radius, 0.0, 90.0, dxf::EntityStyle::on("KABLO"));
    w.save(dir / "arc.dxf");
    const DxfLoadResult r = load(dir / "arc.dxf");
    ColoredSegmentColumns cols;
    GeometryLoadStats stats;
    colored_segments_from_doc(dxf::read_file(dir / "arc.dxf"), cols, stats, ExtractOptions{});
    const bool default_chords = c.insunits == 4 || c.insunits == 5 || c.insunits == 0;
    // In metres and inches the chord is 2.8 mm: 15 chords for the 2 m radius, not 2.
    EXPECT_EQ(r.line_buf->size() / 7 == cols.size(), default_chords) << r.line_buf->size() / 7 << " " << cols.size();
    if (default_chords) {
      ASSERT_EQ(r.line_buf->size(), cols.xyrgb.size());
      for (std::size_t i = 0; i < cols.xyrgb.size(); i += 7)
        for (std::size_t k = 0; k < 4; ++k)
          EXPECT_EQ((*r.line_buf)[i + k], cols.xyrgb[i + k] - (k % 2 ? r.origin_y : r.origin_x));
    }
  }
}

TEST(FixturePlans, ReferencesThatShareAHandleEachCount) {
  // Eight references of one block under five handles: each keeps an identity of its own, the
  // first of a handle the handle it was saved with.
  test::TempDir dir;
  test::write_repeated_handles(dir / "handles.dxf");
  const DxfLoadResult r = load(dir / "handles.dxf");
  ASSERT_TRUE(r.inserts && r.fingerprint_map && r.tags.handles);
  ASSERT_EQ(r.inserts->size(), 8u);
  std::set<std::string> handles;
  for (const InsertRef& ref : *r.inserts) handles.insert(ref.handle);
  EXPECT_EQ(handles.size(), 8u);
  for (std::size_t k : {0u, 2u, 5u, 6u, 7u}) EXPECT_EQ((*r.inserts)[k].handle, test::kRepeatedHandles[k]);
  // Each reference's segments carry its own handle: 8 handles on the segments, equally many each.
  std::map<std::string, std::size_t> per_handle;
  for (std::size_t i = 0; i < r.tags.handles->size(); ++i) ++per_handle[r.tags.handles->at(i)];
  ASSERT_EQ(per_handle.size(), 8u);
  for (const auto& [h, n] : per_handle) {
    EXPECT_TRUE(handles.count(h)) << h;
    EXPECT_EQ(n, per_handle.begin()->second) << h;
  }

  // The symbol tools find all eight: one shape cluster, and the matcher from the first.
  FingerprintsByHandle fps;
  for (const auto& [h, fp] : r.fingerprint_map->entries)
    if (const auto parsed = fingerprint_from_jsonable(*fp); parsed && !parsed->is_degenerate()) fps.emplace(h, fp);
  const SymbolClusters clusters = build_symbol_clusters(*r.inserts, fps);
  ASSERT_EQ(clusters.clusters.size(), 1u);
  EXPECT_EQ(clusters.clusters[0].size(), 8u);
  std::unordered_map<std::string, SegIndexList> segs;
  for (std::size_t i = 0; i < r.tags.handles->size(); ++i)
    segs[r.tags.handles->at(i)].push_back(static_cast<SegIndex>(i));
  SymbolSceneView view{r.inserts, &fps, &clusters.handle_to_cluster, &clusters.clusters, r.line_buf, &segs};
  TemplateMatcher matcher(view);
  EXPECT_EQ(matcher.match({"F00"}, nullptr).size(), 8u);
}

TEST(FixturePlans, TheCorpusDrawingWithRepeatedHandlesKeepsItsProducersApart) {
  // Its tables and TEXT entities repeat handles, which stay as they are (texts name no geometry
  // of their own); its seven dimensions each keep a handle of their own, and the drawing loads.
  const auto path = test::corpus_dir() / "duplicate_handles.dxf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not found";
  const dxf::Document doc = dxf::read_file(path);
  std::set<std::string> producers;
  std::size_t dimensions = 0;
  for (const dxf::Layout& l : doc.layouts)
    for (const dxf::Entity& e : l.entities)
      if (e.kind == dxf::EntityKind::Dimension || e.kind == dxf::EntityKind::Insert) {
        ++dimensions;
        EXPECT_TRUE(producers.insert(e.handle).second) << e.handle;
      }
  EXPECT_EQ(dimensions, 7u);
  const DxfLoadResult r = load(path);
  ASSERT_TRUE(r.line_buf);
  EXPECT_GT(r.line_buf->size() / 7, 111u);
}

}  // namespace
}  // namespace velkora::takeoff
