// The loose-line tools' decisions over a small scene: boxes, expansion to similar copies, the
// region, clicks, labels and group names.
#include <gtest/gtest.h>

#include "cad_engine/takeoff/loose_line_exclusions.h"
#include "cad_engine/takeoff/loose_line_groups.h"
#include "scene_builders.h"

namespace velkora::takeoff {
namespace {

using Idx = std::vector<std::int64_t>;

// Segments 0-3, 4-7, 8-11: three unit squares at x = 0, 10, 20 on "PRIZ" (the last one on
// "YAZI" for labels); 12-13: a two-piece hook; 14: a long cable run on "KABLO"; 15: a text stroke
// on "YAZI" beside the first square; 16: a segment of a block reference inside the first square.
struct LooseFixture {
  F64Array buf = test::flat7({{0, 0, 1, 0},    {1, 0, 1, 1},    {1, 1, 0, 1},    {0, 1, 0, 0},
                              {10, 0, 11, 0},  {11, 0, 11, 1},  {11, 1, 10, 1},  {10, 1, 10, 0},
                              {20, 0, 21, 0},  {21, 0, 21, 1},  {21, 1, 20, 1},  {20, 1, 20, 0},
                              {30, 0, 30, 1},  {30, 1, 30.2, 1}, {0, 3, 90, 3},  {0.2, 1.5, 0.8, 1.5},
                              {0.2, 0.2, 0.8, 0.8}});
  StringColumnPtr layers = test::column({"PRIZ", "PRIZ", "PRIZ", "PRIZ", "PRIZ", "PRIZ", "PRIZ", "PRIZ", "YAZI",
                                         "YAZI", "YAZI", "YAZI", "PRIZ", "PRIZ", "KABLO", "YAZI", "PRIZ"});
  StringColumnPtr handles = test::column(
      {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "INS1"});
  StringColumnPtr blocks = test::column(std::vector<std::string>(17, ""));
  ExplodedComponents comps;
  ComponentSignatures sigs;
  LooseLineScene scene;

