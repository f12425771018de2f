// Cable clicks through the canvas itself, as a user makes them: a cable that ends at a junction
// box, clicked on the cable a little before the box, in both cable modes.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/home_env.h"
#include "app/symbol_scene.h"
#include "app/takeoff/selection_groups.h"
#include "app/takeoff_window.h"
#include "cad_engine/view/gl_view.h"

using namespace velkora;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

// In millimetres: a junction box (block reference "B1", a 160 x 160 square) whose left edge
// stands at x = 1600, and a 1.60 m cable on "KABLO" running from (0, 0) to the middle of that
// edge. Segment 0-3 are the box's, segment 4 the cable.
void install_cable_to_box(TakeoffWindow& f) {
  const test::Lines box = {{0, -80, 160, -80}, {160, -80, 160, 80}, {160, 80, 0, 80}, {0, 80, 0, -80}};
  app::SceneInput in = test::symbol_scene_input({test::at("B1", "BUAT", 1600, 0, box)}, {{0, 0, 1600, 0}});
  nlohmann::ordered_json layers = nlohmann::ordered_json::array({"BUAT", "BUAT", "BUAT", "BUAT", "KABLO"});
  in.layers = app::string_column_from_json(layers);
  in.ins_units = "mm";
  f.win->scene_install()._set_loaded_scene(in);
}

// Clicks the cable at the point whose distance to the box's edge is `px` pixels at the view's
// own framing of the drawing (about 4.5 mm per pixel here).
void click_cable_before_box(TakeoffWindow& f, double px) {
  BootstrapGLView* gl = f.win->_gl();
  const double units_per_px = gl->widget_to_norm({101, 150}).x() - gl->widget_to_norm({100, 150}).x();
  ASSERT_GT(units_per_px, 1.0);
  const QPointF at = gl->norm_to_widget(1600.0 - px * units_per_px, 0.0);
  QTest::mouseClick(gl, Qt::LeftButton, {}, at.toPoint());
}

TEST(CablePickWindow, TheCableUnderTheCursorWinsOverTheSymbolBesideIt) {
  const struct {
    const char* mode;
    bool single_line;
    std::string group;
    std::vector<std::int64_t> segments;
  } cases[] = {{"single line", true, "Kablo · 1 çizgi", {4}},
               {"bucket", false, "Kablo · KABLO · (255,255,0)", {4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TakeoffWindow f(0);
    f.win->_gl()->resize(400, 300);
    install_cable_to_box(f);
    (c.single_line ? f.ui().cable_line_btn : f.ui().cable_btn)->setChecked(true);
    click_cable_before_box(f, 20.0);
    ASSERT_EQ(f.scene()._selection_groups.size(), 1u);
    const takeoff::SelectionGroup& g = f.scene()._selection_groups.entries().at(0).group;
    EXPECT_EQ(g.name_or("?"), c.group);
    EXPECT_EQ(g.seg_idx, c.segments);
    ASSERT_TRUE(g.length_m);
    EXPECT_DOUBLE_EQ(*g.length_m, 1.6);
  }
}

TEST(CablePickWindow, OnTheBoxItselfTheBoxLineIsTaken) {
  // The pick is by distance, not against symbols: a click on the box's far edge names that edge.
  TakeoffWindow f(0);
  f.win->_gl()->resize(400, 300);
  install_cable_to_box(f);
  f.ui().cable_line_btn->setChecked(true);
  BootstrapGLView* gl = f.win->_gl();
  QTest::mouseClick(gl, Qt::LeftButton, {}, gl->norm_to_widget(1760.0, 10.0).toPoint());
  ASSERT_EQ(f.scene()._selection_groups.size(), 1u);
  EXPECT_EQ(f.scene()._selection_groups.entries().at(0).group.seg_idx, (std::vector<std::int64_t>{1}));
}

}  // namespace
