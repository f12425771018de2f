#include "cad_engine/view/camera.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace velkora::view {
namespace {

void expect_rect(const OrthoRect& r, double l, double rt, double b, double t, double tol = 1e-9) {
  EXPECT_NEAR(r.left, l, tol);
  EXPECT_NEAR(r.right, rt, tol);
  EXPECT_NEAR(r.bottom, b, tol);
  EXPECT_NEAR(r.top, t, tol);
}

TEST(CameraFit, WideAndTallDrawingsAreBoxedWithMargin) {
  // Twice as wide as high in a square canvas: full width plus 2.5 % a side, letterboxed.
  expect_rect(ortho_fit_bounds({0, 200, 0, 100}, 100, 100), -5, 205, -55, 155);
  // Square drawing in a canvas twice as wide: full height plus margin, pillarboxed.
  expect_rect(ortho_fit_bounds({0, 100, 0, 100}, 200, 100), -55, 155, -2.5, 102.5);
  // A single point still gives a non-empty rectangle.
  const OrthoRect p = ortho_fit_bounds({5, 5, 7, 7}, 100, 100);
  // (the width is a difference of two values near 5: good to their spacing, about 1e-15)
  EXPECT_NEAR(p.right - p.left, 2.1e-9, 1e-14);
  EXPECT_NEAR(p.top - p.bottom, 2.1e-9, 1e-14);
  EXPECT_NEAR(p.left, 5 - 1.05e-9, 1e-15);
}

TEST(Camera, WithoutBoundsMapsTheCanvasOntoTheUnitSquare) {
  Camera cam;
  const Point2 tl = cam.widget_to_norm(0, 0, 200, 100);
  const Point2 br = cam.widget_to_norm(200, 100, 200, 100);
  EXPECT_DOUBLE_EQ(tl.x, -1);
  EXPECT_DOUBLE_EQ(tl.y, 1);
  EXPECT_DOUBLE_EQ(br.x, 1);
  EXPECT_DOUBLE_EQ(br.y, -1);
  cam.wheel_zoom(120, 10, 10, 200, 100);  // nothing to zoom
  EXPECT_EQ(cam.state().zoom, 1.0);
  const auto m = cam.mvp(200, 100);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[5], 1.0f);
  EXPECT_EQ(m[12], 0.0f);
}

TEST(Camera, ConversionsAndProjectionAgree) {
  Camera cam;
  cam.set_bounds(Bounds{0, 200, 0, 100});
  cam.set_state(12.5, -3.0, 3.0);
  const int w = 300, h = 200;
  const OrthoRect r = cam.rect(w, h);
  // Widget corners are the rectangle's corners (y down on the widget, up in the drawing).
  const Point2 tl = cam.widget_to_norm(0, 0, w, h);
  EXPECT_DOUBLE_EQ(tl.x, r.left);
  EXPECT_DOUBLE_EQ(tl.y, r.top);
  for (const Point2 p : {Point2{0, 0}, Point2{37.25, 81.5}, Point2{150, 40}}) {
    const Point2 px = cam.norm_to_widget(p.x, p.y, w, h);
    const Point2 back = cam.widget_to_norm(px.x, px.y, w, h);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
  }
  // The projection takes the rectangle's corners to the corners of clip space.
  const auto m = cam.mvp(w, h);
  EXPECT_NEAR(m[0] * r.left + m[12], -1.0, 1e-6);
  EXPECT_NEAR(m[0] * r.right + m[12], 1.0, 1e-6);
  EXPECT_NEAR(m[5] * r.bottom + m[13], -1.0, 1e-6);
  EXPECT_NEAR(m[5] * r.top + m[13], 1.0, 1e-6);
}

