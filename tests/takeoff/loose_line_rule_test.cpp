// Which loose segments are cable runs and which components are too large to be symbols, on
// drawings read from DXF at several drawing units; noise layers; cached components checked
// against the scene; signatures of extreme figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "dxf_writer/dxf_writer.h"
#include "scene_builders.h"
#include "support/takeoff_fixtures.h"
#include "support/temp_dir.h"

namespace velkora::takeoff {
namespace {

using dxf::EntityStyle;
using dxf::LwVertex;
using test::column;
using test::flat7;

TEST(LooseLineRule, NoiseLayers) {
  const struct {
    const char* layer;
    bool noise;
  } cases[] = {{"0", true},           {"", true},           {"  ", true},      {"YAZI", true},
               {"Yazı-1", true},      {"A-TEXT", true},     {"ÖLÇÜ", true},    {"olcu", true},
               {"DIMS", true},        {"Defpoints", true},  {"etiket_label", true},
               {"METİN", true},       {"Metin_2", true},    {"METIN", true},   {"İŞARET", false},
               {"PRIZ", false},       {"SEMBOL", false},    {"KABLO_AYD", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(_layer_is_noise(c.layer), c.noise);
  }
}

enum class RunShape { polyline, zigzag, zigzag_touching };

// Five unit squares drawn as loose lines 50 units apart and a cable run: a 100-unit polyline of
// two pieces that starts at a corner of the first square, or a zigzag of 120 pieces of about one
// unit each, starting beside the first square or at its corner. `lamps` block references of a
// 2 x 2 lamp give the drawing its own symbol size.
std::filesystem::path write_plan(const std::filesystem::path& dir, int insunits, RunShape run, int lamps) {
  dxf::DxfWriter w(dxf::DxfVersion::R2000);
  w.set_insunits(insunits);
  w.add_layer("SEMBOL");
  w.add_layer("KABLO");
  w.add_layer("LAMBA");
  w.begin_block("LAMBA");
  w.lwpolyline({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, true, EntityStyle::on("0"));
  w.end_block();
  for (int k = 0; k < 5; ++k) {
    const double x = 50.0 * k;
    w.lwpolyline({{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}, true, EntityStyle::on("SEMBOL"));
  }
  if (run == RunShape::polyline) {
    w.lwpolyline({{1, 1}, {1, 41}, {61, 41}}, false, EntityStyle::on("KABLO"));
  } else {
    const double y0 = run == RunShape::zigzag_touching ? 1.0 : 3.0;
    std::vector<LwVertex> v;
    for (int i = 0; i <= 120; ++i) v.push_back({1.0 + i * 0.6, y0 + (i % 2) * 0.8});
    w.lwpolyline(v, false, EntityStyle::on("KABLO"));
  }
  for (int i = 0; i < lamps; ++i) w.insert("LAMBA", {10.0 + 20.0 * i, 80, 0}, {}, EntityStyle::on("LAMBA"));
  const auto p = dir / ("plan_" + std::to_string(insunits) + "_" + std::to_string(static_cast<int>(run)) + "_" +
                        std::to_string(lamps) + ".dxf");
  w.save(p);
  return p;
}

DxfLoadResult load(const std::filesystem::path& p) {
  DxfLoadOptions opts;
  opts.print_summary = false;
  return run_dxf_load(p.string(), opts, {}).result;
}

TEST(LooseLineRule, SquaresStayComponentsAndRunsJoinNone) {
  test::TempDir dir;
  // Without references the run length is twice the diagonal of the squares (the drawing's closed
  // loops), with ten lamps twice the lamps' diagonal; no drawing unit changes the outcome (0:
  // none, 6: metres, 4: millimetres).
  for (const int lamps : {0, 10}) {
    for (const RunShape run : {RunShape::polyline, RunShape::zigzag}) {
      for (const int insunits : {0, 6, 4}) {
        SCOPED_TRACE(testing::Message() << "lamps " << lamps << " run " << static_cast<int>(run) << " units " << insunits);
        const DxfLoadResult r = load(write_plan(dir.path(), insunits, run, lamps));
        ASSERT_TRUE(r.line_buf && r.layers && r.tags.handles && r.inserts);
        const CableRunRule rule = cable_run_rule(r.line_buf, r.tags.handles, *r.inserts);
        EXPECT_EQ(rule.from_references, lamps >= 10);
        EXPECT_NEAR(rule.symbol_size, lamps >= 10 ? std::sqrt(8.0) : std::sqrt(2.0), 1e-9);
        const ExplodedComponents e = build_loose_line_components(r.line_buf, r.tags.handles, r.layers, *r.inserts);
        ASSERT_TRUE(e.cid_per_seg);
        ASSERT_EQ(e.components.size(), 5u);
        for (std::size_t k = 0; k < 5; ++k) {
          EXPECT_EQ(e.components.ids[k], static_cast<std::int32_t>(k));
          const auto members = e.components.members_at(k);
          ASSERT_EQ(members.size(), 4u);
          for (std::int64_t i : members) EXPECT_EQ(r.layers->at(static_cast<std::size_t>(i)), "SEMBOL");
        }
        const std::size_t n = r.line_buf->size() / 7;
        for (std::size_t i = 0; i < n; ++i)
          if (r.layers->at(i) == "KABLO") {
            EXPECT_EQ((*e.cid_per_seg)[i], -1) << i;
          }
        // The loose-line box treats the run as cable too, and the squares as no cable.
        const auto cable = loose_cable_run_mask(r.line_buf, r.tags.handles, r.layers, e.cid_per_seg);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(cable[i] != 0, r.layers->at(i) == "KABLO") << i;
      }
    }
  }
}

TEST(LooseLineRule, ExplodedLampsOnPlansOfAnySizeAreComponents) {
  // Twelve lamps of 500 mm drawn as loose geometry (a circle, a cross inside it) with a cable
  // from the junction point to each: without references, the circles (flattened chords in a box
  // of 500 x 500, a diagonal of 707 mm) give the symbol size, so runs are longer than 1414 mm
  // and every cable piece (the shortest 1625 mm) is one. Each lamp gives its circle and its two
  // cross lines as components; the first circle finds all twelve. The plan's outline is a loop
  // as large as the plan and witnesses nothing.
  for (const double width : {15.0, 30.0, 60.0}) {
    SCOPED_TRACE(width);
    test::TempDir dir;
    const auto path = dir / "lamps.dxf";
    test::write_lamp_plan(path, width, width * 2.0 / 3.0);
    const DxfLoadResult r = load(path);
    ASSERT_TRUE(r.line_buf && r.layers && r.tags.handles && r.inserts);
    const CableRunRule rule = cable_run_rule(r.line_buf, r.tags.handles, *r.inserts, r.layers);
    EXPECT_FALSE(rule.from_references);
    EXPECT_TRUE(rule.from_loops);
    EXPECT_EQ(rule.loops_measured, 12u);
    EXPECT_NEAR(rule.symbol_size, 500.0 * std::sqrt(2.0), 2.0);

    const ExplodedComponents e = build_loose_line_components(r.line_buf, r.tags.handles, r.layers, *r.inserts);
    ASSERT_TRUE(e.cid_per_seg);
    std::vector<std::int32_t> circles;
    std::size_t lamp_components = 0;
    for (std::size_t k = 0; k < e.components.size(); ++k) {
      const auto members = e.components.members_at(k);
      const std::string& layer = r.layers->at(static_cast<std::size_t>(members.front()));
      EXPECT_EQ(layer, "AYDINLATMA");
      ++lamp_components;
      if (members.size() > 2) circles.push_back(e.components.ids[k]);
    }
    EXPECT_EQ(lamp_components, 36u);
    ASSERT_EQ(circles.size(), 12u);
    const std::size_t n = r.line_buf->size() / 7;
    for (std::size_t i = 0; i < n; ++i)
      if (r.layers->at(i) != "AYDINLATMA") {
        EXPECT_EQ((*e.cid_per_seg)[i], -1) << i;
      }
    const ComponentSignatures sigs = precompute_component_signatures(e.components, r.line_buf);
    const auto similar = find_similar_components(*sigs.find(circles.front()), e.components, r.line_buf,
                                                 kComponentSimilarityThreshold, std::nullopt, &sigs);
    EXPECT_EQ(similar.size(), 12u);
  }
}

TEST(LooseLineRule, TheLettersOfLabelsWitnessNoSymbolSize) {
  // The lamps' names stand on the lamps' layer. Their letters (glyph outlines, or placeholder
  // boxes) are closed loops of about 100 mm, more of them than there are lamps: taken as
  // witnesses they would put the symbol size near a letter's and cut the lamps' 400 mm crosses
  // as cable runs. Only line work witnesses: the size stays the circles' 707 mm.
  test::TempDir dir;
  const auto path = dir / "lamps.dxf";
  test::write_lamp_plan(path, 15, 10, true);
  const DxfLoadResult r = load(path);
  ASSERT_TRUE(r.line_buf && r.layers && r.tags.handles && r.inserts && r.kinds);
  const CableRunRule rule = cable_run_rule(r.line_buf, r.tags.handles, *r.inserts, r.layers, r.kinds);
  EXPECT_TRUE(rule.from_loops);
  EXPECT_EQ(rule.loops_measured, 12u);
  EXPECT_NEAR(rule.symbol_size, 500.0 * std::sqrt(2.0), 2.0);

  const ExplodedComponents e = build_loose_line_components(r.line_buf, r.tags.handles, r.layers, *r.inserts, r.kinds);
  ASSERT_TRUE(e.cid_per_seg);
  const std::size_t n = r.line_buf->size() / 7;
  std::size_t crosses = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double* s = r.line_buf->data() + i * 7;
    const double len = std::hypot(s[2] - s[0], s[3] - s[1]);
    if (r.layers->at(i) == "AYDINLATMA" && (*r.kinds)[i] == 0 && std::abs(len - 400.0) < 1e-6) {
      ++crosses;
      EXPECT_GE((*e.cid_per_seg)[i], 0) << "cross line " << i << " taken as a cable run";
    }
  }
  EXPECT_EQ(crosses, 24u);
}

TEST(LooseLineRule, OnlyLooseLineWorkOffNoiseLayersWitnessesLoops) {
  // Three loose unit squares witness a size of sqrt(2); five squares of side 10 beside them
  // would make it sqrt(200) were they witnesses, but each case keeps them out: drawn by block
  // references (too few to measure), on a noise layer, drawn as text, or only lines drawn twice
  // (there and back), which close no loop. The frame around them all is too large to count.
  enum class Big { reference, noise_layer, text, doubled };
  for (const Big big : {Big::reference, Big::noise_layer, Big::text, Big::doubled}) {
    SCOPED_TRACE(static_cast<int>(big));
    std::vector<double> v;
    std::vector<std::string> layers, handles;
    std::vector<std::uint8_t> kinds;
    const auto seg = [&](double x1, double y1, double x2, double y2, const std::string& layer,
                         const std::string& handle, std::uint8_t kind) {
      v.insert(v.end(), {x1, y1, x2, y2, 1, 1, 1});
      layers.push_back(layer);
      handles.push_back(handle);
      kinds.push_back(kind);
    };
    const auto square = [&](double x, double side, const std::string& layer, const std::string& handle,
                            std::uint8_t kind) {
      seg(x, 0, x + side, 0, layer, handle, kind);
      seg(x + side, 0, x + side, side, layer, handle, kind);
      seg(x + side, side, x, side, layer, handle, kind);
      seg(x, side, x, 0, layer, handle, kind);
    };
    for (int k = 0; k < 3; ++k) square(50.0 * k, 1.0, "SEMBOL", "", SEGMENT_LINE_WORK);
    for (int k = 0; k < 5; ++k) {
      const double x = 200.0 + 50.0 * k;
      switch (big) {
        case Big::reference: square(x, 10.0, "SEMBOL", "R" + std::to_string(k), SEGMENT_LINE_WORK); break;
        case Big::noise_layer: square(x, 10.0, "YAZI", "", SEGMENT_LINE_WORK); break;
        case Big::text: square(x, 10.0, "SEMBOL", "", SEGMENT_TEXT); break;
        case Big::doubled:
          seg(x, 0, x + 10, 0, "SEMBOL", "", SEGMENT_LINE_WORK);
          seg(x + 10, 0, x, 0, "SEMBOL", "", SEGMENT_LINE_WORK);
          break;
      }
    }
    seg(-100, -100, 500, -100, "CERCEVE", "", SEGMENT_LINE_WORK);
    seg(500, -100, 500, 100, "CERCEVE", "", SEGMENT_LINE_WORK);
    seg(500, 100, -100, 100, "CERCEVE", "", SEGMENT_LINE_WORK);
    seg(-100, 100, -100, -100, "CERCEVE", "", SEGMENT_LINE_WORK);
    const CableRunRule rule = cable_run_rule(F64Array::from_vector(std::move(v)), column(handles), {},
                                             column(layers), U8Array::from_vector(kinds));
    EXPECT_TRUE(rule.from_loops);
    EXPECT_EQ(rule.loops_measured, 3u);
    EXPECT_NEAR(rule.symbol_size, std::sqrt(2.0), 1e-9);
  }
}

TEST(LooseLineRule, AShortPieceRunTakesTheSymbolItTouchesAlong) {
  // Pieces shorter than a run chain up with the square at their start; the whole component is
  // too large for a symbol and goes, that square with it, rather than standing as a false copy.
  test::TempDir dir;
  const DxfLoadResult r = load(write_plan(dir.path(), 4, RunShape::zigzag_touching, 0));
  const ExplodedComponents e = build_loose_line_components(r.line_buf, r.tags.handles, r.layers, *r.inserts);
  ASSERT_EQ(e.components.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(e.components.members_at(k).size(), 4u);
}

TEST(LooseLineRule, OversizedComponentsAreDissolvedAndIdsRenumbered) {
  // Three components: a small square, a long chain of short pieces, another square.
  std::vector<test::Seg> segs = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
  for (int i = 0; i < 30; ++i) segs.push_back({10.0 + i, 0, 11.0 + i, 0});
  for (const test::Seg s : {test::Seg{100, 0, 101, 0}, {101, 0, 101, 1}, {101, 1, 100, 1}, {100, 1, 100, 0}}) segs.push_back(s);
  std::vector<double> v;
  for (const auto& s : segs) v.insert(v.end(), {s.x1, s.y1, s.x2, s.y2, 1, 1, 1});
  const F64Array buf = F64Array::from_vector(std::move(v));
  const std::vector<std::uint8_t> none;
  ASSERT_EQ(build_exploded_components(buf, nullptr, none).components.size(), 3u);

  CableRunRule rule;
  rule.max_component_diagonal = 3 * 2.0;  // a symbol size of 2
  const ExplodedComponents kept = build_exploded_components(buf, nullptr, none, rule.limits());
  ASSERT_EQ(kept.components.size(), 2u);
  EXPECT_EQ(kept.components.ids, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(std::vector<std::int64_t>(kept.components.members_at(1).begin(), kept.components.members_at(1).end()),
            (std::vector<std::int64_t>{34, 35, 36, 37}));
  EXPECT_EQ((*kept.cid_per_seg)[10], -1);
  EXPECT_EQ((*kept.cid_per_seg)[34], 1);
  EXPECT_TRUE(components_fit_scene(kept, segs.size()));

  // More than the segment limit dissolves a component however small its box.
  const auto with_segment_limit = [&](std::size_t max) {
    return build_exploded_components(buf, nullptr, none, ComponentLimits{1e9, max}).components.size();
  };
  EXPECT_EQ(with_segment_limit(29), 2u);
  EXPECT_EQ(with_segment_limit(30), 3u);
  // Everything dissolved: an id array of -1 and no components, still fitting the scene.
  const ExplodedComponents gone = build_exploded_components(buf, nullptr, none, ComponentLimits{0.5, 1000});
  EXPECT_TRUE(gone.components.empty());
  EXPECT_TRUE(components_fit_scene(gone, segs.size()));
}

TEST(LooseLineRule, CachedComponentsAreCheckedAgainstTheScene) {
  const auto make = [](std::vector<std::int32_t> cid, std::vector<std::int32_t> ids, SegIndexList offsets,
                       SegIndexList segments) {
    ExplodedComponents e;
    e.cid_per_seg = std::make_shared<const std::vector<std::int32_t>>(std::move(cid));
    e.components.ids = std::move(ids);
    e.components.offsets = std::move(offsets);
    e.components.segments = std::move(segments);
    return e;
  };
  const struct {
    const char* name;
    ExplodedComponents e;
    bool fits;
  } cases[] = {
      {"consistent", make({0, -1, 0, 1}, {0, 1}, {0, 2, 3}, {0, 2, 3}), true},
      {"id array of another length", make({0, -1, 0}, {0, 1}, {0, 2, 3}, {0, 2, 3}), false},
      {"index past the scene", make({0, -1, 0, 1}, {0, 1}, {0, 2, 3}, {0, 2, 4}), false},
      {"index of no scene", make({0, -1, 0, 1}, {0, 1}, {0, 2, 3}, {0, 2, std::numeric_limits<SegIndex>::max()}), false},
      {"segment listed under another id", make({0, -1, 1, 1}, {0, 1}, {0, 2, 3}, {0, 2, 3}), false},
      {"segment with an id in no list", make({0, 0, 0, 1}, {0, 1}, {0, 2, 3}, {0, 2, 3}), false},
      {"id of no component", make({0, -1, 0, 7}, {0, 1}, {0, 2, 3}, {0, 2, 3}), false},
      {"id below -1", make({0, -2, 0, 1}, {0, 1}, {0, 2, 3}, {0, 2, 3}), false},
      {"list not ascending", make({0, -1, 0, 1}, {0, 1}, {0, 2, 3}, {2, 0, 3}), false},
      {"ids not ascending", make({1, -1, 1, 0}, {1, 0}, {0, 2, 3}, {0, 2, 3}), false},
      {"offsets that do not fit", make({0, -1, 0, 1}, {0, 1}, {0, 2, 5}, {0, 2, 3}), false},
      {"no id array", ExplodedComponents{nullptr, make({}, {0}, {0, 1}, {0}).components}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(components_fit_scene(c.e, 4), c.fits);
  }
}

TEST(LooseLineRule, SignaturesOfExtremeFiguresStayNumbers) {
  // Aspects beyond the 64-bit range, or infinite, are kept as reals instead of wrapping.
  const F64Array wide = flat7({{0, 0, 1e11, 0}, {0, 0, 1, 0}});
  const auto s1 = component_signature(wide, std::vector<std::int64_t>{0, 1});
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1->aspect, 1e20);
  const F64Array huge = flat7({{0, 0, 1e300, 0}});
  const auto s2 = component_signature(huge, std::vector<std::int64_t>{0});
  ASSERT_TRUE(s2);
  EXPECT_TRUE(std::isinf(s2->aspect));
}

}  // namespace
}  // namespace velkora::takeoff
