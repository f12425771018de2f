// Highlight strokes of the takeoff on a real GL context (Mesa's software renderer, no
// multisampling): width and square ends, alpha, later sets over earlier ones, following the
// camera, staying while every layer is hidden, and going when removed. The canvas shows the
// bounds 0..200 x 0..100 at zoom 1.05, so one drawing unit is one pixel and y = 100 - row.
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "cad_engine/view/gl_view.h"

namespace velkora {
namespace {

const bool kMsaaOff = (setenv("TOMREL_MSAA", "0", 1), true);
const QColor kClear(32, 36, 44);

bool near_colour(const QColor& a, const QColor& b, int tol = 3) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

std::shared_ptr<const std::vector<double>> rows(std::vector<double> v) {
  return std::make_shared<const std::vector<double>>(std::move(v));
}

class HighlightStrokes : public ::testing::Test {
 protected:
  void SetUp() override {
    view->resize(200, 100);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Two specks in opposite corners give the bounds without drawing over the middle.
    const std::vector<double> specks = {0, 0, 0.01, 0, 0.1, 0.1, 0.1, 200, 100, 199.99, 100, 0.1, 0.1, 0.1};
    view->set_line_buffer(specks);
    view->set_camera_state(std::nullopt, std::nullopt, 1.05);
  }
  QColor at(int x, int y) { return view->grabFramebuffer().pixelColor(x, y); }

  std::unique_ptr<BootstrapGLView> view = std::make_unique<BootstrapGLView>();
};

TEST_F(HighlightStrokes, WidthEndsAndOrder) {
  const QColor red(255, 0, 0), blue(0, 0, 255);
  // A horizontal stroke on row 50 from x 40 to 160, and a blue one across it set later.
  view->set_highlight_strokes({{rows({40, 49.5, 160, 49.5}), red}, {rows({100, 10, 100, 90}), blue}});
  EXPECT_EQ(view->highlight_vertex_count(), 4u);
  const QImage img = view->grabFramebuffer();
  for (int y : {49, 50, 51}) EXPECT_TRUE(near_colour(img.pixelColor(70, y), red)) << "row " << y;
  for (int y : {46, 54}) EXPECT_TRUE(near_colour(img.pixelColor(70, y), kClear)) << "row " << y;
  // Square ends reach half the width beyond the end point.
  EXPECT_TRUE(near_colour(img.pixelColor(39, 50), red));
  EXPECT_TRUE(near_colour(img.pixelColor(36, 50), kClear));
  EXPECT_TRUE(near_colour(img.pixelColor(100, 50), blue));  // the later set on top

  // Every layer hidden: the drawing goes, the highlights stay where they were.
  view->set_line_buffer({}, {}, {}, {.preserve_camera = true});
  EXPECT_TRUE(near_colour(at(70, 50), red));
  view->set_highlight_strokes({});
  EXPECT_EQ(view->highlight_vertex_count(), 0u);
  EXPECT_TRUE(near_colour(at(70, 50), kClear));
}

TEST_F(HighlightStrokes, AlphaBlendsAndTheCameraMovesThem) {
  view->set_highlight_strokes({{rows({40, 49.5, 160, 49.5}), QColor(255, 0, 0, 128)}});
  const QColor half = at(70, 50);
  EXPECT_NEAR(half.red(), (255 + 32) / 2, 4);
  EXPECT_NEAR(half.blue(), 44 / 2, 4);

  // Twice the magnification about another centre: the stroke is where the camera maps it.
  view->set_highlight_strokes({{rows({40, 49.5, 160, 49.5}), QColor(0, 255, 0)}});
  view->set_camera_state(-50.0, -0.25, 2.1);
  const QPointF p = view->norm_to_widget(60.0, 49.5);
  EXPECT_TRUE(near_colour(at(static_cast<int>(p.x()), static_cast<int>(p.y())), QColor(0, 255, 0)));
  const QPointF off = view->norm_to_widget(60.0, 45.0);
  EXPECT_TRUE(near_colour(at(static_cast<int>(off.x()), static_cast<int>(off.y())), kClear));
}

// Strokes set before the view has a GL context are drawn once it has one.
TEST(HighlightStrokesBeforeShow, AreKeptForTheFirstFrame) {
  BootstrapGLView view;
  view.resize(200, 100);
  const std::vector<double> specks = {0, 0, 0.01, 0, 0.1, 0.1, 0.1, 200, 100, 199.99, 100, 0.1, 0.1, 0.1};
  view.set_line_buffer(specks);
  view.set_highlight_strokes({{rows({40, 49.5, 160, 49.5}), QColor(255, 0, 0)}});
  view.set_camera_state(std::nullopt, std::nullopt, 1.05);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_TRUE(near_colour(view.grabFramebuffer().pixelColor(70, 50), QColor(255, 0, 0)));
}

}  // namespace
}  // namespace velkora
