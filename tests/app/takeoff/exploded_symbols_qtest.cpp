// Symbols drawn as loose geometry on plans without block references, as a user meets them: the
// drawing opened through the window, symbol mode on, a click on one lamp's circle.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/home_env.h"
#include "app/takeoff_window.h"
#include "app/wait_for_load.h"
#include "cad_engine/view/gl_view.h"
#include "support/takeoff_fixtures.h"
#include "support/temp_dir.h"

using namespace velkora;
using test::TakeoffWindow;

namespace {

auto* const g_home = static_cast<test::TempHomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new test::TempHomeEnvironment));

TEST(ExplodedSymbolsWindow, AClickOnALampOfASmallPlanFindsAllTwelve) {
  // 15 x 10 m and 30 x 20 m plans in millimetres: twelve lamps (a circle of 67 chords and a
  // cross), a cable from the corner to each. The click lands on the top of the first lamp's
  // circle (away from the cables along its row), at the view's own framing of the plan.
  for (const double width : {15.0, 30.0}) {
    SCOPED_TRACE(width);
    test::TempDir dir;
    const auto path = dir / "lambalar.dxf";
    test::write_lamp_plan(path, width, width * 2.0 / 3.0);
    TakeoffWindow f(0);
    BootstrapGLView* gl = f.win->_gl();
    gl->resize(400, 300);
    f.win->load_flow()._open_dxf_path(QString::fromStdString(path.string()));
    ASSERT_TRUE(test::wait_for_load(*f.win));
    f.ui().magic_btn->setChecked(true);
    f.clear_messages();
    const double x = width * 1000.0 / 8.0, y = width * 1000.0 / 9.0 + 250.0;  // (W / 8, H / 6 + r)
    const auto& s = f.scene();
    QTest::mouseClick(gl, Qt::LeftButton, {}, gl->norm_to_widget(x - s._last_origin.first, y - s._last_origin.second).toPoint());
    EXPECT_EQ(f.messages, std::vector<QString>{"AYDINLATMA seçildi · 12 kopya · 804 segment"});
    EXPECT_EQ(f.scene()._selection_groups.size(), 1u);
  }
}

}  // namespace
