// What symbol picking decides before the window commits: tokens, the references in a box, the
// chooser, fallback labels and the commit with its duplicate-guard key.
#include <gtest/gtest.h>

#include "cad_engine/takeoff/symbol_picking.h"

namespace velkora::takeoff {
namespace {

const std::vector<InsertRef> kRefs = {{" H1 ", "PRIZ", 1, 1}, {"H2", "", 2, 2}, {"  ", "LAMBA", 3, 3}};

TEST(SymbolPicking, TokensNameAHandleALooseSegmentOrNothing) {
  const struct {
    const char* token;
    PickTokenKind kind;
    const char* handle;
  } cases[] = {
      {"", PickTokenKind::empty, ""},           {"   ", PickTokenKind::empty, ""},
      {"h| AB1 ", PickTokenKind::handle, "AB1"}, {"h|  ", PickTokenKind::unreadable, ""},
      {"i|0", PickTokenKind::handle, "H1"},      {" i| 1 ", PickTokenKind::handle, "H2"},
      {"i|2", PickTokenKind::unreadable, ""},    // the reference has no handle
      {"i|3", PickTokenKind::unreadable, ""},    // past the end
      {"i|-1", PickTokenKind::unreadable, ""},   {"i|x", PickTokenKind::unreadable, ""},
      {"s|12", PickTokenKind::loose_segment, ""}, {"q|1", PickTokenKind::unreadable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    const PickTokenReading r = read_pick_token(c.token, kRefs);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.handle, c.handle);
  }
  EXPECT_EQ(read_pick_token(" s|12 ", kRefs).token, "s|12");
}

TEST(SymbolPicking, BoxesTestTheSymbolCentreNotTheInsertionPoint) {
  const std::vector<InsertRef> refs = {
      {"IN_BY_CENTRE", "A", 50, 50},  // insertion point outside, centre inside
      {"OUT_BY_CENTRE", "A", 5, 5},   // insertion point inside, centre outside
      {" PLAIN ", "B", 10, 0},        // no centre known: the insertion point, on the edge
      {"FAR", "B", 20, 20},
  };
  const HandleCentreMap centres = {{"IN_BY_CENTRE", {1, 1}}, {"OUT_BY_CENTRE", {40, 40}}};
  const auto got = _collect_inserts_in_rect({10, 10, 0, 0}, refs, centres);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (InsertPickRef{"IN_BY_CENTRE", "A", 50, 50}));
  EXPECT_EQ(got[1], (InsertPickRef{"PLAIN", "B", 10, 0}));
  // The centres a scene keeps are the ones tested; a list of another length is refused.
  EXPECT_EQ(symbol_centres(refs, centres), (std::vector<PointXY>{{1, 1}, {40, 40}, {10, 0}, {20, 20}}));
  EXPECT_THROW(_collect_inserts_in_rect({10, 10, 0, 0}, refs, std::vector<PointXY>(3)), std::invalid_argument);

  EXPECT_TRUE(box_too_small({0, 0, 1e-7, 5}));
  EXPECT_TRUE(box_too_small({5, 5, 5, 5}));
  EXPECT_FALSE(box_too_small({1, 1, 0, 0}));
}

TEST(SymbolPicking, ABoxOfThreeKindsGivesThreeChooserEntries) {
  const std::vector<InsertPickRef> boxed = {{"1", "PRIZ", 0, 0}, {"2", "", 0, 0}, {"3", " PRIZ ", 0, 0},
                                            {"4", "LAMBA", 0, 0}, {"5", "?", 0, 0}};
  const auto groups = group_by_block_name(boxed);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].block_name, "PRIZ");
  EXPECT_EQ(groups[0].refs.size(), 2u);
  EXPECT_EQ(groups[1].block_name, "?");
  EXPECT_EQ(groups[1].refs.size(), 2u);
  const auto entries = chooser_entries(groups);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "PRIZ  \xE2\x80\x94  2 adet");
  EXPECT_EQ(entries[1].text, "(anonim sembol)  \xE2\x80\x94  2 adet");
  EXPECT_EQ(entries[1].block_name, "?");
  EXPECT_EQ(entries[2].text, "LAMBA  \xE2\x80\x94  1 adet");
  EXPECT_EQ(chooser_scroll_height(1), 140);
  EXPECT_EQ(chooser_scroll_height(10), 344);
  EXPECT_EQ(chooser_scroll_height(40), 480);
}

TEST(SymbolPicking, FallbackLabelsOfTemplateGroups) {
  const std::unordered_map<std::string, int> clusters = {{"V", 0}, {"P", 1}};
  const std::vector<std::string> labels = {"PRIZ (+2 varyant) \xE2\x80\x94 9 adet", "LAMBA \xE2\x80\x94 3 adet"};
  EXPECT_EQ(template_group_fallback_label("PRIZ_ESKI", {{" V ", "PRIZ_ESKI", 0, 0}}, clusters, labels), "PRIZ (+2 varyant)");
  EXPECT_EQ(template_group_fallback_label("LAMBA", {{"P", "LAMBA", 0, 0}}, clusters, labels), "LAMBA");
  EXPECT_EQ(template_group_fallback_label("", {{"X", "", 0, 0}}, clusters, labels), "Sembol");
}

TEST(SymbolPicking, CommitPlanTakesTrimmedUniqueHandlesAndKeysTheGuardWithThem) {
  SymbolSceneView view;
  view.insert_refs = std::make_shared<const std::vector<InsertRef>>(
      std::vector<InsertRef>{{"B", "PRIZ", 7, 7}, {"A", "PRIZ", 8, 8}, {"B", "PRIZ", 9, 9}});
  const TemplateMatcher matcher(view);
  const HandleCentreMap centres = {{"A", {1.5, 1.5}}};
  const std::vector<InsertPickRef> matches = {
      {" B ", "", 0, 0}, {"A", " PRIZ ", 3, 3}, {"B", "PRIZ", 4, 4}, {"", "PRIZ", 5, 5}, {"C", "", 6, 6}};
  const auto plan = plan_symbol_commit(matches, "Sembol", centres, matcher);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->handles, (std::vector<std::string>{"B", "A", "C"}));
  // B: the first reference's insertion point; A: its segments' centre; C: the match's own point.
  EXPECT_EQ(plan->points, (std::vector<PointXY>{{7, 7}, {1.5, 1.5}, {6, 6}}));
  EXPECT_EQ(plan->block_name, "PRIZ");
  // The key is the set of the group's own handles: what removal takes out again.
  EXPECT_EQ(plan->guard_key, (std::vector<std::string>{"A", "B", "C"}));

  const auto anonymous = plan_symbol_commit({{"", "", 1, 2}, {" ", "", 3, 4}}, "Sembol", centres, matcher);
  ASSERT_TRUE(anonymous);
  EXPECT_TRUE(anonymous->handles.empty());
  EXPECT_EQ(anonymous->points, (std::vector<PointXY>{{1, 2}, {3, 4}}));
  EXPECT_EQ(anonymous->block_name, "Sembol");
  EXPECT_FALSE(plan_symbol_commit({}, "Sembol", centres, matcher));
}

}  // namespace
}  // namespace velkora::takeoff
