// Cable buckets of small scenes, the colour and layer keys, metre factors and lengths.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/fixture_drawing.h"
#include "cad_engine/drawing/load/dxf_worker.h"
#include "cad_engine/drawing/segment_kind.h"
#include "cad_engine/takeoff/cable_index.h"
#include "cad_engine/takeoff/cable_tools.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using test::column;
using test::flat7;

TEST(CableIndex, ColourLevelsRoundHalvesUpAndClamp) {
  const struct {
    double channel;
    int level;
  } cases[] = {{0.0, 0}, {0.9, 14}, {0.86, 13}, {1.0, 15}, {-0.2, 0}, {1.7, 15}, {0.5, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(cable_colour_level(c.channel), c.level);
  }
}

TEST(CableIndex, LayerKeysFoldCaseAndSpace) {
  EXPECT_EQ(cable_layer_key(" KABLO "), "kablo");
  EXPECT_EQ(cable_layer_key("Kablo"), "kablo");
  EXPECT_EQ(cable_layer_key(""), "0");
  EXPECT_EQ(cable_layer_key("   "), "");
  EXPECT_EQ(cable_layer_key("IŞIK"), "işik");  // full folding, not a Turkish locale
}

TEST(CableIndex, BucketsLooseSegmentsByLayerAndColour) {
  // 0, 2, 4: one cable on "Kablo" under three spellings, red at levels that reduce alike.
  // 1: same layer, blue. 3: produced by a block reference. 5: another layer.
  const F64Array buf = flat7({{0, 0, 1, 0, 1, 0, 0},
                              {0, 0, 1, 0, 0, 0, 1},
                              {1, 0, 2, 0, 0.98, 0.02, 0},
                              {5, 5, 6, 6, 1, 0, 0},
                              {2, 0, 3, 0, 1, 0, 0},
                              {0, 0, 0, 9, 1, 0, 0}});
  const auto layers = column({"Kablo", " KABLO ", "kablo", "Kablo", "KABLO", "Duvar"});
  const auto handles = column({"", "", "", "1F", "", ""});
  const CableIndex idx = build_cable_index(buf, layers, handles);
  ASSERT_EQ(idx.size(), 3u);
  const CableKey red{"kablo", {15, 0, 0}};
  ASSERT_TRUE(idx.count(red));
  EXPECT_EQ(idx.at(red), (SegIndexList{0, 2, 4}));
  EXPECT_EQ(idx.at((CableKey{"kablo", {0, 0, 15}})), (SegIndexList{1}));
  EXPECT_EQ(idx.at((CableKey{"duvar", {15, 0, 0}})), (SegIndexList{5}));

  // Without handles (or with a column of another length) every segment is loose.
  EXPECT_EQ(build_cable_index(buf, layers).at(red), (SegIndexList{0, 2, 3, 4}));
  EXPECT_EQ(build_cable_index(buf, layers, column({"", "1F"})).at(red), (SegIndexList{0, 2, 3, 4}));

  // The key of any segment, also one inside a block reference.
  EXPECT_EQ(segment_signature(buf, layers, 3), red);
  EXPECT_FALSE(segment_signature(buf, layers, -1));
  EXPECT_FALSE(segment_signature(buf, layers, 6));
  EXPECT_FALSE(segment_signature(buf, column({"a", "b"}), 2));
  EXPECT_FALSE(segment_signature(F64Array::from_vector({}), layers, 0));
}

TEST(CableIndex, TextPointsAndFillOutlinesAreNoCable) {
  // One red layer: a line, a glyph segment, a point's arm, a hatch edge, another line.
  const F64Array buf = flat7({{0, 0, 1, 0, 1, 0, 0},
                              {0, 1, 1, 1, 1, 0, 0},
                              {2, 0, 3, 0, 1, 0, 0},
                              {4, 0, 5, 0, 1, 0, 0},
                              {6, 0, 7, 0, 1, 0, 0}});
  const auto layers = column({"Kablo", "Kablo", "Kablo", "Kablo", "Kablo"});
  const CableKey red{"kablo", {15, 0, 0}};
  const U8Array kinds = U8Array::from_vector({SEGMENT_LINE_WORK, SEGMENT_TEXT, SEGMENT_POINT, SEGMENT_FILL,
                                              SEGMENT_LINE_WORK});
  EXPECT_EQ(build_cable_index(buf, layers, nullptr, kinds).at(red), (SegIndexList{0, 4}));
  // Many layers take the other sorting road; the kinds hold there too.
  std::vector<double> v;
  std::vector<std::string> names;
  std::vector<std::uint8_t> many_kinds;
  for (int i = 0; i < 9000; ++i) {
    v.insert(v.end(), {0, 0, 1, 0, 1, 0, 0});
    names.push_back("L" + std::to_string(i % 4500));
    many_kinds.push_back(i < 4500 ? SEGMENT_LINE_WORK : SEGMENT_TEXT);
  }
  const CableIndex many = build_cable_index(F64Array::from_vector(v), column(names), nullptr,
                                            U8Array::from_vector(many_kinds));
  EXPECT_EQ(many.size(), 4500u);
  EXPECT_EQ(many.at((CableKey{"l0", {15, 0, 0}})), (SegIndexList{0}));
  // Without kinds, or with a list of another length, every segment is line work.
  for (const U8Array& none : {U8Array(), U8Array::from_vector({SEGMENT_TEXT, SEGMENT_TEXT})})
    EXPECT_EQ(build_cable_index(buf, layers, nullptr, none).at(red), (SegIndexList{0, 1, 2, 3, 4}));
}

// The cable of a loaded drawing, measured as the cable tools measure a bucket: the labels,
// point crosses and filled dots on the cable's own layer stay in the scene but add no metres.
TEST(CableIndex, ALoadedCableMeasuresItsLinesOnly) {
  test::TempDir dir;
  DxfLoadOptions opts;
  opts.print_summary = false;
  opts.glyph_text = true;
  const DxfLoadResult r = run_dxf_load(test::write_labelled_cable_dxf(dir.path()).string(), opts, {}).result;
  const std::size_t n = r.line_buf->size() / 7;
  ASSERT_TRUE(r.kinds);
  ASSERT_EQ(r.kinds->size(), n);
  // Ten lines and ten labels, crosses and dots, one note and one arrow: all drawn.
  EXPECT_GT(n, 10u + 10 * (2 + 4) + 3);
  const CableIndex cables = build_cable_index(r.line_buf, r.layers, r.tags.handles, r.kinds);
  ASSERT_EQ(cables.size(), 1u);
  const auto& [key, bucket] = *cables.begin();
  EXPECT_EQ(bucket.size(), 10u);
  const std::vector<std::int64_t> indices(bucket.begin(), bucket.end());
  const double factor = metre_factor_for_choice("auto", r.unit_label);
  EXPECT_DOUBLE_EQ(factor, 0.01);
  // 10 lines x 500 cm x 0.01 m/cm.
  EXPECT_NEAR(describe_cable_bucket(key, indices, r.line_buf, r.layers, factor).length_m, 50.00, 1e-9);
}

TEST(CableIndex, UnusableInputsGiveAnEmptyIndex) {
  const F64Array buf = flat7({{0, 0, 1, 0}, {1, 0, 2, 0}});
  EXPECT_TRUE(build_cable_index(nullptr, column({"a", "a"})).empty());
  EXPECT_TRUE(build_cable_index(F64Array::from_vector({1, 2, 3, 4, 5, 6, 7, 8}), column({"a"})).empty());
  EXPECT_TRUE(build_cable_index(buf, nullptr).empty());
  EXPECT_TRUE(build_cable_index(buf, column({"a"})).empty());
  EXPECT_TRUE(build_cable_index(buf, column({"a", "a"}), column({"H1", "H2"})).empty());  // all in blocks
}

TEST(CableIndex, ManyLayersFallBackToAComparisonSortWithTheSameResult) {
  // Enough distinct layers that the counting table would be too large; order must stay stable.
  std::vector<double> v;
  std::vector<std::string> names;
  for (int i = 0; i < 9000; ++i) {
    v.insert(v.end(), {0, 0, 1, 0, i < 4500 ? 0.0 : 1.0, 0, 0});
    names.push_back("L" + std::to_string(i % 4500));
  }
  const CableIndex idx = build_cable_index(F64Array::from_vector(v), column(names));
  std::size_t total = 0;
  for (const auto& [key, members] : idx) {
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
    total += members.size();
  }
  EXPECT_EQ(total, 9000u);
  // Segments 0 and 4500 share layer L0 but not the colour.
  EXPECT_EQ(idx.at((CableKey{"l0", {0, 0, 0}})), (SegIndexList{0}));
  EXPECT_EQ(idx.at((CableKey{"l0", {15, 0, 0}})), (SegIndexList{4500}));
  EXPECT_EQ(idx.size(), 9000u);
}

TEST(CableIndex, MetresPerUnitForEveryLabel) {
  const struct {
    const char* label;
    double metres;
  } cases[] = {
      {"mm", 0.001}, {"MM", 0.001}, {" cm ", 0.01}, {"dm", 0.1}, {"m", 1.0}, {"dam", 10.0}, {"hm", 100.0},
      {"km", 1000.0}, {"inch", 0.0254}, {"feet", 0.3048}, {"yard", 0.9144}, {"mile", 1609.344},
      {"US survey feet", 0.30480061}, {"US survey inch", 0.0254000508}, {"US survey yard", 0.9144018288},
      {"US survey mile", 1609.347219}, {"microinch", 2.54e-08}, {"mil", 2.54e-05},
      {"\xC2\xB5m", 1e-06},  // micro sign
      {"\xCE\xBCm", 1e-06},  // Greek small mu folds alike
      {"nm", 1e-09}, {"\xC3\x85", 1e-10}, {"\xC3\xA5", 1e-10}, {"AU", 149597870700.0}, {"au", 149597870700.0},
      {"", 0.01}, {"birimsiz", 0.01}, {"\xE2\x80\x94", 0.01}, {"Gm", 0.01}, {"parsek", 0.01},
      {"\xC4\xB1\xC5\x9F\xC4\xB1k y\xC4\xB1l\xC4\xB1", 0.01}, {"kod 99", 0.01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(insunits_label_to_meter(c.label), c.metres);
  }
}

TEST(CableIndex, TotalLengthDropsIndicesOutsideAndCountsRepeats) {
  const F64Array buf = flat7({{0, 0, 3, 4}, {1, 1, 1, 3}});
  const std::vector<std::int64_t> idx = {0, 1, 1, -1, 2};
  EXPECT_DOUBLE_EQ(cable_total_length_raw(buf, idx), 9.0);
  EXPECT_DOUBLE_EQ(cable_total_length_raw(buf, SegIndexList{0, 1, 1, 2}), 9.0);  // a bucket as the index holds it
  EXPECT_EQ(cable_total_length_raw(buf, std::vector<std::int64_t>{}), 0.0);
  EXPECT_EQ(cable_total_length_raw(nullptr, idx), 0.0);
}

}  // namespace
}  // namespace velkora::takeoff
