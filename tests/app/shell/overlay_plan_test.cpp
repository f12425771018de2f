// What one paint of the highlight overlay draws: rings at the 80 px margin, region boxes below
// 2 px left out, drafts at any size, and the one transform per paint matching the camera.
#include "app/shell/overlay_plan.h"

#include <gtest/gtest.h>

#include <memory>

#include "cad_engine/view/camera.h"

using namespace velkora;
using namespace velkora::app;

namespace {

constexpr int W = 200, H = 100;

OverlayPlan plan(const OverlayContent& c) {
  return plan_overlay(c, PixelTransform{}, W, H);  // identity: pixels are coordinates
}

}  // namespace

TEST(OverlayPlan, MarkersRegionsAndDrafts) {
  OverlayContent content;
  for (double x : {-70.0, -90.0, W + 79.0, W + 81.0, 50.0}) content.markers.push_back({x, 40, QColor(1, 2, 3)});
  content.markers.push_back({50, -81, QColor(1, 2, 3)});
  content.regions.push_back({"narrow", {10, 10, 11.9, 50}, false});
  content.regions.push_back({"two pixels", {10, 10, 12, 12}, true});
  content.regions.push_back({"corners swapped", {80, 90, 20, 30}, false});
  content.region_draft = NormRect{5, 5, 5, 5};
  content.box_draft = NormRect{7, 8, 7.5, 8};
  const OverlayPlan p = plan(content);

  std::vector<double> ring_x;
  for (const auto& [centre, colour] : p.rings) ring_x.push_back(centre.x());
  EXPECT_EQ(ring_x, (std::vector<double>{-70.0, W + 79.0, 50.0}));

  ASSERT_EQ(p.regions.size(), 2u);
  EXPECT_TRUE(p.regions[0].active);
  EXPECT_EQ(p.regions[1].rect, QRectF(QPointF(20, 30), QPointF(80, 90)));
  ASSERT_TRUE(p.region_draft && p.box_draft);  // drafts have no minimum size
  EXPECT_EQ(p.box_draft->width(), 0.5);
  EXPECT_TRUE(p.region_draft->isNull());

  EXPECT_TRUE(OverlayContent{}.empty());
  OverlayContent only_regions;
  only_regions.regions.push_back({"r", {0, 0, 1, 1}, false});
  EXPECT_FALSE(only_regions.empty());  // painted even though the box itself is too small
  OverlayContent only_strokes;
  only_strokes.strokes.push_back({std::make_shared<const std::vector<double>>(4, 1.0), QColor(1, 2, 3)});
  EXPECT_TRUE(only_strokes.empty());  // the view draws strokes, not the overlay's painter
}

// The one transform of a paint is the camera's own mapping of drawing to widget coordinates.
TEST(OverlayPlan, TransformMatchesTheCamera) {
  view::Camera cam;
  cam.set_bounds(view::Bounds{-500.0, 300.0, -20.0, 80.0});
  cam.set_state(12.5, -3.0, 2.75);
  const int w = 1280, h = 700;
  auto widget = [&](double x, double y) {
    const view::Point2 p = cam.norm_to_widget(x, y, w, h);
    return QPointF(p.x, p.y);
  };
  const PixelTransform t = PixelTransform::through(widget(0, 0), widget(1, 1));
  for (auto [x, y] : {std::pair{0.0, 0.0}, {-400.0, 75.0}, {250.5, -19.0}}) {
    const view::Point2 ref = cam.norm_to_widget(x, y, w, h);
    const QPointF got = t.map(x, y);
    EXPECT_NEAR(got.x(), ref.x, 1e-6);
    EXPECT_NEAR(got.y(), ref.y, 1e-6);
  }
}
