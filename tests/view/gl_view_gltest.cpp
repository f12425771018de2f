// Pixel and click tests of the canvas on a real GL context (Mesa's software renderer under Xvfb,
// no multisampling). Most scenes use a 200 x 100 canvas whose bounds (0..200, 0..100) are shown
// at zoom 1.05, which cancels the fit's margin: one drawing unit is one pixel, x = column and
// y = 100 - row, so expected pixels are known without the view's own conversions.
#include "cad_engine/view/gl_view.h"

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace velkora {
namespace {

// Pixel tests need exact coverage: multisampling off, whatever the caller's environment says.
const bool kMsaaOff = (setenv("TOMREL_MSAA", "0", 1), true);

const QColor kClear(32, 36, 44);

bool near_colour(const QColor& a, const QColor& b, int tol = 2) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

std::string describe(const QColor& c) {
  return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// Segment x1 y1 x2 y2 in colour (r, g, b).
void seg(std::vector<double>& buf, double x1, double y1, double x2, double y2, double r = 1,
         double g = 1, double b = 1) {
  buf.insert(buf.end(), {x1, y1, x2, y2, r, g, b});
}

class GlView : public ::testing::Test {
 protected:
  void show(int w = 200, int h = 100) {
    view->resize(w, h);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // The unit-per-pixel scene: an invisible diagonal spanning the bounds plus `extra` segments.
  void set_unit_scene(const std::vector<double>& extra, const std::vector<std::uint8_t>& extra_lt,
                      std::uint8_t extra_alpha = 255) {
    buf.clear();
    seg(buf, 0, 0, 200, 100);
    buf.insert(buf.end(), extra.begin(), extra.end());
    lt.assign(1, 0);
    lt.insert(lt.end(), extra_lt.begin(), extra_lt.end());
    alpha.assign(lt.size(), extra_alpha);
    alpha[0] = 0;
    view->set_line_buffer(buf, lt, std::span<const std::uint8_t>(alpha));
    view->set_camera_state(std::nullopt, std::nullopt, 1.05);
  }
  QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

  std::unique_ptr<BootstrapGLView> view = std::make_unique<BootstrapGLView>();
  std::vector<double> buf;
  std::vector<std::uint8_t> lt, alpha;
};

TEST_F(GlView, ClearColourWithoutGeometryAndForFillsAlone) {
  show();
  QImage img = view->grabFramebuffer();
  EXPECT_TRUE(near_colour(pixel(img, 100, 50), kClear)) << describe(pixel(img, 100, 50));
  // Fills are painted only under line geometry.
  const std::vector<double> fill{-1000, -1000, 1000, -1000, 0, 1000, 0, 0, 1};
  view->set_fill_buffer(fill);
  img = view->grabFramebuffer();
  EXPECT_TRUE(near_colour(pixel(img, 100, 50), kClear));
  EXPECT_EQ(view->fill_vertex_count(), 3u);
}

TEST_F(GlView, DashedSegmentShowsItsPatternAndAlphaZeroIsInvisible) {
  show();
  std::vector<double> dashed;
  seg(dashed, 0, 49.5, 30, 49.5, 1, 0, 0);  // along row 50, pattern 8 on, 4 off
  set_unit_scene(dashed, {1});
  ASSERT_TRUE(view->line_uses_linetype());
  const QColor red(255, 0, 0);
  // Dashes of 8 px with gaps of 4 px from the segment's start, up to its end at `end_px`.
  const auto expect_dashes = [&](const QImage& img, int end_px, const char* label) {
    for (int x = 0; x < end_px + 4; ++x) {
      const bool drawn = x < end_px && x % 12 < 8;
      EXPECT_TRUE(near_colour(pixel(img, x, 50), drawn ? red : kClear))
          << label << ", column " << x << ": " << describe(pixel(img, x, 50));
    }
  };
  const QImage img = view->grabFramebuffer();
  expect_dashes(img, 30, "1 px per unit");
  // The alpha-0 diagonal crosses (150, 75) at row 25: nothing of it shows.
  for (int y = 22; y <= 28; ++y) EXPECT_TRUE(near_colour(pixel(img, 150, y), kClear)) << y;

  // Twice the magnification: the segment is 60 px long, its dashes keep their size on screen.
  // The view shows x 0..100 and y 24.75..74.75, which puts the segment on the centre of row 50.
  view->set_camera_state(-50.0, -0.25, 2.1);
  expect_dashes(view->grabFramebuffer(), 60, "2 px per unit");
}

TEST_F(GlView, PatternFiveAndAboveDrawsSolid) {
  show();
  std::vector<double> s;
  seg(s, 0, 49.5, 30, 49.5, 0, 1, 0);
  set_unit_scene(s, {7});
  const QImage img = view->grabFramebuffer();
  for (int x = 0; x < 30; ++x) EXPECT_TRUE(near_colour(pixel(img, x, 50), QColor(0, 255, 0))) << x;
}

TEST_F(GlView, LineOverFillShowsTheLineColour) {
  show();
  std::vector<double> line;
  seg(line, 0, 49.5, 200, 49.5);
  set_unit_scene(line, {0});
  view->set_fill_buffer(std::vector<double>{0, 0, 200, 0, 0, 100, 0, 0, 1});
  const QImage img = view->grabFramebuffer();
  EXPECT_TRUE(near_colour(pixel(img, 40, 50), QColor(255, 255, 255))) << describe(pixel(img, 40, 50));
  EXPECT_TRUE(near_colour(pixel(img, 40, 70), QColor(0, 0, 255))) << describe(pixel(img, 40, 70));

  // Every layer hidden: lines go, the fill stays uploaded but is not painted ...
  view->set_line_buffer({}, {}, {}, {.preserve_camera = true});
  EXPECT_EQ(view->fill_vertex_count(), 3u);
  EXPECT_TRUE(near_colour(pixel(view->grabFramebuffer(), 40, 70), kClear));
  // ... and comes back with the lines, in the same view.
  view->set_line_buffer(buf, lt, std::span<const std::uint8_t>(alpha), {.preserve_camera = true});
  EXPECT_EQ(view->camera_state().zoom, 1.05);
  EXPECT_TRUE(near_colour(pixel(view->grabFramebuffer(), 40, 70), QColor(0, 0, 255)));
  // An empty upload without preserving the camera removes the fills too.
  view->set_line_buffer({});
  EXPECT_EQ(view->fill_vertex_count(), 0u);
  EXPECT_FALSE(view->bounds());
}

int lit_rows_in_column(const QImage& img, int x) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) n += near_colour(img.pixelColor(x, y), kClear, 8) ? 0 : 1;
  return n;
}

TEST_F(GlView, WideLinesAreReallyWider) {
  show(200, 101);  // the horizontal line lies on the centre of row 50
  std::vector<double> line;
  seg(line, 0, 50, 200, 50);
  view->set_line_buffer(line);
  EXPECT_EQ(lit_rows_in_column(view->grabFramebuffer(), 100), 1);
  view->set_camera_state(std::nullopt, std::nullopt, 200.0);  // width 2.5 px
  const int rows = lit_rows_in_column(view->grabFramebuffer(), 100);
  EXPECT_GE(rows, 2);
  EXPECT_LE(rows, 4);
}

TEST_F(GlView, FailedUploadLeavesPictureAndCamera) {
  show();
  std::vector<double> line;
  seg(line, 20, 20, 180, 80, 1, 1, 0);
  view->set_line_buffer(line);
  view->set_camera_state(3.0, -2.0, 1.7);
  const QImage before = view->grabFramebuffer();
  const auto cam = view->camera_state();

  const std::vector<double> eight(8, 1.0);
  try {
    view->set_line_buffer(eight);
    ADD_FAILURE() << "accepted 8 values";
  } catch (const BufferError& e) {
    EXPECT_STREQ(e.what(), "buffer size must be a multiple of 7");
  }
  // Coordinates that a 32-bit float cannot hold are refused.
  std::vector<double> far;
  seg(far, 0, 0, 1e39, 1e39);
  EXPECT_THROW(view->set_line_buffer(far), BufferError);
  EXPECT_THROW(view->set_fill_buffer(std::vector<double>(10, 0.0)), BufferError);

  EXPECT_EQ(view->grabFramebuffer(), before);
  EXPECT_EQ(view->camera_state().pan_x, cam.pan_x);
  EXPECT_EQ(view->camera_state().zoom, cam.zoom);
  EXPECT_EQ(view->bounds()->max_x, 180.0);
}

TEST_F(GlView, SceneInstalledBeforeShowIsDrawnOnceShown) {
  std::vector<double> line;
  seg(line, 0, 49.5, 200, 49.5, 1, 0, 0);
  seg(line, 0, 0, 200, 100, 0, 0, 0);
  view->set_line_buffer(line);
  view->set_fill_buffer(std::vector<double>{0, 0, 200, 0, 0, 100, 0, 1, 0});
  view->set_camera_state(std::nullopt, std::nullopt, 1.05);
  show();
  const QImage img = view->grabFramebuffer();
  EXPECT_TRUE(near_colour(pixel(img, 30, 50), QColor(255, 0, 0))) << describe(pixel(img, 30, 50));
  EXPECT_TRUE(near_colour(pixel(img, 20, 80), QColor(0, 255, 0))) << describe(pixel(img, 20, 80));
  EXPECT_EQ(view->camera_state().zoom, 1.05);
}

TEST_F(GlView, AWideDrawingBeyondTheLoadLimitIsDrawnWhole) {
  // A 130 m hall in millimetres about its centre: x from -65000 to 65000, beyond the line
  // buffer's 50000. Its two end walls (red, x = +-65000) and a far marker at 1e6 are drawn.
  show();
  std::vector<double> hall;
  seg(hall, -65000, -20000, -65000, 20000, 1, 0, 0);
  seg(hall, 65000, -20000, 65000, 20000, 1, 0, 0);
  seg(hall, -65000, 0, 65000, 0, 0, 0, 0);
  ASSERT_NO_THROW(view->set_line_buffer(hall));
  // Shown at 1300 units per pixel (zoom 1.05 cancels the fit's margin): the walls on columns 0
  // and 199 (the half-pixel edges of the 130000 units), rows 35 to 65.
  view->set_camera_state(std::nullopt, std::nullopt, 1.05);
  const QImage img = view->grabFramebuffer();
  const QColor red(255, 0, 0);
  int lit_left = 0, lit_right = 0;
  for (int y = 0; y < 100; ++y) {
    lit_left += near_colour(pixel(img, 0, y), red) ? 1 : 0;
    lit_right += near_colour(pixel(img, 199, y), red) ? 1 : 0;
  }
  EXPECT_GE(lit_left, 25);
  EXPECT_GE(lit_right, 25);
  std::vector<double> marker = hall;
  seg(marker, 1e6, 0, 1e6 + 1, 0);
  EXPECT_NO_THROW(view->set_line_buffer(marker));
}

TEST_F(GlView, ClicksPickSegmentsAndSymbols) {
  show();
  std::vector<double> segs;
  seg(segs, 0, 49.5, 100, 49.5);   // context 1, row 50, from a block reference
  seg(segs, 120, 20, 190, 20);     // context 2, row 80, loose
  set_unit_scene(segs, {0, 0});
  // The context is what the filter left visible: both segments, global indices 1234 and 7.
  auto ctx = std::make_shared<std::vector<double>>(buf.begin() + 7, buf.end());
  auto handles = std::make_shared<StringColumn>();
  handles->table = {"2F", ""};
  handles->ids = {0, 1};
  auto blocks = std::make_shared<StringColumn>();
  blocks->table = {"PRIZ", ""};
  blocks->ids = {0, 1};
  view->set_pick_context(ctx, handles, std::make_shared<std::vector<int>>(std::vector<int>{1234, 7}),
                         blocks);
  view->set_insert_refs_norm(std::make_shared<std::vector<InsertRef>>(
      std::vector<InsertRef>{{"2F", "PRIZ", 10, 60}}));

  QSignalSpy segments(view.get(), &BootstrapGLView::segment_picked);
  QSignalSpy symbols(view.get(), &BootstrapGLView::symbol_picked);
  view->set_cable_pick_enabled(true);
  view->set_magic_pick_enabled(true);  // cable picking takes the click when both are on
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 51));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 80));
  ASSERT_EQ(segments.count(), 2);
  EXPECT_EQ(segments.at(0).at(0).toInt(), 1234);
  EXPECT_EQ(segments.at(1).at(0).toInt(), 7);
  EXPECT_EQ(symbols.count(), 0);

  view->set_cable_pick_enabled(false);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(50, 51));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(150, 82));
  ASSERT_EQ(symbols.count(), 2);
  EXPECT_EQ(symbols.at(0).at(0).toString(), "h|2F");
  EXPECT_EQ(symbols.at(1).at(0).toString(), "s|7");
}

