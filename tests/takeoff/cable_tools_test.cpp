// The cable tools' pure parts: unit choices, the region test, bucket picks, names and lengths of
// bucket groups and bundles, and lengths after a unit change.
#include <gtest/gtest.h>

#include "cad_engine/takeoff/cable_tools.h"
#include "platform/text_forms.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using Idx = std::vector<std::int64_t>;

TEST(CableTools, MetreFactorsOfTheUnitChoice) {
  const struct {
    const char* choice;
    const char* label;
    double factor;
  } cases[] = {
      {"mm", "m", 0.001}, {"cm", "mm", 0.01},     {"m", "", 1.0},          {"auto", "mm", 0.001},
      {"auto", " m ", 1.0}, {"auto", "birimsiz", 0.01}, {"auto", "\xE2\x80\x94", 0.01}, {"auto", "", 0.01},
      {"auto", "parsek", 0.01}, {"?", "inch", 0.0254},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + " " + c.label);
    EXPECT_EQ(metre_factor_for_choice(c.choice, c.label), c.factor);
  }
}

// Segments 0-2: loose lines of "Kablo" in red at (0,0)-(2500,0), (2500,0)-(2500,1000) and far
// away (9000,9000)-(9100,9000); 3: a line of a block reference on the same layer and colour.
struct CableFixture {
  F64Array buf = test::flat7({{0, 0, 2500, 0, 1, 0, 0},
                              {2500, 0, 2500, 1000, 1, 0, 0},
                              {9000, 9000, 9100, 9000, 1, 0, 0},
                              {10, 10, 20, 10, 0.98, 0.02, 0}});
  StringColumnPtr layers = test::column({" Kablo ", "KABLO", "kablo", "Kablo"});
  StringColumnPtr handles = test::column({"", "", "", "INS"});
  CableIndex index = build_cable_index(buf, layers, handles);
};

TEST(CableTools, BucketPicksAndTheRegion) {
  const CableFixture f;
  using O = BucketPick::Outcome;
  EXPECT_EQ(pick_cable_bucket(f.buf, f.layers, nullptr, 0, std::nullopt).outcome, O::no_index);
  EXPECT_EQ(pick_cable_bucket(f.buf, nullptr, &f.index, 0, std::nullopt).outcome, O::no_layers);
  EXPECT_EQ(pick_cable_bucket(f.buf, f.layers, &f.index, 7, std::nullopt).outcome, O::no_signature);
  const CableIndex empty;
  EXPECT_EQ(pick_cable_bucket(f.buf, f.layers, &empty, 0, std::nullopt).outcome, O::no_bucket);

  // A click on the block reference's own line collects the loose lines of its key.
  const BucketPick all = pick_cable_bucket(f.buf, f.layers, &f.index, 3, std::nullopt);
  ASSERT_EQ(all.outcome, O::commit);
  EXPECT_EQ(all.indices, (Idx{0, 1, 2}));
  // A region drawn from its top-right corner keeps the lines wholly inside it.
  const BucketPick near = pick_cable_bucket(f.buf, f.layers, &f.index, 0, RegionRect{2500, 1000, 0, 0});
  ASSERT_EQ(near.outcome, O::commit);
  EXPECT_EQ(near.indices, (Idx{0, 1}));
  EXPECT_EQ(pick_cable_bucket(f.buf, f.layers, &f.index, 0, RegionRect{100, 100, 200, 200}).outcome, O::outside_region);

  EXPECT_TRUE(_segment_in_region(f.buf, 0, std::nullopt));
  EXPECT_TRUE(_segment_in_region(f.buf, 1, RegionRect{2500, 1000, 0, 0}));  // borders included
  EXPECT_FALSE(_segment_in_region(f.buf, 2, RegionRect{2500, 1000, 0, 0}));
  EXPECT_FALSE(_segment_in_region(f.buf, 4, RegionRect{0, 0, 1, 1}));
  EXPECT_FALSE(_segment_in_region(nullptr, 0, RegionRect{0, 0, 1, 1}));
}

TEST(CableTools, BucketGroupsInMetresByTheUnit) {
  const CableFixture f;
  const BucketPick pick = pick_cable_bucket(f.buf, f.layers, &f.index, 0, std::nullopt);
  const Idx first = {0};
  CableBucketGroup g = describe_cable_bucket(pick.key, first, f.buf, f.layers, metre_factor_for_choice("auto", "mm"));
  EXPECT_EQ(g.name, "Kablo · Kablo · (255,0,0)");
  EXPECT_EQ(g.length_raw, 2500.0);
  EXPECT_EQ(platform::format_fixed(g.length_m, 2), "2.50");
  EXPECT_EQ(cable_bucket_status(g, 1), "Kablo eklendi: Kablo · 1 segment · 2.50 m");
  g = describe_cable_bucket(pick.key, first, f.buf, f.layers, metre_factor_for_choice("cm", "mm"));
  EXPECT_EQ(cable_bucket_status(g, 1), "Kablo eklendi: Kablo · 1 segment · 25.00 m");
  // The key's layer when the first index has no layer name.
  const Idx outside = {40};
  EXPECT_EQ(describe_cable_bucket(pick.key, outside, f.buf, f.layers, 1.0).shown_layer, "kablo");
}

TEST(CableTools, BundlesAndUnitChanges) {
  EXPECT_EQ(active_bundle_name("  "), "Kablo");
  EXPECT_EQ(active_bundle_name(" Aydınlatma "), "Aydınlatma");
  EXPECT_EQ(bundle_group_name("Kablo", 3), "Kablo · 3 çizgi");
  EXPECT_EQ(with_segment({5, 2}, 3), (Idx{2, 3, 5}));
  EXPECT_EQ(with_segment({2, 3}, 3), (Idx{2, 3}));
  EXPECT_EQ(without_segment({2, 3, 5}, 3), (Idx{2, 5}));

  EXPECT_EQ(length_m_for_unit({true, 2500.0}, 0.01), 25.0);
  EXPECT_FALSE(length_m_for_unit({true, std::nullopt}, 0.01));  // restored without a number: skipped
  EXPECT_FALSE(length_m_for_unit({false, 2500.0}, 0.01));
}

}  // namespace
}  // namespace velkora::takeoff