  LooseFixture() {
    // The run and the text stroke are kept out, as the install keeps runs and noise layers out.
    std::vector<std::uint8_t> out(17, 0);
    out[14] = out[15] = 1;
    comps = build_exploded_components(buf, handles, out);
    sigs = precompute_component_signatures(comps.components, buf);
    scene = {buf, handles, blocks, layers, comps.cid_per_seg, &comps.components, &sigs};
  }
};

TEST(LooseLineGroups, BoxesTakeLooseSegmentsButNoRunsOrBlockLines) {
  const LooseFixture f;
  // Around the first square: its lines and the text stroke; not the block line, not the run
  // (which also leaves the box).
  EXPECT_EQ(_collect_raw_segments_in_rect(f.scene, {1.5, 2, -0.5, -0.5}), (Idx{0, 1, 2, 3, 15}));
  // A box over part of the run: the run is a cable run and stays out.
  EXPECT_FALSE(_collect_raw_segments_in_rect(f.scene, {-1, 2.5, 95, 3.5}));
  EXPECT_FALSE(_collect_raw_segments_in_rect(f.scene, {50, 50, 60, 60}));
}

TEST(LooseLineGroups, ExpansionTakesTheSimilarCopiesOfTheLargestComponent) {
  const LooseFixture f;
  const Idx all_squares = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(_expand_exploded_to_similar(f.scene, Idx{2}, std::nullopt), all_squares);
  // The hook is the smaller component here; only the squares' copies come back.
  EXPECT_EQ(_expand_exploded_to_similar(f.scene, Idx{12, 1}, std::nullopt), all_squares);
  // The region keeps what lies wholly inside; a region holding none of it gives the given ones.
  EXPECT_EQ(_expand_exploded_to_similar(f.scene, Idx{0}, RegionRect{10.5, -1, -1, 2}), (Idx{0, 1, 2, 3, 7}));
  EXPECT_EQ(_expand_exploded_to_similar(f.scene, Idx{0}, RegionRect{40, 40, 50, 50}), (Idx{0}));
  // No component involved, or an index outside the arrays.
  EXPECT_FALSE(_expand_exploded_to_similar(f.scene, Idx{14}, std::nullopt));
  EXPECT_FALSE(_expand_exploded_to_similar(f.scene, Idx{0, 99}, std::nullopt));
  // Without precomputed signatures the same is found.
  LooseLineScene bare = f.scene;
  bare.signatures = nullptr;
  EXPECT_EQ(_expand_exploded_to_similar(bare, Idx{2}, std::nullopt), all_squares);

  EXPECT_EQ(_count_components_in_seg_idx(f.scene, all_squares), 3u);
  EXPECT_EQ(_count_components_in_seg_idx(f.scene, Idx{14, 15}), 0u);
  EXPECT_EQ(_count_components_in_seg_idx(f.scene, Idx{0, 99}), 0u);
}

TEST(LooseLineGroups, BoxPlans) {
  const LooseFixture f;
  const LooseBoxPlan ask = plan_loose_box(f.scene, {-0.5, -0.5, 1.5, 1.2}, std::nullopt);
  EXPECT_EQ(ask.action, LooseBoxPlan::Action::ask);
  EXPECT_EQ(ask.template_idx, (Idx{0, 1, 2, 3}));
  EXPECT_EQ(ask.n_template, 4u);
  EXPECT_EQ(ask.n_extra, 8u);
  EXPECT_EQ(ask.n_components, 3u);
  EXPECT_FALSE(ask.large_box);
  // The hook has no look-alike: its own segments are committed without a question.
  const LooseBoxPlan hook = plan_loose_box(f.scene, {29, -1, 31, 2}, std::nullopt);
  EXPECT_EQ(hook.action, LooseBoxPlan::Action::commit_template);
  EXPECT_EQ(hook.template_idx, (Idx{12, 13}));
  EXPECT_EQ(plan_loose_box(f.scene, {50, 50, 60, 60}, std::nullopt).action, LooseBoxPlan::Action::nothing);
}

TEST(LooseLineGroups, ClickPlans) {
  const LooseFixture f;
  using O = LooseClickPlan::Outcome;
  const RegionRect first_two = {-1, -1, 12, 2};
  const struct {
    const char* token;
    std::optional<RegionRect> region;
    O outcome;
    std::size_t segments;
  } cases[] = {
      {"s|1", std::nullopt, O::commit, 12},
      {"s| 1 ", first_two, O::commit, 8},
      {"s|12", std::nullopt, O::too_small, 0},
      {"s|14", std::nullopt, O::not_in_component, 0},
      {"s|99", std::nullopt, O::not_in_component, 0},
      {"s|99", first_two, O::outside_buffer, 0},
      {"s|9", first_two, O::outside_region, 0},
      {"s|x", std::nullopt, O::no_symbol, 0},
      {"s|-3", std::nullopt, O::no_symbol, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const LooseClickPlan p = plan_loose_click(f.scene, c.token, c.region);
    EXPECT_EQ(p.outcome, c.outcome);
    EXPECT_EQ(p.segments.size(), c.segments);
  }
  LooseLineScene none = f.scene;
  none.cid_per_seg = nullptr;
  EXPECT_EQ(plan_loose_click(none, "s|1", std::nullopt).outcome, O::no_symbol);
}

TEST(LooseLineGroups, LabelsAndNames) {
  LooseFixture f;
  // Layers: "PRIZ" is meant; a group all on "YAZI" takes the noise layer for want of another.
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{0, 8, 9, 10}), "PRIZ");
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{8, 9, 15}), "YAZI");
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{}), "Patlatılmış sembol");
  // Block names come first; equal counts go to the one met first; indices outside are passed over.
  f.scene.seg_blocks = test::column({" LAMBA ", "?", "PRIZ", "LAMBA", "PRIZ"});
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{0, 2, 3, 4, 1, 40}), "LAMBA");
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{1, 12}), "PRIZ");  // no block name: the layer
  f.scene.layers = nullptr;
  f.scene.seg_blocks = nullptr;
  EXPECT_EQ(_best_label_for_exploded_group(f.scene, Idx{0}), "Patlatılmış sembol");

  EXPECT_EQ(exploded_group_name("PRIZ", 3, 12), "PRIZ · 3 kopya · 12 segment");
  EXPECT_EQ(exploded_group_name("PRIZ", 1, 1234), "PRIZ · 1,234 segment");
  EXPECT_EQ(exploded_commit_status("PRIZ", 3, 12), "PRIZ seçildi · 3 kopya · 12 segment");
  EXPECT_EQ(exploded_commit_status("PRIZ", 0, 5), "PRIZ seçildi · 5 segment");
}

}  // namespace
}  // namespace velkora::takeoff
