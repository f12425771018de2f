// The canvas's ways through a large frame must never change its picture: leaving out segments
// that cover no sample, drawing a frame in parts between turns of the event loop, and keeping the
// picture when a repaint changes nothing or the same arrays are handed over again.
#include "cad_engine/view/gl_view.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace velkora {
namespace {

// Segments of a plan seen from afar: mostly far shorter than a pixel, some a few pixels long,
// a few across the view, in the few colours of a plan; every 50th dashed and every 70th
// translucent.
struct Scene {
  F64Array buf;
  U8Array linetypes;
  U8Array alphas;
};

Scene far_plan(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> where(-1000.0, 1000.0), unit(0.0, 1.0);
  auto buf = std::make_shared<std::vector<double>>();
  auto lt = std::make_shared<std::vector<std::uint8_t>>(n, 0);
  auto alpha = std::make_shared<std::vector<std::uint8_t>>(n, 255);
  buf->reserve(n * 7);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = where(rng), y = where(rng) * 0.7;
    const double kind = unit(rng);
    const double len = kind < 0.9 ? unit(rng) * 2.0 : (kind < 0.99 ? unit(rng) * 40.0 : unit(rng) * 1500.0);
    const double a = unit(rng) * 6.2831853;
    const double c = static_cast<double>(rng() % 24) / 23.0;
    buf->insert(buf->end(), {x, y, x + len * std::cos(a), y + len * std::sin(a), c, 1.0 - c, c * c});
    if (i % 50 == 7) (*lt)[i] = static_cast<std::uint8_t>(1 + i % 4);
    if (i % 70 == 3) (*alpha)[i] = static_cast<std::uint8_t>(60 + i % 150);
  }
  return {buf, lt, alpha};
}

