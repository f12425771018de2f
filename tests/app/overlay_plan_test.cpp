// What one paint of the highlight overlay draws: strokes kept or culled at the 50 px margin,
// segments that fall into one pixel drawn once, rings at the 80 px margin, region boxes below
// 2 px left out, drafts at any size, and the one transform per paint matching the camera.
#include "app/overlay_plan.h"

#include <gtest/gtest.h>

#include <memory>

#include "cad_engine/view/camera.h"

using namespace velkora;
using namespace velkora::app;

namespace {

constexpr int W = 200, H = 100;

OverlayStrokes strokes(std::vector<double> rows) {
  return {std::make_shared<const std::vector<double>>(std::move(rows)), QColor(255, 0, 0)};
}

OverlayPlan plan(const OverlayContent& c) {
  PixelSet scratch;
  return plan_overlay(c, PixelTransform{}, W, H, scratch);  // identity: pixels are coordinates
}

}  // namespace

TEST(OverlayPlan, StrokesBeyondOneEdgeAreCulled) {
  struct Case {
    const char* name;
    std::array<double, 4> seg;
    bool kept;
  };
  const Case cases[] = {
      {"inside", {10, 10, 50, 60}, true},
      {"both left of -50", {-60, 10, -51, 90}, false},
      {"within the left margin", {-49, 10, -45, 90}, true},
      {"both below h + 50", {10, H + 51, 90, H + 80}, false},
      {"both above -50", {10, -51, 90, -70}, false},
      {"both right of w + 50", {W + 51, 0, W + 60, 50}, false},
      {"far left to far right", {-1000, 50, W + 1000, 50}, true},
      {"one end inside", {-500, -500, 20, 20}, true},
      {"left and above, not one edge", {-60, 50, 50, -60}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayContent content;
    content.strokes.push_back(strokes({c.seg[0], c.seg[1], c.seg[2], c.seg[3]}));
    const OverlayPlan p = plan(content);
    EXPECT_EQ(p.strokes.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(p.strokes[0].lines.size(), 1u);
    }
  }
}

TEST(OverlayPlan, SegmentsInOnePixelAreDrawnOncePerPixel) {
  OverlayContent content;
  std::vector<double> rows;
  for (int i = 0; i < 1000; ++i) rows.insert(rows.end(), {10.1, 10.2, 10.3 + i * 0.0005, 10.6});  // pixel (10, 10)
  rows.insert(rows.end(), {11.2, 10.1, 11.9, 10.9});  // pixel (11, 10)
  rows.insert(rows.end(), {10.1, 10.1, 10.2, 10.1});  // (10, 10) again
  rows.insert(rows.end(), {20, 20, 40, 20});          // a real line, drawn as such
  rows.insert(rows.end(), {20, 20, 40, 20});          // the same line twice stays twice
  rows.push_back(5.0);                                // a half row is not read
  content.strokes.push_back(strokes(rows));
  // A second group gets its own dots: its colour must show over the first one's.
  content.strokes.push_back(strokes({10.1, 10.2, 10.3, 10.6}));
  const OverlayPlan p = plan(content);
  ASSERT_EQ(p.strokes.size(), 2u);
  EXPECT_EQ(p.strokes[0].dots.size(), 2u);
  EXPECT_EQ(p.strokes[0].lines.size(), 2u);
  EXPECT_EQ(p.strokes[1].dots.size(), 1u);
  // A dot is a stroke-wide square about the segment's middle.
  EXPECT_NEAR(p.strokes[1].dots[0].center().x(), 10.2, 1e-9);
  EXPECT_NEAR(p.strokes[1].dots[0].width(), 3.5, 1e-9);
}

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
}

// The one transform of a paint is the camera's own mapping of drawing to widget coordinates.
TEST(OverlayPlan, TransformMatchesTheCamera) {
  view::Camera cam;
  cam.set_bounds(view::Bounds{-500.0, 300.0, -20.0, 80.0});
  cam.set_state(12.5, -3.0, 2.75);
  const int w = 1280, h = 700;
  const PixelTransform t = PixelTransform::of_view(cam.rect(w, h), w, h);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {-400.0, 75.0}, {250.5, -19.0}}) {
    const view::Point2 ref = cam.norm_to_widget(x, y, w, h);
    const QPointF got = t.map(x, y);
    EXPECT_NEAR(got.x(), ref.x, 1e-6);
    EXPECT_NEAR(got.y(), ref.y, 1e-6);
  }
}