TEST_F(GlView, CableMissEmitsMinusOne) {
  show(400, 200);
  std::vector<double> one;
  seg(one, 0, 0, 10, 0);
  view->set_line_buffer(one);
  // The view moved 1000 units away: every click is beyond the last step (a few units here).
  view->set_camera_state(1000.0, 0.0, 1.0);
  view->set_pick_context(std::make_shared<std::vector<double>>(one));
  view->set_cable_pick_enabled(true);
  QSignalSpy segments(view.get(), &BootstrapGLView::segment_picked);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(200, 100));
  ASSERT_EQ(segments.count(), 1);
  EXPECT_EQ(segments.at(0).at(0).toInt(), -1);
}

TEST_F(GlView, MiddleDragPansAndRepaintsTheBuddyOverlay) {
  show();
  set_unit_scene({}, {});
  struct Overlay : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } overlay;
  overlay.resize(10, 10);
  overlay.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
  QApplication::processEvents();
  view->set_buddy_overlay(&overlay);
  const int paints_before = overlay.paints;

  const auto before = view->camera_state();
  QTest::mousePress(view.get(), Qt::MiddleButton, {}, QPoint(50, 50));
  // (QTest::mouseMove moves the system cursor on Qt 5; send the drag move itself.)
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &move);
  QTest::mouseRelease(view.get(), Qt::MiddleButton, {}, QPoint(60, 50));
  // The drawing follows the mouse: 10 px right at one unit per pixel.
  EXPECT_NEAR(view->camera_state().pan_x, before.pan_x - 10.0, 1e-6);
  QApplication::processEvents();
  EXPECT_GT(overlay.paints, paints_before);
}

}  // namespace
}  // namespace velkora
