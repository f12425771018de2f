// Picking at one drawing unit per pixel (sx = sy = 1), so every distance below reads directly as
// pixels: the base reach is 22 px, the ladder 22, 31.9, 41.8, 55, 66 (cable mode × 2.2).
#include "cad_engine/view/picking.h"

#include <gtest/gtest.h>

namespace velkora::view {
namespace {

StringColumn column(const std::vector<std::string>& texts) {
  StringColumn c;
  for (const auto& t : texts) {
    c.table.push_back(t);
    c.ids.push_back(static_cast<std::uint32_t>(c.table.size() - 1));
  }
  return c;
}

// A horizontal segment from (x0, y) to (x1, y), white.
void add_segment(std::vector<double>& buf, double x0, double x1, double y) {
  buf.insert(buf.end(), {x0, y, x1, y, 1, 1, 1});
}

struct Scene {
  std::vector<double> flat7;
  StringColumn handles, blocks;
  std::vector<int> global;
  std::vector<double> insert_xy;
  std::unordered_set<std::string> insert_handles;
  std::vector<std::uint8_t> ranks;

  std::string magic(double x, double y, double scale = 1.0) {
    ranks = compute_pick_ranks(flat7.size() / 7, &handles, &blocks);
    MagicPickInput in{flat7, ranks, &handles, global, insert_xy, &insert_handles};
    return magic_pick_token(in, x, y, scale, scale);
  }
};

TEST(PickRank, HandleThenBlockThenNothing) {
  const auto h = column({"A1", "", ""});
  const auto b = column({"PRIZ", "PRIZ", ""});
  EXPECT_EQ(compute_pick_ranks(3, &h, &b), (std::vector<std::uint8_t>{2, 1, 0}));
  // Columns of another length count as all empty.
  const auto short_h = column({"A1"});
  EXPECT_EQ(compute_pick_ranks(3, &short_h, &b), (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(compute_pick_ranks(3, nullptr, &short_h), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(MagicPick, RankBeatsDistanceWithinAStep) {
  Scene s;
  add_segment(s.flat7, 0, 100, 2);    // loose, 2 px away
  add_segment(s.flat7, 0, 100, -20);  // block reference's, 20 px away
  s.handles = column({"", " 2F "});
  s.blocks = column({"", "PRIZ"});
  s.global = {10, 11};
  s.insert_handles = {"2F"};
  EXPECT_EQ(s.magic(50, 0), "h|2F");
  // Without the handle among the insert references the segment is named by its global index.
  s.insert_handles.clear();
  EXPECT_EQ(s.magic(50, 0), "s|11");
}

TEST(SegmentPick, EqualDistancesPickTheLongerThenTheFirst) {
  std::vector<double> buf;
  add_segment(buf, 0, 10, 5);    // 5 px above, short
  add_segment(buf, -50, 50, -5); // 5 px below, long
  add_segment(buf, -50, 50, 5);  // same length as the second, later in order
  const std::vector<std::uint8_t> ranks(3, 0);
  EXPECT_EQ(pick_segment_local(buf, ranks, 5, 0, 1, 1, false), 1u);
}

TEST(SegmentPick, LadderSteps) {
  std::vector<double> buf;
  add_segment(buf, 0, 100, 0);
  const std::vector<std::uint8_t> ranks(1, 0);
  struct Case {
    double distance_px;
    bool cable, hit;
  };
  const Case cases[] = {
      {21.9, false, true}, {50, false, true},  {65.9, false, true}, {70, false, false},
      {70, true, true},    {145, true, true},  {146, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_segment_local(buf, ranks, 50, c.distance_px, 1, 1, c.cable).has_value(), c.hit)
        << c.distance_px << (c.cable ? " cable" : " magic");
  }
  // A nearer candidate at a later step does not matter once an earlier step has one.
  std::vector<double> two;
  add_segment(two, 0, 100, 20);  // rank 0 within the first step
  add_segment(two, 0, 100, -30); // rank 2 only within the second
  const std::vector<std::uint8_t> r2{0, 2};
  EXPECT_EQ(pick_segment_local(two, r2, 50, 0, 1, 1, false), 0u);
}

TEST(SegmentPick, NearestOfManyWhateverItsPlaceInTheBuffer) {
  // Eleven rows 10 px apart, so that segments fall in every position of a group of four and in
  // the remainder after the last group.
  std::vector<double> buf;
  for (int i = 0; i < 11; ++i) add_segment(buf, 0, 100, i * 10.0);
  const std::vector<std::uint8_t> ranks(11, 0);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(pick_segment_local(buf, ranks, 50, i * 10.0 + 3.0, 1, 1, false), std::size_t(i));
    // Beyond the right end the distance is to the end point; still the nearest row.
    EXPECT_EQ(pick_segment_local(buf, ranks, 130, i * 10.0 - 2.0, 1, 1, false), std::size_t(i));
  }
  EXPECT_FALSE(pick_segment_local(buf, ranks, 50, 100 + 67, 1, 1, false));
  EXPECT_FALSE(pick_segment_local(buf, ranks, -67, 50, 1, 1, false));
}

TEST(SegmentPick, FarZoomedInTheReachIsAQuarterUnit) {
  std::vector<double> buf;
  add_segment(buf, 0, 1, 0);
  const std::vector<std::uint8_t> ranks(1, 0);
  const double sx = 0.001;  // 22 px = 0.022 units, less than the 0.25 floor
  EXPECT_TRUE(pick_segment_local(buf, ranks, 0.5, 0.24, sx, sx, false));
  EXPECT_FALSE(pick_segment_local(buf, ranks, 0.5, 0.76, sx, sx, false));  // beyond 3 × 0.25
  EXPECT_FALSE(pick_segment_local({}, {}, 0, 0, 1, 1, false));
}

TEST(MagicPick, InsertionPointsNearLooseGeometry) {
  Scene s;
  add_segment(s.flat7, 0, 100, 0);
  s.handles = column({""});
  s.blocks = column({""});
  s.global = {42};
  s.insert_xy = {50, 15};  // 15 px from the click: within the tight 18 px
  EXPECT_EQ(s.magic(50, 0), "i|0");
  s.insert_xy = {50, 20};  // beyond the tight reach: the segment itself
  EXPECT_EQ(s.magic(50, 0), "s|42");
}

TEST(MagicPick, EmptySpaceUsesTheInsertLadder) {
  Scene s;
  add_segment(s.flat7, 0, 10, 0);
  s.handles = column({""});
  s.blocks = column({""});
  s.global = {0};
  s.insert_xy = {900, 900, 500, 560};  // second point 60 px from the click: fourth step (72)
  EXPECT_EQ(s.magic(500, 500), "i|1");
  s.insert_xy = {500, 575};            // 75 px: beyond every step
  EXPECT_EQ(s.magic(500, 500), "");
  s.insert_xy.clear();
  EXPECT_EQ(s.magic(500, 500), "");
  // Equal distances: the first in list order.
  s.insert_xy = {500, 530, 530, 500};
  EXPECT_EQ(s.magic(500, 500), "i|0");
}

TEST(MagicPick, MismatchedHandleListCountsAsNoSegmentHit) {
  Scene s;
  add_segment(s.flat7, 0, 100, 0);
  add_segment(s.flat7, 0, 100, 50);
  s.handles = column({"2F"});  // one entry for two segments
  s.blocks = column({"", ""});
  s.global = {0, 1};
  s.insert_handles = {"2F"};
  // Segment 1 has no entry in the handle list: no segment hit, and without insert points nothing.
  EXPECT_EQ(s.magic(50, 49), "");
  // Segment 0 has its entry, which is among the insert handles.
  EXPECT_EQ(s.magic(50, 1), "h|2F");
}

TEST(CablePick, TheNearestSegmentWinsAndALooseOneOnATie) {
  // A loose cable from (0, 0) to (100, 0) and a symbol's line (rank 2) at the given height, twice
  // as long (so that length alone would not pick the cable); clicks at x = 50. In cable mode
  // distance decides; a symbol click at the same point still ranks the symbol first.
  const struct {
    const char* name;
    double symbol_y, click_y;
    int cable_hit;  // global index the cable click names
  } cases[] = {
      {"on the cable, symbol line 20 px away", 20, 0, 7},
      {"beside the cable, symbol line 17 px away", 20, 3, 7},
      {"nearer the symbol line", 20, 15, 8},
      {"both 2 px away", 4, 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> buf;
    add_segment(buf, 0, 100, 0);
    add_segment(buf, -50, 150, c.symbol_y);
    const auto handles = column({"", "2F"});
    const auto blocks = column({"", "BUAT"});
    const std::vector<std::uint8_t> ranks = compute_pick_ranks(2, &handles, &blocks);
    const std::vector<int> global{7, 8};
    EXPECT_EQ(cable_pick_index(buf, ranks, global, 50, c.click_y, 1, 1), c.cable_hit);
    const std::unordered_set<std::string> insert_handles{"2F"};
    MagicPickInput in{buf, ranks, &handles, global, {}, &insert_handles};
    EXPECT_EQ(magic_pick_token(in, 50, c.click_y, 1, 1), "h|2F");
  }
  // On a tie between two segments of one rank the longer one wins, as for symbol clicks.
  std::vector<double> two;
  add_segment(two, 40, 60, 2);
  add_segment(two, 0, 100, -2);
  const std::vector<std::uint8_t> none(2, 0);
  EXPECT_EQ(cable_pick_index(two, none, std::vector<int>{0, 1}, 50, 0, 1, 1), 1);
}

TEST(CablePick, NamesTheGlobalIndexOrMinusOne) {
  std::vector<double> buf;
  add_segment(buf, 0, 100, 0);
  const std::vector<std::uint8_t> ranks(1, 0);
  const std::vector<int> global{1234};
  EXPECT_EQ(cable_pick_index(buf, ranks, global, 50, 40, 1, 1), 1234);
  EXPECT_EQ(cable_pick_index(buf, ranks, global, 50, 200, 1, 1), -1);
  EXPECT_EQ(cable_pick_index(buf, ranks, {}, 50, 0, 1, 1), -1);
}

}  // namespace
}  // namespace velkora::view
