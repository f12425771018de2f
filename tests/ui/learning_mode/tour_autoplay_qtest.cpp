// The steps' actions against a recording driver: which window operations each step calls with
// which arguments, what it decides from the scene (the socket templates, the cable bucket, the
// single lines), the region animation and commit, and the refusals on a drawing that is not the
// demo drawing.
#include <gtest/gtest.h>

#include <QObject>

#include "cad_engine/stock/stock_store.h"
#include "cad_engine/ui/learning_mode/tour_autoplay.h"
#include "cad_engine/ui/stock/stock_tab.h"
#include "fake_tour.h"

using namespace velkora;
using learning::AutoplayResult;
using learning::TourRect;

namespace {

// One step played outside any tour: the host and driver of a stand-in window, the demo
// drawing on screen, and a record of what the step reported.
struct Play {
  test::TourSettings settings;
  test::DepoFixture depo_fixture;
  test::FakeHost host;
  test::FakeDriver driver;
  QObject context;
  // A list instead of a flag, so a step that reported twice would show two entries.
  std::vector<bool> done;
  bool current = true;

  // Sets up the same scene as FakeTour but without a controller, so no event answers the driver
  // and a step's own report is all that arrives.
  Play() {
    host.depo = &depo_fixture.make({});
    host.driver = &driver;
    host.region_store = settings.dir() / ".regions.json";
    host.current = learning::tutorial_dxf_path();
    driver.set_segments({"DUVAR", "KABLO_2.5", "KABLO_2.5", "kablo_1.5", "KABLO_1.5"});
  }
  AutoplayResult run(std::string_view step) {
    learning::StepCall call;
    // The callbacks point into this Play, which therefore has to stay alive while a step is still
    // animating.
    call.done = [this](bool ok) { done.push_back(ok); };
    call.still_current = [this] { return current; };
    call.timer_context = &context;
    return learning::run_autoplay_step(host, driver, step, call);
  }
  // The step finished at once with `ok`.
  void expect_ok(std::string_view step, bool ok) {
    EXPECT_EQ(run(step), AutoplayResult::ok) << step;
    // Reports add up over runs, so a second step on the same Play needs `done` cleared first.
    EXPECT_EQ(done, std::vector<bool>{ok}) << step;
  }
};

// The position is left at the origin because the template choice is tested on block names and
// order.
InsertRef ref(const char* handle, const char* block) { return {handle, block, 0.0, 0.0}; }

TEST(TourAutoplay, StepsWithoutAnActionFinishAtOnce) {
  for (const char* step : {"hosgeldin", "intro", "done", "unknown"}) {
    // A fresh Play for each name keeps reports and calls of the previous step out of the
    // comparison.
    Play p;
    p.expect_ok(step, true);
    EXPECT_TRUE(p.driver.calls.empty()) << step;
  }
  Play p;
  p.expect_ok("project_ready", true);
  EXPECT_EQ(p.driver.calls, (std::vector<std::string>{"tab", "zoom"}));
}

TEST(TourAutoplay, OpenStepLoadsTheDemoDrawingAndWaits) {
  Play p;
  EXPECT_EQ(p.run("open_project"), AutoplayResult::async);
  // Starting the load is not success: the step stays open until a load event, and none is sent
  // here.
  EXPECT_TRUE(p.done.empty());
  EXPECT_EQ(p.driver.calls, (std::vector<std::string>{"tab", "open velkora_demo.dxf"}));

  Play busy;
  busy.driver.loading = true;
  busy.expect_ok("open_project", false);
  // A running load is refused after the tab switch but before the open, so the drawing being
  // loaded is not replaced.
  EXPECT_EQ(busy.driver.calls, std::vector<std::string>{"tab"});
}

// Sockets are recognised by "priz" in the block name, whatever the case. Those in the box win,
// then the box's first symbol, and only an empty box falls back to the first socket of the
// drawing. The block name comes from the first template: P1 and P2 are committed together as
// DEMO_PRIZ. A blank name becomes DEMO_PRIZ too.
TEST(TourAutoplay, SocketTemplatesChosenFromTheSymbolBox) {
  struct Case {
    const char* name;
    std::vector<InsertRef> in_box;
    std::vector<InsertRef> all;
    std::vector<std::string> templates;  // handles; empty: no commit, the step fails
    std::string block;
  };
  const Case cases[] = {
      {"sockets among other symbols", {ref("S1", "ANAHTAR"), ref("P1", "DEMO_PRIZ"), ref("P2", "Priz_2")}, {},
       {"P1", "P2"}, "DEMO_PRIZ"},
      {"box empty: the first socket of the drawing", {}, {ref("L1", "LAMBA"), ref("P7", "kat_priz"), ref("P8", "PRIZ")},
       {"P7"}, "kat_priz"},
      {"no socket in the box: its first symbol", {ref("S1", "ANAHTAR"), ref("L1", "LAMBA")}, {}, {"S1"}, "ANAHTAR"},
      {"unnamed socket block", {ref("P1", "  ")}, {}, {"P1"}, "DEMO_PRIZ"},
      {"no symbol anywhere", {}, {ref("L1", "LAMBA")}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play p;
    p.driver.in_box = c.in_box;
    p.driver.inserts = std::make_shared<const std::vector<InsertRef>>(c.all);
    // Success is expected exactly when the case lists templates; a lone lamp outside the box is
    // not taken as a substitute.
    p.expect_ok("magic_pick", !c.templates.empty());
    std::vector<std::string> handles;
    for (const InsertRef& r : p.driver.templates) handles.push_back(r.handle);
    EXPECT_EQ(handles, c.templates);
    if (!c.templates.empty()) EXPECT_EQ(p.driver.template_block, c.block);
  }
}

TEST(TourAutoplay, StockLinkGoesToTheFirstGroupAndTheDemoSocketCard) {
  Play p;
  stock::StockStore& st = p.host.depo->store();
  // A similar card placed first shows that the match needs the demo code, not just the first card
  // or a socket name.
  st._stock_items.push_back(test::card("I1", "PRIZ", "Priz", 1, 0));
  st._stock_items.push_back(test::card("u-1", " DEMO-PRIZ ", "Demo Priz", 1, 0));
  p.driver.group_name = std::string("  Priz grubu ");
  p.expect_ok("depo_match", true);
  // Both names are trimmed before use: the group is stored without its blanks, and " DEMO-PRIZ "
  // still finds the card. The value stored is the card's id, not its code.
  EXPECT_EQ(st.dxf_matches(), (stock::Record{{"Priz grubu", "u-1"}}));
  EXPECT_EQ(p.driver.calls.back(), "rows");

  for (auto arrange : std::vector<std::function<void(Play&)>>{
           [](Play& q) { q.driver.group_name.reset(); },
           [](Play& q) { q.driver.group_name = std::string("   "); },
           [](Play& q) { q.host.depo = nullptr; },
           [](Play& q) { q.host.depo->store()._stock_items.clear(); }}) {
    Play q;
    // The card is added before the arrangement, so each case lacks just one thing and the last one
    // can clear the list again.
    q.host.depo->store()._stock_items.push_back(test::card("u-1", "DEMO-PRIZ", "Demo Priz", 1, 0));
    arrange(q);
    q.expect_ok("depo_match", false);
  }
}

TEST(TourAutoplay, CableUnitIsChosenByItsItemData) {
  Play p;
  p.expect_ok("cable_unit", true);
  EXPECT_EQ(p.host.unit_combo->currentData().toString(), "mm");
  p.done.clear();
  p.expect_ok("cable_unit", true);  // already current
  Play without;
  // Removes "mm", leaving "auto", "cm" and "m"; the step has to fail instead of settling for
  // another unit.
  without.host.unit_combo->removeItem(1);
  without.expect_ok("cable_unit", false);
}

TEST(TourAutoplay, CableBucketOfTheFirstSegmentOnTheLayer) {
  Play p;
  p.expect_ok("cable_bucket", true);
  // Segment 1 is the first on KABLO_2.5 and segment 2 shares its bucket, so both are committed in
  // one call.
  EXPECT_EQ(p.driver.bucket, (std::vector<std::int64_t>{1, 2}));
  Play none;
  none.driver.set_segments({"DUVAR", "KABLO_1.5"});
  none.expect_ok("cable_bucket", false);
  // With no segment on the layer the step stops before any commit, so only the tab switch is
  // logged.
  EXPECT_EQ(none.driver.calls, std::vector<std::string>{"tab"});
}

TEST(TourAutoplay, SingleLinesArePickedUntilTwoSucceed) {
  struct Case {
    const char* name;
    std::vector<std::string> layers;
    std::set<std::int64_t> accepted;
    std::vector<std::string> picks;
    bool ok;
  };
  // In the first case index 1 is not a candidate, 0 and 3 are tried and refused, and 2 and 4
  // succeed, so 5 is left alone. "X_KABLO_1.5" is tried as well, so the layer name is matched by
  // content and not as a whole. One accepted line is enough for success when there are no more
  // candidates.
  const Case cases[] = {
      {"two of four candidates", {"KABLO_1.5", "A", "kablo_1.5", "X_KABLO_1.5", "KABLO_1.5", "KABLO_1.5"},
       {2, 4}, {"line 0", "line 2", "line 3", "line 4"}, true},
      {"stops after two", {"KABLO_1.5", "KABLO_1.5", "KABLO_1.5"}, {0, 1, 2}, {"line 0", "line 1"}, true},
      {"only one line", {"DUVAR", "KABLO_1.5"}, {1}, {"line 1"}, true},
      {"none", {"DUVAR", "KABLO_2.5"}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play p;
    p.driver.set_segments(c.layers);
    p.driver.single_lines_accepted = c.accepted;
    p.expect_ok("cable_line", c.ok);
    std::vector<std::string> picks;
    // Keeps only the pick attempts, as the log also holds the step's other operations.
    for (const auto& call : p.driver.calls)
      if (call.rfind("line ", 0) == 0) picks.push_back(call);
    EXPECT_EQ(picks, c.picks);
    // The single-line mode is switched on through its button.
    EXPECT_TRUE(p.host.line_btn->isChecked());
  }
}

TEST(TourAutoplay, UndoCalculationAndDeduction) {
  {
    Play p;
    p.driver.undo = false;
    p.expect_ok("cable_undo", false);
  }
  {
    Play p;
    p.driver.save_regions_throws = true;  // a read-only program folder changes nothing
    p.expect_ok("calculate", true);
    // Both multipliers are set before the calculation that uses them, and the failed save in
    // between does not stop it.
    EXPECT_EQ(p.driver.calls, (std::vector<std::string>{"tab", "region_mults 1x4", "general_mults 1x1",
                                                        "save_regions", "calculate"}));
  }
  // Any one of these answers is enough to fail the step: the calculation itself, missing results
  // afterwards, or region multipliers that could not be set.
  for (auto arrange : std::vector<std::function<void(Play&)>>{[](Play& p) { p.driver.calculation = false; },
                                                              [](Play& p) { p.driver.results = false; },
                                                              [](Play& p) { p.driver.region_mults = false; }}) {
    Play p;
    arrange(p);
    p.expect_ok("calculate", false);
  }
  {
    Play p;
    EXPECT_EQ(p.run("deduct"), AutoplayResult::async);
    EXPECT_EQ(p.driver.calls.back(), "deduct velkora_demo.dxf | Velkora Ogrenim");
    // The step counts as async yet has already reported, because the driver returned a booked
    // count of 1 within the call.
    EXPECT_EQ(p.done, std::vector<bool>{true});
  }
  // The step needs calculated totals, a stock tab and a count above 0; a deduction that books
  // nothing is a failure.
  for (auto arrange : std::vector<std::function<void(Play&)>>{[](Play& p) { p.driver.totals = false; },
                                                              [](Play& p) { p.host.depo = nullptr; },
                                                              [](Play& p) { p.driver.deduction = 0; }}) {
    Play p;
    arrange(p);
    p.expect_ok("deduct", false);
  }
}

TEST(TourAutoplay, RegionIsDrawnOpenFromItsCentreThenCommittedInOrder) {
  Play p;
  // The commit has to carry on past a failed save, which the full list of calls at the end
  // confirms.
  p.driver.save_regions_throws = true;
  ASSERT_EQ(p.run("define_region"), AutoplayResult::async);
  EXPECT_EQ(p.driver.drafts.size(), 1u);  // frame 0 at once
  ASSERT_TRUE(test::wait_until([&] { return !p.done.empty(); }));
  EXPECT_EQ(p.done, std::vector<bool>{true});
  // The scene spans x 0 to 450 and y 0 to 10, so with 50 of padding the rectangle is (-50, -50,
  // 500, 60) and its centre (225, 5).
  const TourRect bounds = learning::_drawing_bounds(p.driver.buf);
  // 11 frames from the centre to the full rectangle, then the commit clears the draft.
  ASSERT_EQ(p.driver.drafts.size(), 12u);
  const double cx = (bounds[0] + bounds[2]) / 2, cy = (bounds[1] + bounds[3]) / 2;
  EXPECT_EQ(p.driver.drafts[0], (TourRect{cx, cy, cx, cy}));
  EXPECT_EQ(p.driver.drafts[5], learning::_lerp_rect({cx, cy, cx, cy}, bounds, 0.5));
  // Compared for exact equality, so the last frame must be the rectangle itself and not a rounded
  // neighbour of it.
  EXPECT_EQ(p.driver.drafts[10], bounds);
  EXPECT_EQ(p.driver.drafts[11], std::nullopt);
  ASSERT_EQ(p.driver.regions.size(), 1u);
  EXPECT_EQ(p.driver.regions[0], std::make_pair(std::string("Zemin Kat"), bounds));
  // The region is appended before the save, and the combo, caches and overlays follow, since they
  // are rebuilt from the regions.
  EXPECT_EQ(p.driver.calls, (std::vector<std::string>{"tab", "append Zemin Kat", "save_regions", "combo", "caches",
                                                      "filter", "groups_overlay", "region_overlay"}));
}

TEST(TourAutoplay, RegionAndCalculationRefuseAnyDrawingButTheDemo) {
  struct Case {
    const char* name;
    std::function<void(Play&)> arrange;
  };
  const Case cases[] = {
      {"user's own drawing", [](Play& p) { p.host.current = p.settings.dir() / "own.dxf"; }},
      {"no drawing", [](Play& p) { p.host.current.reset(); p.driver.buf = nullptr; }},
      {"demo path, scene not installed", [](Play& p) { p.driver.buf = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* step : {"define_region", "calculate"}) {
      Play p;
      c.arrange(p);
      p.expect_ok(step, false);
      // The refusal comes before any multiplier, draft or region is touched; only the tab has
      // changed.
      EXPECT_EQ(p.driver.calls, std::vector<std::string>{"tab"});
      EXPECT_TRUE(p.driver.drafts.empty());
    }
  }
  // A drawing opened while the box is being drawn keeps the region out of it.
  Play p;
  ASSERT_EQ(p.run("define_region"), AutoplayResult::async);
  // Swapped after the first frame, so the check made at the start has passed and only a later one
  // can catch it.
  p.host.current = p.settings.dir() / "own.dxf";
  ASSERT_TRUE(test::wait_until([&] { return !p.done.empty(); }));
  EXPECT_EQ(p.done, std::vector<bool>{false});
  EXPECT_TRUE(p.driver.regions.empty());
  // The draft is cleared on refusal too, otherwise the half-drawn box would stay on the new
  // drawing.
  EXPECT_EQ(p.driver.drafts.back(), std::nullopt);
}

TEST(TourAutoplay, DrawingBoundsArePaddedByAtLeastFifty) {
  const auto buf = [](double w, double h) {
    // Two segments, from (-w/2, 0) to (0, h) and from (0, 0) to (w/2, 0), so the full width is
    // found only by joining both.
    return F64Array(std::make_shared<const std::vector<double>>(
        std::vector<double>{-w / 2, 0, 0, h, 1, 1, 1, 0, 0, w / 2, 0, 1, 1, 1}));
  };
  // A null buffer and an empty one both fall back to the fixed demo rectangle, as there are no
  // points to measure.
  EXPECT_EQ(learning::_drawing_bounds(nullptr), learning::_DEMO_REGION);
  EXPECT_EQ(learning::_drawing_bounds(std::make_shared<const std::vector<double>>()), learning::_DEMO_REGION);
  EXPECT_EQ(learning::_drawing_bounds(buf(1000, 500)), (TourRect{-550, -50, 550, 550}));
  // The padding is worked out per axis as 2 percent of the size: 200 for 10000 and 160 for 8000.
  // At 1000 by 500 that would be 20 and 10, so the minimum of 50 applies above.
  EXPECT_EQ(learning::_drawing_bounds(buf(10000, 8000)), (TourRect{-5200, -160, 5200, 8160}));
}

}  // namespace