TEST(Camera, WheelZoomKeepsThePointUnderTheCursor) {
  const int w = 100, h = 100;
  Camera cam;
  cam.set_bounds(Bounds{0, 200, 0, 100});  // fit (-5, 205, -55, 155)
  cam.wheel_zoom(120, 50, 50, w, h);
  EXPECT_NEAR(cam.state().zoom, 1.1, 1e-12);
  expect_rect(cam.rect(w, h), 100 - 105 / 1.1, 100 + 105 / 1.1, 50 - 105 / 1.1, 50 + 105 / 1.1);

  cam.reset();
  cam.wheel_zoom(240, 0, 0, w, h);  // top-left corner shows (-5, 155) and keeps it
  EXPECT_NEAR(cam.state().zoom, 1.21, 1e-12);
  const OrthoRect r = cam.rect(w, h);
  EXPECT_NEAR(r.left, -5, 1e-9);
  EXPECT_NEAR(r.top, 155, 1e-9);
  EXPECT_NEAR(r.right - r.left, 210 / 1.21, 1e-9);

  cam.reset();
  cam.wheel_zoom(-120, 80, 30, w, h);
  EXPECT_NEAR(cam.state().zoom, 1 / 1.1, 1e-12);
  const Point2 under = cam.widget_to_norm(80, 30, w, h);
  EXPECT_NEAR(under.x, -5 + 0.8 * 210, 1e-9);
  EXPECT_NEAR(under.y, 155 - 0.3 * 210, 1e-9);
}

TEST(Camera, ZoomClamps) {
  Camera cam;
  cam.set_bounds(Bounds{0, 1, 0, 1});
  for (int i = 0; i < 400; ++i) cam.wheel_zoom(1200, 5, 5, 10, 10);
  EXPECT_EQ(cam.state().zoom, kWheelZoomMax);
  for (int i = 0; i < 800; ++i) cam.wheel_zoom(-1200, 5, 5, 10, 10);
  EXPECT_EQ(cam.state().zoom, kWheelZoomMin);
}

TEST(Camera, SetStateTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> px, py, zoom;
    CameraState expected;
  };
  const Case cases[] = {
      {1.5, -2.0, 4.0, {1.5, -2.0, 4.0}},
      {std::nullopt, std::nullopt, 8.0, {7, 7, 8.0}},       // absent pan keeps it
      {3.0, std::nullopt, std::nullopt, {7, 7, 2}},         // half a pan changes nothing
      {nan, 1.0, nan, {7, 7, 2}},                           // a project file carrying NaN
      {1.0, inf, -inf, {7, 7, 2}},
      {std::nullopt, std::nullopt, 1e-15, {7, 7, kZoomFloor}},
      {std::nullopt, std::nullopt, -3.0, {7, 7, kZoomFloor}},
      {std::nullopt, std::nullopt, 1e20, {7, 7, kWheelZoomMax}},
  };
  for (const auto& c : cases) {
    Camera cam;
    cam.set_bounds(Bounds{0, 10, 0, 10});
    cam.set_state(7.0, 7.0, 2.0);
    cam.set_state(c.px, c.py, c.zoom);
    EXPECT_EQ(cam.state().pan_x, c.expected.pan_x);
    EXPECT_EQ(cam.state().pan_y, c.expected.pan_y);
    EXPECT_EQ(cam.state().zoom, c.expected.zoom);
    const OrthoRect r = cam.rect(100, 100);
    EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.top));
  }
}

TEST(Camera, DragMovesTheDrawingWithTheMouse) {
  Camera cam;
  cam.set_bounds(Bounds{0, 200, 0, 100});
  cam.set_state(std::nullopt, std::nullopt, 2.5);
  const Point2 before = cam.norm_to_widget(60, 40, 300, 150);
  cam.pan_by_pixels(10, -4, 300, 150);
  const Point2 after = cam.norm_to_widget(60, 40, 300, 150);
  EXPECT_NEAR(after.x - before.x, 10, 1e-9);
  EXPECT_NEAR(after.y - before.y, -4, 1e-9);
}

TEST(LineWidth, GrowsWithZoomWithinLimits) {
  struct Case {
    double zoom, dpr, width;
  };
  const Case cases[] = {{1, 1, 1.0},     {2, 1, 1.2},   {0.5, 1, 0.8},  {0.01, 1, 0.8},
                        {std::pow(2.0, 7.5), 1, 2.5}, {1e6, 1, 2.5}, {0, 1, 1.0},
                        {2, 2, 2.4}};
  for (const auto& c : cases) {
    EXPECT_NEAR(line_width_for_zoom(c.zoom, c.dpr), c.width, 1e-12) << "zoom " << c.zoom;
  }
}

}  // namespace
}  // namespace velkora::view