class GlFrame : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("TOMREL_MSAA", GetParam(), 1);
    view = std::make_unique<BootstrapGLView>();
    view->resize(420, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // Runs the event loop until `done` or the time is up.
  template <typename Done>
  bool wait_for(Done done, int timeout_ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeout_ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  std::unique_ptr<BootstrapGLView> view;
};

TEST_P(GlFrame, LeavingOutSegmentsThatCoverNoSampleKeepsThePicture) {
  const Scene s = far_plan(200000, 11);
  view->set_line_arrays(s.buf, s.linetypes, s.alphas);
  ASSERT_TRUE(view->line_uses_linetype());
  const std::size_t n = s.buf->size() / 7;
  // The fitted view, a zoomed and panned one (most segments off the canvas) and a close one
  // with wide lines.
  const std::optional<double> views[][3] = {
      {std::nullopt, std::nullopt, 1.0}, {150.0, -80.0, 6.0}, {10.0, 10.0, 180.0}};
  for (const auto& v : views) {
    view->set_camera_state(v[0], v[1], v[2]);
    view->set_frame_culling(false);
    const QImage every = view->grabFramebuffer();
    EXPECT_EQ(view->frame_segments_drawn(), n);
    view->set_frame_culling(true);
    const QImage culled = view->grabFramebuffer();
    EXPECT_LT(view->frame_segments_drawn(), n) << "zoom " << *v[2];
    EXPECT_TRUE(culled == every) << "zoom " << *v[2];
  }
}

TEST_P(GlFrame, FrameInPartsIsTheFrameDrawnAtOnce) {
  const Scene s = far_plan(kProgressiveFrameSegments + 200000, 12);
  QSignalSpy uploaded(view.get(), &BootstrapGLView::lines_uploaded);
  QSignalSpy completed(view.get(), &BootstrapGLView::frame_completed);
  QSignalSpy progress(view.get(), &BootstrapGLView::frame_progress);
  view->set_line_arrays(s.buf, s.linetypes, s.alphas);
  // A buffer this large goes to the card in pieces, and the picture shows it once it is there.
  EXPECT_TRUE(view->upload_pending());
  ASSERT_TRUE(wait_for([&] { return uploaded.count() > 0; }));
  ASSERT_TRUE(wait_for([&] { return view->frame_complete(); }));
  EXPECT_GT(progress.count(), 1) << "drawn in one part";
  ASSERT_GE(completed.count(), 1);
  const QImage in_parts = view->grabFramebuffer();  // nothing left to draw: the kept picture

  // Nothing changed: a repaint draws nothing, and so does handing over the same arrays.
  const int frames = completed.count();
  view->update();
  view->set_line_arrays(s.buf, s.linetypes, s.alphas, {.preserve_camera = true});
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(view->frame_complete());
  EXPECT_EQ(uploaded.count(), 1);
  EXPECT_EQ(completed.count(), frames);

  // The same values in other arrays are sent again; drawn at once they give the same picture.
  const Scene copy{std::make_shared<const std::vector<double>>(s.buf->begin(), s.buf->end()),
                   std::make_shared<const std::vector<std::uint8_t>>(s.linetypes->begin(), s.linetypes->end()),
                   std::make_shared<const std::vector<std::uint8_t>>(s.alphas->begin(), s.alphas->end())};
  view->set_line_arrays(copy.buf, copy.linetypes, copy.alphas, {.preserve_camera = true});
  EXPECT_FALSE(view->frame_complete());
  view->set_frame_culling(false);
  EXPECT_TRUE(view->grabFramebuffer() == in_parts);
}

TEST_P(GlFrame, ChunkBoundariesLeaveThePictureAsOneChunkDraws) {
  // Chunk sizes that no run length divides: runs, pieces and culled lists all cross boundaries
  // of both layouts' chunks, and culled draws go batch by batch. Each picture must be the
  // one-chunk picture, culled or not.
  // All but its first quarter plain and opaque: a run of each layout, each over many chunks.
  Scene s = far_plan(60000, 14);
  {
    auto lt = std::make_shared<std::vector<std::uint8_t>>(s.linetypes->begin(), s.linetypes->end());
    auto alpha = std::make_shared<std::vector<std::uint8_t>>(s.alphas->begin(), s.alphas->end());
    std::fill(lt->begin() + 15000, lt->end(), 0);
    std::fill(alpha->begin() + 15000, alpha->end(), 255);
    s.linetypes = lt;
    s.alphas = alpha;
  }
  const std::optional<double> views[][3] = {{0.0, 0.0, 1.0}, {150.0, -80.0, 6.0}};
  std::vector<QImage> whole;
  view->set_line_arrays(s.buf, s.linetypes, s.alphas);
  ASSERT_TRUE(wait_for([&] { return !view->upload_pending(); }));
  ASSERT_TRUE(view->line_uses_linetype());
  EXPECT_EQ(view->_line_chunk_count(), 2u);  // one of each layout
  for (const auto& v : views) {
    view->set_camera_state(v[0], v[1], v[2]);
    for (const bool cull : {false, true}) {
      view->set_frame_culling(cull);
      whole.push_back(view->grabFramebuffer());
    }
  }
  view->_set_line_chunk_segments(997, 13);
  // Culled draws in batches that end inside runs and chunks.
  view->_set_cull_batch_segments(1201);
  // Other arrays with the same values, so that they are sent again.
  const Scene copy{std::make_shared<const std::vector<double>>(s.buf->begin(), s.buf->end()),
                   std::make_shared<const std::vector<std::uint8_t>>(s.linetypes->begin(), s.linetypes->end()),
                   std::make_shared<const std::vector<std::uint8_t>>(s.alphas->begin(), s.alphas->end())};
  view->set_line_arrays(copy.buf, copy.linetypes, copy.alphas, {.preserve_camera = true});
  ASSERT_TRUE(wait_for([&] { return !view->upload_pending(); }));
  EXPECT_GT(view->_line_chunk_count(), 60u);
  std::size_t k = 0;
  for (const auto& v : views) {
    view->set_camera_state(v[0], v[1], v[2]);
    for (const bool cull : {false, true}) {
      view->set_frame_culling(cull);
      EXPECT_TRUE(view->grabFramebuffer() == whole[k++]) << "zoom " << *v[2] << (cull ? " culled" : "");
    }
  }
}

TEST_P(GlFrame, PlainAndPatternedProgramsDrawTheSameSolidSegments) {
  // Pattern ids of 5 and above draw solid: the same segments go through the 8-float layout and
  // its program instead of the plain one, and must cover the same pixels in the same colours.
  Scene s = far_plan(60000, 13);
  const std::size_t n = s.buf->size() / 7;
  const auto none = std::make_shared<const std::vector<std::uint8_t>>(n, 0);
  const auto solid_patterns = std::make_shared<const std::vector<std::uint8_t>>(n, 7);
  for (const double zoom : {1.0, 9.0}) {
    view->set_camera_state(0.0, 0.0, zoom);
    view->set_line_arrays(s.buf, none, nullptr, {.preserve_camera = true});
    ASSERT_FALSE(view->line_uses_linetype());
    const QImage plain = view->grabFramebuffer();
    view->set_line_arrays(s.buf, solid_patterns, nullptr, {.preserve_camera = true});
    ASSERT_TRUE(view->line_uses_linetype());
    EXPECT_TRUE(view->grabFramebuffer() == plain) << "zoom " << zoom;
  }
}

INSTANTIATE_TEST_SUITE_P(Msaa, GlFrame, ::testing::Values("0", "4"),
                         [](const auto& info) { return std::string("samples_") + info.param; });

}  // namespace
}  // namespace velkora
